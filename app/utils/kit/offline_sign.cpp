/*
 * OfflineSign follows the cloud store's sync status from its construction on. showStatus stores
 * each status it hears in m_status, then showIcon and retranslate redraw the glyph, the sentence,
 * the refused-saves button and the tooltip from it. applyScale sets the fonts, margins and icon
 * for the window's scale, which followScale checks again on each resize and show. The coroutine
 * tellRefusals tells refused saves in the message bar, at most once per save in a run, thanks to a
 * set shared across the file. When new statuses come while it awaits, it takes one more pass
 * instead of running twice at once.
 */
#include "app/utils/kit/offline_sign.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/services/refused_save_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/not_saved_dialog.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

namespace toolkit = platform::toolkit;

namespace {

// The refused saves told in this run of the program: each is told once, whichever home shows it. Known by
// their time as well as their id, which only one user's cache gives out.
QSet<QString>& toldRefusals() {
    // The set lives for the whole process and is shared by every OfflineSign, so a second home's
    // sign skips what the first has already told.
    static QSet<QString> told;
    return told;
}

QString keyOf(const cloud::RefusedSave& save) {
    return QStringLiteral("%1@%2.%3")
        .arg(save.id)
        .arg(save.refusedAt.seconds)
        .arg(save.refusedAt.nanoseconds);
}

// The time is shown in the local time zone, since fromMSecsSinceEpoch gives a local-time
// QDateTime.
QString clockText(const cloud::Timestamp& at) {
    // The digits stay left to right inside a sentence of either direction.
    return QChar(0x200E) +
           QDateTime::fromMSecsSinceEpoch(at.toMilliseconds()).toString(QStringLiteral("HH:mm")) +
           QChar(0x200E);
}

}  // namespace

OfflineSign::OfflineSign(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("offlineSign"));
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("offlineSignIcon"));
    row->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("offlineSignText"));
    row->addWidget(m_text, 1);
    m_refused = new QPushButton(this);
    m_refused->setObjectName(QStringLiteral("offlineSignRefused"));
    m_refused->setCursor(Qt::PointingHandCursor);
    // The refused-saves button stays hidden until retranslate sees a refused count above zero.
    m_refused->hide();
    connect(m_refused, &QPushButton::clicked, this, [this] { showNotSavedDialog(this, m_scale); });
    row->addWidget(m_refused);
    // The strip starts hidden; the first status decides whether it shows.
    hide();
    // The scale and applyScale come before listening, so layout, fonts and icon are set when the
    // first status is drawn.
    m_scale = ScaleContext::of(this).scale;
    applyScale();
    // The registration is held in m_listening for as long as the sign lives; errors from the
    // listener are only logged.
    m_listening = cloud::Store::instance().listenSyncStatus(
        this, [this](const cloud::SyncStatus& status) { showStatus(status); },
        [](const cloud::CloudError& error) {
            qDebug().noquote() << QStringLiteral("Where the saves stand cannot be followed: ") +
                                      QString::fromUtf8(error.what());
        });
}

void OfflineSign::followScale() {
    // Only a changed scale re-applies sizes, since applyScale restyles and redraws the whole
    // strip.
    const double scale = ScaleContext::of(this).scale;
    if (scale == m_scale)
        return;
    m_scale = scale;
    applyScale();
}

void OfflineSign::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    followScale();
}

void OfflineSign::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    followScale();
}

QString OfflineSign::text() const {
    return m_text->text();
}

void OfflineSign::changeEvent(QEvent* event) {
    // A direction change also re-reads the texts, so the clock's direction marks and the sentence
    // are rebuilt together.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
    QFrame::changeEvent(event);
}

void OfflineSign::showStatus(const cloud::SyncStatus& status) {
    // The previous status is kept to spot two transitions: waiting saves dropping to none, and the
    // session ending.
    const cloud::SyncStatus before = m_status;
    m_status = status;
    showIcon();
    retranslate();
    // Shown while offline, while any save waits, or while any was refused; online with 0 waiting
    // and 2 refused still shows the strip, for its button.
    setVisible(!status.online || status.waiting > 0 || status.refused > 0);
    // Saves that waited went out: when, once they all did.
    if (before.waiting > 0 && status.waiting == 0 && status.online && status.lastSent) {
        toolkit::Message message;
        message.kind = toolkit::MessageKind::Success;
        message.text = toolkit::tr(QStringLiteral("offline_sent_at"),
                                   {{QStringLiteral("time"), clockText(*status.lastSent)}});
        message.topic = QStringLiteral("offlineSent");
        message.owner = this;
        if (auto* bar = toolkit::MessageBar::of(this))
            bar->showMessage(message);
    }
    // Called for every status that has refusals; tellRefusals itself skips the ones already told
    // and merges calls that come while it runs.
    if (status.refused > 0)
        tellRefusals();
    // Emitted only on the false-to-true edge, so further statuses with the session still ended do
    // not signal again.
    if (status.sessionEnded && !before.sessionEnded)
        emit sessionEnded();
}

