/*
 * The coach's home screen is a stack of three pages: a red spinner while nobody is signed in or
 * during sign-out, a blue spinner while the staff and gym documents are read, and the shell, built
 * once that read settles. The constructor starts the start-up coroutines, the push-message hooks
 * and two live listeners. One listener watches the coach's own user document, whose records can
 * end the session; the other watches his pending help requests, which feed the bell badge, the
 * alert sound and the notices. The shell holds the app bar, four tabs switched from a bottom bar,
 * and a floating button for the players and library tabs; each rebuild reads m_data, m_selectedTab
 * and m_scale. Coroutines that touch the screen after an await first check a QPointer to it.
 */
#include "app/screens/coach/coach_dashboard_screen.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_profile_screen.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/coach_tabs.h"
#include "app/screens/coach/help_request_text.h"
#include "app/screens/coach/library_routes.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/session_end.h"
#include "app/screens/nutrition/refused_plan_draft.h"
#include "app/screens/training/refused_program_draft.h"
#include "app/services/notification_service.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/floating_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/kit/round_picture.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/spinner.h"
#include "platform/plugins/audio_player/client/audio_player.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/push_client/push_client.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace collections = models::collections;
using coach_icons::Glyph;

namespace {

// Tab indices, in the order of both the stacked tab widgets and the bottom-bar buttons.
constexpr int kHomeTab = 0;
constexpr int kPlayersTab = 1;
constexpr int kLibraryTab = 2;
constexpr int kProfileTab = 3;
// Help requests older than this many seconds (12 hours) are deleted at start-up.
constexpr qint64 kRequestLifetimeSeconds = 43200;
// The delay before the help-request listener starts again after an error.
constexpr int kRetryListenerMs = 2000;

// Keeps a live query running for as long as the widget it belongs to.
class ListenerHolder : public QObject {
  public:
    using QObject::QObject;
    // Owned by the holder, so it lasts as long as the parent widget the holder is given.
    cloud::ListenerRegistration registration;
};

// The query read by both the bell count and the notifications sheet: this coach's requests still
// marked pending.
cloud::Query pendingRequestsOf(const QString& uid) {
    return cloud::Store::instance()
        .collection(collections::kHelpRequests)
        .where("coachId", cloud::Op::Equal, cloud::EncodableValue(uid.toStdString()))
        .where("status", cloud::Op::Equal, cloud::EncodableValue(std::string("pending")));
}

// A white page holding one centred spinner in the given colour; the name lets the page be found by
// object name.
QWidget* spinnerPage(QWidget* parent, const QColor& color, double scale, const char* name) {
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    kit::setPageBackground(page, kit::white());
    auto* column = new QVBoxLayout(page);
    column->addWidget(new Spinner(color, kit::px(40, scale), page), 0, Qt::AlignCenter);
    return page;
}

}  // namespace

CoachDashboardScreen::CoachDashboardScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("coachDashboardScreen"));
    // A program or plan of his that the server refused opens again from the list of saves not saved.
    training::offerRefusedProgramsAsDrafts();
    nutrition::offerRefusedPlansAsDrafts();
    // With no signed-in user, m_uid stays empty and the screen stops on the busy page without
    // starting any query.
    if (const auto& user = cloud::Auth::instance().currentUser()) {
        m_uid = user->uid;
        m_email = user->email;
    }
    m_scale = ScaleContext::of(this).scale;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // showPage uses the Page value as the stack index, so these three pages must stay in this
    // order: busy, loading, shell.
    m_pages->addWidget(spinnerPage(m_pages, kit::red(), m_scale, "busyPage"));
    m_pages->addWidget(spinnerPage(m_pages, kit::blue(), m_scale, "loadingPage"));
    m_pages->addWidget(new QWidget(m_pages));  // the shell, made once the start-up data has settled
    if (m_uid.isEmpty()) {
        showPage(Page::Busy);
        return;
    }
    showPage(Page::Loading);

    // These coroutines are started, not awaited. Each runs on its own, and the constructor returns
    // while they wait on the store.
    cleanupExpiredRequests();
    loadInitialData();
    setupForegroundNotifications();
    setupInteractedMessage();
    setupSecurityListener();
    qDebug().noquote() << "Live help-request alerts are active for" << m_uid;
    listenToIncomingRequests();
}

