/*
 * Guards signing out while local writes still wait to reach the server. SyncWatch follows the
 * store's sync status, or holds one fixed status, and emits changed on every update. SignOutSheet
 * redraws from it. Once the user chooses to wait, the sheet closes by itself when nothing waits,
 * unless the refused count rose meanwhile; then it lists those saves and offers to keep them.
 * readyToSignOut resolves to whether sign-out may go ahead, and showSignOutQuestion opens the same
 * sheet over a fixed offline count.
 */
#include "app/utils/sign_out_guard.h"

#include <qcoro/qcorosignal.h>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

#include "app/services/refused_save_text.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/not_saved_dialog.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// The store's sync status, followed for as long as it lives.
class SyncWatch : public QObject {
    Q_OBJECT
  public:
    // Follows the store; or, with `fixed`, holds that status alone.
    explicit SyncWatch(std::optional<cloud::SyncStatus> fixed = std::nullopt, QObject* parent = nullptr)
        : QObject(parent) {
        // A fixed status is told at once and no listener is registered, so first() never waits and
        // status() is set before the sheet reads it.
        if (fixed) {
            tell(*fixed);
            return;
        }
        m_listening = cloud::Store::instance().listenSyncStatus(
            this, [this](const cloud::SyncStatus& status) { tell(status); },
            [this](const cloud::CloudError& error) {
                // Where the saves stand cannot be known: nothing is held back for it.
                qDebug().noquote() << QStringLiteral("Where the saves stand cannot be followed: ") +
                                          QString::fromUtf8(error.what());
                // Telling a default status still sets m_known, so a pending first() resumes
                // instead of waiting forever.
                tell(cloud::SyncStatus{});
            });
    }

    const cloud::SyncStatus& status() const { return m_status; }

    QCoro::Task<cloud::SyncStatus> first() {
        // Returns at once when the status is already known. Otherwise it waits for the next
        // changed, which tell emits only after setting both fields.
        if (!m_known)
            co_await qCoro(this, &SyncWatch::changed);
        co_return m_status;
    }

  signals:
    void changed();

  private:
    void tell(const cloud::SyncStatus& status) {
        m_status = status;
        m_known = true;
        emit changed();
    }

    cloud::SyncStatus m_status;
    bool m_known = false;
    cloud::ListenerRegistration m_listening;
};

// Result codes beside QDialog's Rejected (0) and Accepted (1), so readyToSignOut can tell the four
// endings apart.
constexpr int kGoAnyway = 2;
constexpr int kKeepRefused = 3;