QCoro::Task<> OfflineSign::tellRefusals() {
    // A call while a read is awaited only asks the running loop for one more pass, which then
    // reads the latest refusals.
    if (m_telling) {
        m_tellAgain = true;
        co_return;
    }
    m_telling = true;
    // The sign may be destroyed while the read is awaited; the guard is checked before any member
    // is touched.
    QPointer<OfflineSign> self(this);
    do {
        m_tellAgain = false;
        const std::vector<cloud::RefusedSave> saves = co_await readRefusedSaves();
        if (!self)
            co_return;
        for (const auto& save : saves) {
            if (toldRefusals().contains(keyOf(save)))
                continue;
            const RefusedSaveText text = describeRefusedSave(save);
            // The key is marked as told before the message goes up, so a later pass or another
            // sign skips it even when no bar is found.
            toldRefusals().insert(keyOf(save));
            toolkit::Message message;
            message.kind = toolkit::MessageKind::Error;
            message.text = text.message();
            message.actionText = toolkit::tr(QStringLiteral("not_saved_details"));
            // The action checks a guarded pointer, so a click after the sign is gone does nothing.
            message.action = [sign = QPointer<OfflineSign>(this)] {
                if (sign)
                    showNotSavedDialog(sign, sign->m_scale);
            };
            message.owner = this;
            if (auto* bar = toolkit::MessageBar::of(this))
                bar->showMessage(message);
        }
    } while (m_tellAgain);
    m_telling = false;
}

void OfflineSign::retranslate() {
    const QString count = QString::number(m_status.waiting);
    // Offline with saves gives the waiting sentence with the count; offline with none, the plain
    // offline sentence; online with saves, the sending sentence; otherwise the text is cleared.
    if (!m_status.online) {
        m_text->setText(m_status.waiting > 0 ? toolkit::tr(QStringLiteral("offline_sign_waiting"),
                                                           {{QStringLiteral("count"), count}})
                                             : toolkit::tr(QStringLiteral("offline_sign_offline")));
    } else if (m_status.waiting > 0) {
        m_text->setText(
            toolkit::tr(QStringLiteral("offline_sign_sending"), {{QStringLiteral("count"), count}}));
    } else {
        m_text->clear();
    }
    // Set even while hidden, and through setShownText, so a "&" in the translation shows as
    // written.
    kit::setShownText(m_refused, toolkit::tr(QStringLiteral("offline_sign_refused"),
                                             {{QStringLiteral("count"), QString::number(m_status.refused)}}));
    m_refused->setVisible(m_status.refused > 0);
    if (m_status.lastSent) {
        setToolTip(toolkit::tr(QStringLiteral("offline_sign_last_sent"),
                               {{QStringLiteral("time"), clockText(*m_status.lastSent)}}));
    } else {
        setToolTip(QString());
    }
}

void OfflineSign::applyScale() {
    const auto& colors = toolkit::Theme::colors();
    setStyleSheet(cardStyle(objectName(), CardLook{colors.surfaceVariant, transparent(), 0, 0}, m_scale));
    // The constructor's row is the only layout this frame has, which the cast relies on.
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(space(4, m_scale), space(1, m_scale), space(4, m_scale), space(1, m_scale));
    row->setSpacing(space(2, m_scale));
    // The icon is redrawn at the new pixel size and device ratio.
    showIcon();
    m_text->setFont(toolkit::Theme::labelLarge(m_scale));
    setTextColor(m_text, colors.onSurfaceVariant);
    m_refused->setFont(toolkit::Theme::labelLarge(m_scale));
    m_refused->setStyleSheet(textButtonStyle(colors.error, m_scale));
    retranslate();
}

void OfflineSign::showIcon() {
    // Offline outranks waiting: offline with 3 saves waiting shows the struck cloud, not the
    // arrows.
    const LineGlyph glyph = !m_status.online       ? LineGlyph::CloudOff
                            : m_status.waiting > 0 ? LineGlyph::Swap
                                                   : LineGlyph::Info;
    m_icon->setProperty("glyph", static_cast<int>(glyph));
    // 18 logical pixels at the scale, drawn at the widget's device pixel ratio so edges stay sharp
    // on dense screens.
    m_icon->setPixmap(
        lineGlyph(glyph, toolkit::Theme::colors().onSurfaceVariant, px(18, m_scale), devicePixelRatioF()));
}

}  // namespace torvel::kit