CoachDashboardScreen::~CoachDashboardScreen() {
    // The listeners are removed first, so no snapshot reaches a screen that is being destroyed.
    m_securitySubscription.remove();
    m_requestsSubscription.remove();
    // The help-request notices belong to the dashboard (see showNotice): shown or queued, they leave with
    // it, so the next user of the window never sees them.
    // The sound player is released: whatever still plays stops.
    [](void) -> QCoro::Task<> {
        // The coroutine captures nothing from the screen, so it may finish after the screen is
        // gone; a failure to stop is ignored.
        try {
            co_await platform::plugins::AudioPlayer::stop();
        } catch (const std::exception&) {
        }
    }();
}

void CoachDashboardScreen::showPage(Page page) {
    // m_page records the current page, and the stack shows the widget at the enum's index.
    m_page = page;
    m_pages->setCurrentIndex(static_cast<int>(page));
}

// ---- start-up --------------------------------------------------------------------------------------------

QCoro::Task<> CoachDashboardScreen::loadInitialData() {
    // Checked after the awaits: if the screen was destroyed during the read, nothing more is
    // touched.
    QPointer<CoachDashboardScreen> self(this);
    const std::string uid = m_uid.toStdString();
    bool loaded = false;
    // These defaults remain whenever the user or gym document is missing, there is no tenant id,
    // or a read throws. The shell is built either way.
    coach::StartUpData data = coach::StartUpData::defaults();
    try {
        const cloud::DocumentReference staffRef =
            cloud::Store::instance().collection(collections::kUsers).doc(uid);
        const cloud::DocumentSnapshot staff = co_await staffRef.get();
        if (staff.exists) {
            const QString tenantId = coach::tenantIdOf(staff.data);
            if (!tenantId.isEmpty()) {
                const cloud::DocumentReference gymRef =
                    cloud::Store::instance().collection(collections::kTenants).doc(tenantId.toStdString());
                const cloud::DocumentSnapshot gym = co_await gymRef.get();
                if (gym.exists) {
                    // Everything is read before anything is shown: a wrongly typed value changes nothing.
                    data = coach::readStartUp(staff.data, tenantId, gym.data);
                    loaded = true;
                }
            }
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "Error loading initial data: " + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (loaded)
        m_data = data;
    m_isLoading = false;
    // During sign-out the busy page stays and no shell is built.
    if (!m_isLoggingOut) {
        QWidget* old = m_pages->widget(static_cast<int>(Page::Shell));
        QWidget* shell = buildShell();
        // The new shell goes in at the placeholder's index before the old widget is removed, so
        // the other pages keep their indices. The old widget is deleted later, not at once.
        m_pages->insertWidget(static_cast<int>(Page::Shell), shell);
        m_pages->removeWidget(old);
        old->deleteLater();
        applyLook();
        retranslate();
        // Applies the tab chosen before the shell existed, when selectTab could only store the
        // index.
        selectTab(m_selectedTab);
        showPage(Page::Shell);
    }
    // The device token is saved only after a successful read; the save is started without being
    // awaited.
    if (loaded)
        saveCoachToken();
}

QCoro::Task<> CoachDashboardScreen::saveCoachToken() {
    const std::string uid = m_uid.toStdString();
    try {
        const std::optional<QString> token = co_await platform::plugins::PushClient::instance().getToken();
        // Without a token, nothing is written.
        if (!token)
            co_return;
        const cloud::DocumentReference staffRef =
            cloud::Store::instance().collection(collections::kUsers).doc(uid);
        cloud::EncodableMap fields{{cloud::EncodableValue(models::user_keys::kFcmToken),
                                    cloud::EncodableValue(token->toStdString())}};
        // update changes only the token field of the coach's user document.
        co_await staffRef.update(std::move(fields));
        qDebug().noquote() << "Device token stored for the coach";
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("❌ خطأ حفظ التوكن: ") + QString::fromUtf8(error.what());
    }
}

void CoachDashboardScreen::setupSecurityListener() {
    m_securitySubscription =
        cloud::Store::instance()
            .collection(collections::kUsers)
            .doc(m_uid.toStdString())
            .listen(
                this,
                [this](const cloud::DocumentSnapshot& record) {
                    // Every delivered record of the coach's user document is checked, and
                    // endsSession decides whether it forces a sign-out.
                    if (coach::endsSession(record))
                        signOutOnGuard();
                },
                [](const cloud::CloudError& error) {
                    // Errors are only logged; unlike the help-request listener, this one is not
                    // started again.
                    qWarning().noquote()
                        << "Security Stream Error (Expected on logout): " + QString::fromUtf8(error.what());
                });
}

QCoro::Task<> CoachDashboardScreen::signOutOnGuard() {
    // The flag makes the sign-out run once, however many records arrive. It also stops the shell
    // build and the listener retries.
    if (m_isLoggingOut)
        co_return;
    m_isLoggingOut = true;
    QPointer<CoachDashboardScreen> self(this);
    // The subscription is cancelled once its own delivery has returned.
    QMetaObject::invokeMethod(
        this, [this] { m_securitySubscription.remove(); }, Qt::QueuedConnection);
    // The busy page covers the shell while the sign-out is awaited.
    showPage(Page::Busy);
    try {
        co_await cloud::Auth::instance().signOut();
    } catch (const std::exception& error) {
        qWarning().noquote() << "Sign-out failed: " + QString::fromUtf8(error.what());
    }
    // A failed sign-out is only logged; the session-ended message and the return to the login page
    // follow anyway.
    if (!self)
        co_return;
    toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                              toolkit::tr(QStringLiteral("session_ended")));
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginScreen());
}