class SignOutSheet : public toolkit::OverlayDialog {
    Q_OBJECT
  public:
    SignOutSheet(QWidget* parent, double scale, SyncWatch* watch)
        : OverlayDialog(parent, scale), m_watch(watch) {
        setObjectName(QStringLiteral("signOutWaitingSheet"));
        const auto& colors = toolkit::Theme::colors();
        m_title = new QLabel(toolkit::tr(QStringLiteral("sign_out_waiting_title")), card());
        m_title->setObjectName(QStringLiteral("signOutWaitingTitle"));
        m_title->setFont(toolkit::Theme::titleLarge(scale));
        m_title->setWordWrap(true);
        m_text = new QLabel(card());
        m_text->setObjectName(QStringLiteral("signOutWaitingText"));
        m_text->setFont(toolkit::Theme::bodyMedium(scale));
        m_text->setWordWrap(true);
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onSurfaceVariant.name()));
        cardLayout()->addWidget(m_title);
        cardLayout()->addWidget(m_text);

        // The keys are translation keys. An empty variant leaves the wait button with the theme's
        // default look.
        m_stay = button("signOutStay", "cancel", "text");
        m_anyway = button("signOutAnyway", "sign_out_anyway", "text");
        m_wait = button("signOutWait", "sign_out_wait", "");
        m_wait->setDefault(true);
        connect(m_stay, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_anyway, &QPushButton::clicked, this, [this] { done(kGoAnyway); });
        // Waiting records the refused count at this moment, so only refusals that arrive later are
        // told. Disabling the button keeps that baseline from being reset.
        connect(m_wait, &QPushButton::clicked, this, [this] {
            m_waiting = true;
            m_refusedBefore = m_watch->status().refused;
            m_wait->setEnabled(false);
            follow();
        });
        setButtons({m_stay, m_anyway, m_wait});
        // follow runs on every status change and once right now, so the text is filled before the
        // sheet shows.
        connect(watch, &SyncWatch::changed, this, &SignOutSheet::follow);
        follow();
    }

  private:
    QPushButton* button(const char* name, const char* key, const char* variant) {
        auto* made = new QPushButton(kit::shownLabel(toolkit::tr(QString::fromLatin1(key))), card());
        made->setObjectName(QString::fromLatin1(name));
        made->setFont(toolkit::Theme::labelLarge(scale()));
        made->setCursor(Qt::PointingHandCursor);
        if (*variant != '\0')
            toolkit::Theme::setVariant(made, variant);
        return made;
    }

    // Says how many saves wait, and goes once none does while he waits for them, unless the server refused
    // some of them meanwhile: those are told first.
    void follow() {
        // Once refused saves are shown, status changes are ignored, so the list and buttons are
        // not overwritten and the sheet cannot accept by itself.
        if (m_refusedShown)
            return;
        const cloud::SyncStatus& status = m_watch->status();
        // Example: wait is clicked with refused at 2. When waiting reaches 0 with refused at 5,
        // three saves are told; with refused still at 2, the sheet accepts.
        if (m_waiting && status.waiting == 0) {
            if (status.refused > m_refusedBefore)
                tellRefused(status.refused - m_refusedBefore);
            else
                accept();
            return;
        }
        // Before waiting, trCount picks the plural form for the waiting count. While waiting, the
        // sending text carries the number as its count argument.
        m_text->setText(m_waiting
                            ? toolkit::tr(QStringLiteral("sign_out_waiting_sending"),
                                          {{QStringLiteral("count"), QString::number(status.waiting)}})
                            : toolkit::trCount(QStringLiteral("sign_out_waiting_text"), status.waiting));
    }

    // The saves the server refused while he waited, newest last, and his choice: keep them (the list of
    // saves not saved opens, where each may become a draft again) or go anyway.
    QCoro::Task<> tellRefused(qint64 count) {
        // Set before any await, so a status change during the read returns early from follow.
        m_refusedShown = true;
        m_title->setText(toolkit::tr(QStringLiteral("sign_out_refused_title")));
        m_text->setText(toolkit::trCount(QStringLiteral("sign_out_refused_text"), count));
        auto* keep = button("signOutKeepRefused", "sign_out_keep_refused", "");
        connect(keep, &QPushButton::clicked, this, [this] { done(kKeepRefused); });
        m_stay->hide();
        m_wait->hide();
        keep->setDefault(true);
        // Only go-anyway and keep remain, with stay and wait hidden.
        setButtons({m_anyway, keep});
        // The sheet may close while the refused saves are read; the QPointer notices its deletion
        // before any member is touched.
        QPointer<SignOutSheet> self(this);
        const std::vector<cloud::RefusedSave> saves = co_await readRefusedSaves();
        if (!self)
            co_return;
        // Only the last `count` saves are described, the list being oldest first. With 7 saves and
        // a count of 3, saves 5 to 7 are shown; with fewer saves than the count, all are shown.
        const auto from =
            saves.size() > static_cast<std::size_t>(count) ? saves.end() - count : saves.begin();
        QStringList told;
        for (auto save = from; save != saves.end(); ++save)
            told << describeRefusedSave(*save).message();
        // With nothing read, the title and the counted text stand alone.
        if (told.isEmpty())
            co_return;
        auto* list = new QLabel(told.join(QLatin1Char('\n')), card());
        list->setObjectName(QStringLiteral("signOutRefusedList"));
        list->setFont(toolkit::Theme::bodyMedium(scale()));
        list->setWordWrap(true);
        cardLayout()->addWidget(list);
    }

    SyncWatch* m_watch;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_stay = nullptr;
    QPushButton* m_anyway = nullptr;
    QPushButton* m_wait = nullptr;
    bool m_waiting = false;
    qint64 m_refusedBefore = 0;
    bool m_refusedShown = false;
};

}  // namespace

// The status is fixed as offline with the given waiting count, so the sheet never sees saves
// leave. The watch is reparented to the sheet, which deletes itself on close, so both go together.
// No answer reaches the caller.
void showSignOutQuestion(QWidget* parent, double scale, qint64 waiting) {
    cloud::SyncStatus status;
    status.online = false;
    status.waiting = waiting;
    auto* watch = new SyncWatch(status);
    auto* sheet = new SignOutSheet(parent, scale, watch);
    watch->setParent(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QCoro::Task<bool> readyToSignOut(QWidget* parent, double scale) {
    QPointer<QWidget> owner(parent);
    // This coroutine owns the watch, and it lives through the awaits below, during which the sheet
    // holds a plain pointer to it.
    auto watch = std::make_unique<SyncWatch>();
    const cloud::SyncStatus first = co_await watch->first();
    // The parent may be gone by the time the status is known, and then there is nothing left to
    // ask over.
    if (!owner)
        co_return false;
    // With no pending writes no question is asked, and sign-out goes ahead at once.
    if (first.waiting == 0)
        co_return true;
    const int answer = co_await dialogAnswer(new SignOutSheet(parent, scale, watch.get()), parent);
    if (!owner)
        co_return false;
    // Keeping refused saves cancels sign-out and opens the not-saved list. Going anyway (2) or an
    // accepted sheet (1) both give true; only Rejected gives false.
    if (answer == kKeepRefused) {
        showNotSavedDialog(owner, scale);
        co_return false;
    }
    co_return answer != QDialog::Rejected;
}

}  // namespace torvel

#include "sign_out_guard.moc"