void CoachDashboardScreen::setupForegroundNotifications() {
    QPointer<CoachDashboardScreen> self(this);
    // Each push received while the app runs repaints the screen and beeps. The QPointer check
    // drops messages that arrive after the screen is gone.
    connect(&platform::plugins::PushClient::instance(), &platform::plugins::PushClient::messageReceived, this,
            [self](const platform::plugins::RemoteMessage&) {
                if (!self)
                    return;
                self->update();
                QApplication::beep();
            });
}

QCoro::Task<> CoachDashboardScreen::setupInteractedMessage() {
    QPointer<CoachDashboardScreen> self(this);
    try {
        // A push that launched the app repaints the screen once.
        const auto initial = co_await platform::plugins::PushClient::instance().getInitialMessage();
        if (self && initial)
            self->update();
    } catch (const std::exception& error) {
        // The desktop has no launch message; the set-up goes on without it.
        qWarning().noquote() << "Launch message unavailable: " + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Connected only after the launch check, and only if the screen still exists.
    connect(&platform::plugins::PushClient::instance(), &platform::plugins::PushClient::messageOpenedApp,
            this, [this](const platform::plugins::RemoteMessage&) { update(); });
}

// ---- help requests ---------------------------------------------------------------------------------------

void CoachDashboardScreen::listenToIncomingRequests() {
    // Without a coach there is no query to run.
    if (m_uid.isEmpty())
        return;
    QPointer<CoachDashboardScreen> self(this);
    // Each call replaces m_requestsSubscription, so a restart after an error still leaves one
    // listener.
    m_requestsSubscription = pendingRequestsOf(m_uid).listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { requestsArrived(snapshot); },
        [self](const cloud::CloudError& error) {
            qWarning().noquote() << "Help-request listener failed, starting it again: " +
                                        QString::fromUtf8(error.what());
            // The retry is skipped once sign-out has begun or the screen is gone.
            QTimer::singleShot(kRetryListenerMs, self, [self] {
                if (self && !self->m_isLoggingOut)
                    self->listenToIncomingRequests();
            });
        });
}

void CoachDashboardScreen::requestsArrived(const cloud::QuerySnapshot& snapshot) {
    // The badge counts every pending request in the snapshot, not only the new ones.
    m_pendingCount = static_cast<int>(snapshot.size());
    updateBell();
    const QDateTime now = toolkit::Clock::now();
    // Only added documents can alert. Changed or removed ones, and those whose timestamp field is
    // not a Timestamp, are passed over; alertsAt decides from the current time and the stamp
    // whether the rest alert.
    for (const cloud::DocumentChange& change : snapshot.changes) {
        if (change.type != cloud::DocumentChange::Type::Added)
            continue;
        const cloud::EncodableValue& stamp = change.document.get("timestamp");
        if (!stamp.is<cloud::Timestamp>())
            continue;
        if (coach::alertsAt(now, stamp.as<cloud::Timestamp>()))
            triggerAlert(change.document.data);  // started, not awaited
    }
}

// The request is taken by value, so its map outlives the snapshot across the await.
QCoro::Task<> CoachDashboardScreen::triggerAlert(cloud::EncodableMap request) {
    QPointer<CoachDashboardScreen> self(this);
    try {
        const QString asset = QStringLiteral("assets/alert.wav");
        // A sound that fails to play is logged, and the notice is still shown.
        co_await platform::plugins::AudioPlayer::play(asset);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Windows Sound Error: " + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    const QString title = toolkit::tr(QStringLiteral("help_notice_title"));
    const QString body = coach::helpNoticeBody(request);
    // The counter is shared by every dashboard and grows by one per alert (1, 2, 3 and so on), so
    // each system notice gets its own id.
    static int noticeId = 0;
    NotificationService::showNotice(++noticeId, title, body);  // started, not awaited
    // The same title and body also go to the in-app bar, on two lines.
    showNotice(title + QLatin1Char('\n') + body);
}

void CoachDashboardScreen::showNotice(const QString& text) {
    auto* bar = toolkit::MessageBar::of(this);
    // With no message bar above the screen, the notice is dropped.
    if (bar == nullptr)
        return;
    toolkit::Message notice;
    notice.kind = toolkit::MessageKind::Error;
    notice.text = text;
    notice.durationMs = 10000;  // it carries an action, so it stays until read or dismissed
    notice.actionText = toolkit::tr(QStringLiteral("help_notice_view"));
    notice.owner = this;
    QPointer<CoachDashboardScreen> self(this);
    // The action opens the sheet only for a coach with a gym, the same rule that shows the bell.
    notice.action = [self] {
        if (self && self->m_data.tenantId)
            self->showNotificationsSheet();
    };
    // Notices and the dashboard's other messages queue on the bar and show one at a time.
    bar->showMessage(notice);
}

void CoachDashboardScreen::showNotificationsSheet() {
    // The sheet deletes itself when closed, taking its rows and its listener holder with it.
    auto* sheet = new toolkit::OverlayDialog(this, m_scale);
    sheet->setObjectName(QStringLiteral("notificationsSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->card()->setMinimumHeight(kit::px(500, m_scale));
    auto* title = new QLabel(toolkit::tr(QStringLiteral("notifications_title")), sheet);
    title->setObjectName(QStringLiteral("notificationsTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(20, m_scale));
    title->setFont(bold);
    sheet->cardLayout()->addWidget(title);
    auto* divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    sheet->cardLayout()->addWidget(divider);
    auto* list = new QWidget(sheet);
    list->setObjectName(QStringLiteral("requestsList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kit::space(2, m_scale));
    sheet->cardLayout()->addWidget(list, 1);
    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("close"))), sheet);
    close->setObjectName(QStringLiteral("closeSheetButton"));
    close->setStyleSheet(kit::textButtonStyle(m_data.primary, m_scale));
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    sheet->setButtons({close});

    QPointer<CoachDashboardScreen> self(this);
    QPointer<QWidget> sheetGuard(sheet);
    const double scale = m_scale;
    // Each snapshot rebuilds the list from nothing. The guards skip the rebuild once the screen or
    // the sheet is gone.
    auto fill = [self, sheetGuard, list, rows, scale](const cloud::QuerySnapshot& snapshot) {
        if (!self || !sheetGuard)
            return;
        // Taking item 0 until none is left removes both cards and stretch items. A stretch has no
        // widget, so its delete receives a null pointer.
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // An empty result shows one centred grey line between two stretches.
        if (snapshot.empty()) {
            auto* empty = new QLabel(toolkit::tr(QStringLiteral("no_notifications")), list);
            empty->setObjectName(QStringLiteral("noNotificationsText"));
            empty->setAlignment(Qt::AlignCenter);
            kit::setTextColor(empty, kit::grey());
            rows->addStretch();
            rows->addWidget(empty);
            rows->addStretch();
            return;
        }
        for (const cloud::DocumentSnapshot& request : snapshot.documents) {
            auto* card = new QFrame(list);
            card->setObjectName(QStringLiteral("requestCard"));
            card->setStyleSheet(kit::cardStyle(QStringLiteral("requestCard"),
                                               kit::CardLook{kit::red(50), kit::red(100), 12, 1}, scale));
            auto* row = new QHBoxLayout(card);
            auto* texts = new QVBoxLayout;
            // Names are shown as typed (never as markup) and only as long as a line can show.
            auto* name = new QLabel(coach::shownTextField(request.data, "playerName",
                                                          toolkit::tr(QStringLiteral("default_player_name"))),
                                    card);
            name->setObjectName(QStringLiteral("requestPlayer"));
            name->setTextFormat(Qt::PlainText);
            QFont nameFont = name->font();
            nameFont.setBold(true);
            name->setFont(nameFont);
            auto* subtitle = new QLabel(
                toolkit::tr(QStringLiteral("help_request_subtitle")) + QLatin1Char(' ') +
                    coach::isolatedName(coach::shownTextField(
                        request.data, "exerciseName", toolkit::tr(QStringLiteral("default_exercise_name")))),
                card);
            subtitle->setObjectName(QStringLiteral("requestExercise"));
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setWordWrap(true);
            // Both lines start at the page's reading start, whatever the script of the name.
            const Qt::Alignment leading =
                Qt::AlignAbsolute | Qt::AlignVCenter |
                (card->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
            name->setAlignment(leading);
            subtitle->setAlignment(leading);
            texts->addWidget(name);
            texts->addWidget(subtitle);
            row->addLayout(texts, 1);
            auto* done = new QToolButton(card);
            done->setObjectName(QStringLiteral("completeRequestButton"));
            done->setAutoRaise(true);
            done->setIcon(coach_icons::icon(Glyph::Check, kit::green(), kit::px(28, scale)));
            done->setIconSize(QSize(kit::px(28, scale), kit::px(28, scale)));
            const QString id = QString::fromStdString(request.id);
            // The click carries the request id. The sheet pointer lets completeHelpRequest close
            // the sheet if it is still open.
            QObject::connect(done, &QToolButton::clicked, list, [self, sheetGuard, id] {
                if (!self)
                    return;
                self->completeHelpRequest(id, sheetGuard);
            });
            row->addWidget(done);
            rows->addWidget(card);
        }
        rows->addStretch();
    };
    // Parented to the sheet, so the live query's registration is held for as long as the sheet
    // exists.
    auto* holder = new ListenerHolder(sheet);
    holder->registration = pendingRequestsOf(m_uid).orderBy("timestamp", true).listen(sheet, fill);
    cloud::QuerySnapshot nothing;
    // An empty snapshot fills the list first, so the sheet opens showing no notifications until
    // the query answers.
    fill(nothing);  // "no notifications" until the first result
    sheet->open();
}

QCoro::Task<> CoachDashboardScreen::completeHelpRequest(QString id, QPointer<QWidget> sheet) {
    QPointer<CoachDashboardScreen> self(this);
    // The sheet closes before the delete starts, so its list is gone while the delete runs.
    if (sheet)
        closeDialog(sheet);
    try {
        const cloud::DocumentReference request =
            cloud::Store::instance().collection(collections::kHelpRequests).doc(id.toStdString());
        // Once the document is gone, the pending-requests listener receives a snapshot without it
        // and the badge count falls.
        co_await request.remove();
    } catch (const std::exception& error) {
        // A failure shows the store's refusal text inside the translated message, and the success
        // message is skipped.
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                      toolkit::tr(QStringLiteral("request_remove_failed"),
                                                  {{QStringLiteral("error"), refusalText(error)}}));
        co_return;
    }
    if (self)
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("request_removed_success")));
}

QCoro::Task<> CoachDashboardScreen::cleanupExpiredRequests() {
    // Worked: at 20:00 the cut-off is 08:00 the same day, and requests stamped earlier than that
    // are deleted.
    const QDateTime cutOff = toolkit::Clock::now().addSecs(-kRequestLifetimeSeconds);
    const cloud::Timestamp stamp = cloud::Timestamp::fromMilliseconds(cutOff.toMSecsSinceEpoch());
    // Only this coach's requests: the clean-up never touches another coach's or another gym's.
    const cloud::Query expired =
        cloud::Store::instance()
            .collection(collections::kHelpRequests)
            .where("coachId", cloud::Op::Equal, cloud::EncodableValue(m_uid.toStdString()))
            .where("timestamp", cloud::Op::Less, cloud::EncodableValue(stamp));
    try {
        const cloud::QuerySnapshot found = co_await expired.get();
        if (found.empty())
            co_return;
        // Each deletion is counted, and commitIfNeeded commits whenever it judges the batch full.
        // commitRest sends whatever is left after the loop.
        CascadeBatch batch;
        for (const cloud::DocumentSnapshot& request : found.documents) {
            batch.batch().remove(cloud::Store::instance().doc(request.path));
            batch.counted();
            co_await batch.commitIfNeeded();
        }
        co_await batch.commitRest();
        qDebug().noquote() << QStringLiteral("🧹 تم تنظيف ") + QString::number(found.size()) +
                                  QStringLiteral(" طلبات قديمة تلقائياً.");
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("خطأ في التنظيف التلقائي (قد يحتاج Index): ") +
                                    QString::fromUtf8(error.what());
    }
}

// ---- shell -----------------------------------------------------------------------------------------------

QWidget* CoachDashboardScreen::buildShell() {
    // Made as a child of the page stack; loadInitialData puts it in place.
    auto* shell = new QWidget(m_pages);
    shell->setObjectName(QStringLiteral("dashboardShell"));
    auto* column = new QVBoxLayout(shell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar's colour and title come from m_data, and applyLook sets them again after the build.
    m_bar = new AppBar(m_data.brandName, coach::homeBarColor(m_data), false, shell);
    m_bar->applyScale(m_scale);
    m_logo = new QLabel(m_bar);
    m_logo->setObjectName(QStringLiteral("gymLogo"));
    m_logo->hide();
    if (auto* row = qobject_cast<QHBoxLayout*>(m_bar->layout()))
        row->insertWidget(std::max(0, row->indexOf(m_bar->titleLabel())), m_logo);
    m_bell = m_bar->addActionButton(QStringLiteral("bellButton"));
    m_bell->setIcon(coach_icons::icon(Glyph::Bell, kit::white(), 24));
    connect(m_bell, &QToolButton::clicked, this, &CoachDashboardScreen::showNotificationsSheet);
    m_bellBadge = new QLabel(m_bell);
    m_bellBadge->setObjectName(QStringLiteral("bellBadge"));
    m_bellBadge->setAlignment(Qt::AlignCenter);
    m_bellBadge->hide();
    m_bell->installEventFilter(this);  // the badge follows the bell's final size
    column->addWidget(m_bar);
    auto* sign = new kit::OfflineSign(shell);
    leaveWhenSessionEnds(sign);
    column->addWidget(sign);

    // The tabs sit in a holder whose side margins cap the body's width on wide windows.
    m_tabsHolder = new QWidget(shell);
    m_tabsHolder->setObjectName(QStringLiteral("tabsHolder"));
    m_tabsRow = new QHBoxLayout(m_tabsHolder);
    m_tabsRow->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QStackedWidget(m_tabsHolder);
    m_tabs->setObjectName(QStringLiteral("dashboardTabs"));
    // Four empty placeholders hold the tab indices. Only the players tab is filled here;
    // rebuildTab fills the others.
    for (int i = 0; i < 4; ++i)
        m_tabs->addWidget(new QWidget(m_tabs));
    m_tabsRow->addWidget(m_tabs);
    column->addWidget(m_tabsHolder, 1);

    auto* nav = new QFrame(shell);
    nav->setObjectName(QStringLiteral("bottomNav"));
    nav->setStyleSheet(kit::cardStyle(QStringLiteral("bottomNav"),
                                      kit::CardLook{kit::white(), kit::grey(300), 0, 1}, m_scale));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, kit::space(1, m_scale), 0, kit::space(1, m_scale));
    navRow->setSpacing(0);
    for (const char* name : {"navHome", "navPlayers", "navLibrary", "navProfile"}) {
        // The icon stands above its label, so the pair stays together in either direction.
        auto* button = new QToolButton(nav);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(kit::px(56, m_scale));
        // The index is the number of buttons made so far, 0 to 3, matching the tab constants.
        const int index = m_nav.size();
        connect(button, &QToolButton::clicked, this, [this, index] { selectTab(index); });
        navRow->addWidget(button);
        m_nav << button;
    }
    // Floating messages sit above the bar instead of covering it.
    toolkit::MessageBar::keepClearOf(nav);
    column->addWidget(nav);

    // A child of the tab stack, drawn over the tabs; rebuildTab and updateFloatingButton raise it
    // after each change.
    m_fab = new kit::FloatingButton(kit::readableUnderWhite(m_data.primary), m_tabs);
    m_fab->applyScale(m_scale);
    connect(m_fab, &QPushButton::clicked, this, [this] {
        auto* navigator = toolkit::Navigator::of(this);
        if (navigator == nullptr)
            return;
        // Other tabs hide the button, so no push happens for them.
        if (m_selectedTab == kPlayersTab)
            navigator->push(playerFormPage(nullptr, coach::homeBarColor(m_data)));
        else if (m_selectedTab == kLibraryTab)
            navigator->push(exerciseFormPage());
    });

    DashboardContext context{m_uid, m_data};
    m_playersTab = new CoachPlayersTab(context, m_tabs);
    // The players tab's search text is kept in m_searchQuery.
    connect(m_playersTab, &CoachPlayersTab::searchChanged, this,
            [this](const QString& query) { m_searchQuery = query; });
    QWidget* placeholder = m_tabs->widget(kPlayersTab);
    // Swapped in at the same index, like the shell. rebuildTab skips the players tab, so this
    // widget stays for the dashboard's life.
    m_tabs->insertWidget(kPlayersTab, m_playersTab);
    m_tabs->removeWidget(placeholder);
    placeholder->deleteLater();
    return shell;
}

void CoachDashboardScreen::applyLook() {
    // Before the shell is built there is nothing to style.
    if (m_bar == nullptr)
        return;
    m_bar->setBackground(coach::homeBarColor(m_data));
    m_bar->setTitle(m_data.brandName);
    QFont bold = m_bar->titleLabel()->font();
    bold.setBold(true);
    m_bar->titleLabel()->setFont(bold);
    if (m_data.logoUrl) {
        QPointer<QLabel> view(m_logo);
        const int size = kit::px(36, m_scale);
        // The picture arrives later. The QPointer check skips a logo label that is already
        // deleted, and the label stays hidden if no picture loads.
        loadImage(m_logo, *m_data.logoUrl, [view, size](const QPixmap& picture) {
            if (!view || picture.isNull())
                return;
            // A round white disc holding the logo.
            view->setPixmap(kit::roundPicture(picture, size, kit::white()));
            view->show();
        });
    }
    // The bell, its badge and its sheet appear only for a coach linked to a gym.
    m_bell->setVisible(m_data.tenantId.has_value());
    updateBell();
}

void CoachDashboardScreen::updateBell() {
    if (m_bellBadge == nullptr)
        return;
    // The number is set even while the badge is hidden, so showing it later needs no second call.
    m_bellBadge->setVisible(m_pendingCount > 0);
    m_bellBadge->setText(QString::number(m_pendingCount));
    kit::makeBadge(m_bellBadge, kit::red(), m_scale * 0.7);
    m_bellBadge->adjustSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The badge sits on the bell's trailing top corner: at the left in right-to-left, at the right
    // otherwise. For example, a 40 px bell and an 18 px badge put it at x 22.
    m_bellBadge->move(rtl ? 0 : std::max(0, m_bell->width() - m_bellBadge->width()), 0);
    m_bellBadge->raise();
}

void CoachDashboardScreen::selectTab(int tab) {
    // Out-of-range values are clamped, so 7 selects the profile tab. Before the shell exists, only
    // the index is stored.
    m_selectedTab = std::clamp(tab, 0, 3);
    if (m_tabs == nullptr)
        return;
    // The chosen tab is rebuilt even when it is already shown, so its data is read afresh.
    rebuildTab(m_selectedTab);
    m_tabs->setCurrentIndex(m_selectedTab);
    const Glyph glyphs[] = {Glyph::Dashboard, Glyph::Group, Glyph::Video, Glyph::Person};
    // The chosen button takes the primary colour, made readable on white; the others are grey.
    const QColor selected = kit::readableOn(kit::white(), m_data.primary);
    for (int i = 0; i < m_nav.size(); ++i) {
        const QColor ink = i == m_selectedTab ? selected : kit::grey(700);
        m_nav[i]->setChecked(i == m_selectedTab);
        m_nav[i]->setStyleSheet(kit::barButtonStyle(ink, m_scale, 12, 4, 8));
        m_nav[i]->setFont(toolkit::Theme::labelLarge(m_scale));
        m_nav[i]->setIcon(coach_icons::icon(glyphs[i], ink, kit::px(24, m_scale)));
        m_nav[i]->setIconSize(QSize(kit::px(24, m_scale), kit::px(24, m_scale)));
    }
    updateFloatingButton();
    relayout();
}

void CoachDashboardScreen::rebuildTab(int tab) {
    if (tab == kPlayersTab)
        return;  // the players list lives as long as the dashboard
    DashboardContext context{m_uid, m_data};
    QWidget* body = nullptr;
    if (tab == kHomeTab)
        body = new CoachHomeTab(context, m_tabs);
    else if (tab == kLibraryTab)
        body = new CoachLibraryTab(context, m_tabs);
    else
        body = new CoachProfileScreen(m_tabs);
    // The other rebuilt tabs end with their live queries.
    for (int other : {kHomeTab, kLibraryTab, kProfileTab}) {
        QWidget* old = m_tabs->widget(other);
        // The chosen slot gets the new body and the other two get an empty widget, so at most one
        // of these three tabs holds live queries at a time.
        auto* empty = other == tab ? body : new QWidget(m_tabs);
        m_tabs->insertWidget(other, empty);
        m_tabs->removeWidget(old);
        old->deleteLater();
    }
    // Raised so the new body does not cover it.
    m_fab->raise();
}

void CoachDashboardScreen::updateFloatingButton() {
    if (m_fab == nullptr)
        return;
    if (m_selectedTab == kPlayersTab) {
        m_fab->setObjectName(QStringLiteral("addPlayerButton"));
        m_fab->setLabel(toolkit::tr(QStringLiteral("add_player_btn")));
        m_fab->show();
    } else if (m_selectedTab == kLibraryTab) {
        m_fab->setObjectName(QStringLiteral("newExerciseButton"));
        m_fab->setLabel(toolkit::tr(QStringLiteral("new_exercise_btn")));
        m_fab->show();
    } else {
        m_fab->hide();
    }
    m_fab->raise();
    m_fab->place();
}

void CoachDashboardScreen::relayout() {
    if (m_tabs == nullptr)
        return;
    const ScaleContext context = ScaleContext::of(this);
    // The home tab shows the gym's background colour; the other tabs are white.
    kit::setPageBackground(m_tabsHolder, m_selectedTab == kHomeTab ? m_data.background : kit::white());
    // Above 900 px of width, the side margins keep the body near 1000 px: at 1400 each side gets
    // 200, and at 950, (950 - 1000) / 2 is negative and clamps to 0.
    const int side = context.width > 900 ? std::max(0, static_cast<int>((context.width - 1000) / 2)) : 0;
    m_tabsRow->setContentsMargins(side, 0, side, 0);
}

void CoachDashboardScreen::retranslate() {
    const char* labels[] = {"nav_home", "nav_players", "nav_library", "nav_profile"};
    // The labels follow the order of m_nav: home, players, library, profile.
    for (int i = 0; i < m_nav.size(); ++i)
        m_nav[i]->setText(toolkit::tr(QString::fromLatin1(labels[i])));
    updateFloatingButton();
    updateBell();
}

void CoachDashboardScreen::changeEvent(QEvent* event) {
    // Ignored until the shell exists; selectTab then rebuilds the current tab so its texts are
    // read again.
    if (event->type() == QEvent::LanguageChange && m_tabs != nullptr) {
        retranslate();
        selectTab(m_selectedTab);
    }
    QWidget::changeEvent(event);
}

bool CoachDashboardScreen::eventFilter(QObject* watched, QEvent* event) {
    // The badge is placed from the bell's width, so it moves again whenever the bell resizes.
    if (watched == m_bell && event->type() == QEvent::Resize)
        updateBell();
    return QWidget::eventFilter(watched, event);
}

void CoachDashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    // Scaled parts are redone only when the scale changes and the shell exists; selectTab then
    // rebuilds the tab at the new size.
    if (scale != m_scale && m_bar != nullptr) {
        m_scale = scale;
        m_bar->applyScale(m_scale);
        m_fab->applyScale(m_scale);
        for (QToolButton* button : m_nav)
            button->setMinimumHeight(kit::px(56, m_scale));
        selectTab(m_selectedTab);
    }
    // The margins and the badge are recomputed on every resize.
    relayout();
    updateBell();
}

}  // namespace torvel

#include "moc_coach_dashboard_screen.cpp"
