/*
 * Shows a full-page card during start-up while the server cannot be reached, and keeps retrying
 * start-up until it gets past. The constructor builds the card and starts a single-shot timer;
 * each timeout or click on the retry button calls retry, which runs the stored Attempt. If the
 * server is still out, retry keeps the new reason and goes back to idle, which starts the timer
 * again. setTrying is the one place where the busy state changes: it switches the button and
 * spinner, stops or restarts the timer, and refreshes the texts. retranslate sets the words, and
 * applyScale sets sizes and colours again on every resize.
 */
#include "app/server_unreachable_page.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

ServerUnreachablePage::ServerUnreachablePage(QString reason, Attempt attempt, QWidget* parent)
    : QWidget(parent), m_reason(std::move(reason)), m_attempt(std::move(attempt)) {
    setObjectName(QStringLiteral("serverUnreachablePage"));
    // Going back is turned off, so start-up can only leave this page by getting past the server.
    toolkit::Navigator::setBackAllowed(this, false);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Theme::colors().surface);
    setPalette(page);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("serverUnreachableCard"));
    auto* card = new QVBoxLayout(m_card);
    m_icon = new QLabel(m_card);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("serverUnreachableTitle"));
    m_body = new QLabel(m_card);
    m_body->setObjectName(QStringLiteral("serverUnreachableBody"));
    for (QLabel* label : {m_title, m_body}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }

    m_retry = new QPushButton(m_card);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setDefault(true);
    auto* inside = new QHBoxLayout(m_retry);
    inside->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(kit::white(), kit::px(20, 1.0), m_retry);
    m_spinner->setObjectName(QStringLiteral("retrySpinner"));
    m_spinner->hide();
    inside->addWidget(m_spinner, 0, Qt::AlignCenter);
    // Each click starts a retry task that nobody awaits; the m_trying check inside turns away a
    // call while an attempt is still running.
    connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });

    m_detailsToggle = new QPushButton(m_card);
    m_detailsToggle->setObjectName(QStringLiteral("detailsToggle"));
    m_detailsToggle->setCursor(Qt::PointingHandCursor);
    m_detailsToggle->setFlat(true);
    connect(m_detailsToggle, &QPushButton::clicked, this, &ServerUnreachablePage::toggleDetails);
    // The system's own words, in English whatever the page's language: they read left to right.
    m_detailsBox = new QFrame(m_card);
    m_detailsBox->setObjectName(QStringLiteral("serverUnreachableDetailsBox"));
    m_details = new QLabel(m_detailsBox);
    m_details->setObjectName(QStringLiteral("serverUnreachableDetails"));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setWordWrap(true);
    m_details->setLayoutDirection(Qt::LeftToRight);
    m_details->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    (new QVBoxLayout(m_detailsBox))->addWidget(m_details);
    m_detailsBox->hide();

    card->addWidget(m_icon);
    card->addWidget(m_title);
    card->addWidget(m_body);
    card->addWidget(m_retry, 0, Qt::AlignHCenter);
    card->addWidget(m_detailsToggle, 0, Qt::AlignHCenter);
    card->addWidget(m_detailsBox);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // Stretches of 1, 100 and 1 keep the card almost as wide as the page, capped by the maximum
    // width applyScale sets, and centred.
    row->addWidget(m_card, 100);
    row->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addLayout(row);
    // There is more stretch below than above (2 against 1), so the card sits above the middle of
    // the page.
    column->addStretch(2);

    // The timer is single-shot and is started again only by setTrying(false), so the five seconds
    // count from the end of one failed attempt, not on a fixed beat.
    m_again.setSingleShot(true);
    m_again.setInterval(kRetryMilliseconds);
    connect(&m_again, &QTimer::timeout, this, [this] { retry(); });
    m_again.start();
    retranslate();
    applyScale();
}

QCoro::Task<> ServerUnreachablePage::retry() {
    // A second call during an attempt returns at once, so the timer and the button never run two
    // attempts at the same time.
    if (m_trying)
        co_return;
    // The QPointer tells, after the await, whether the page still exists before any member is
    // touched.
    QPointer<ServerUnreachablePage> self(this);
    setTrying(true);
    // Kept in this frame: the page may go while the attempt runs (start-up went on, or the window closed).
    const Attempt attempt = m_attempt;
    const std::optional<QString> stillOut = co_await attempt();
    // No reason back means start-up got past the server, so the page stays in its trying state,
    // with the timer stopped and the button disabled, and leaves the next step to start-up.
    if (!self || !stillOut)
        co_return;
    m_reason = *stillOut;
    m_details->setText(m_reason);
    setTrying(false);
}

void ServerUnreachablePage::setTrying(bool trying) {
    m_trying = trying;
    m_retry->setEnabled(!trying);
    m_spinner->setVisible(trying);
    // The timer is stopped during an attempt so it cannot fire in the middle of one, and it is
    // restarted when the page goes idle.
    if (trying)
        m_again.stop();
    else
        m_again.start();
    retranslate();
}

void ServerUnreachablePage::toggleDetails() {
    // Flips the box's visibility, then retranslate changes the toggle's wording between show and
    // hide.
    m_detailsBox->setVisible(m_detailsBox->isHidden());
    retranslate();
}

void ServerUnreachablePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ServerUnreachablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void ServerUnreachablePage::retranslate() {
    m_title->setText(toolkit::tr(QStringLiteral("server_unreachable_title")));
    m_body->setText(toolkit::tr(QStringLiteral("server_unreachable_body")));
    kit::setShownText(m_retry,
                      m_trying ? QString() : toolkit::tr(QStringLiteral("server_unreachable_retry")));
    // The accessible name still gives screen readers a label while the visible text is blank
    // during an attempt.
    m_retry->setAccessibleName(toolkit::tr(m_trying ? QStringLiteral("server_unreachable_trying")
                                                    : QStringLiteral("server_unreachable_retry")));
    kit::setShownText(m_detailsToggle, toolkit::tr(m_detailsBox->isHidden()
                                                       ? QStringLiteral("server_unreachable_show_details")
                                                       : QStringLiteral("server_unreachable_hide_details")));
    m_details->setText(m_reason);
}

void ServerUnreachablePage::applyScale() {
    // The scale is read again after every resize, so every size set below follows the page's
    // current width class.
    const double scale = ScaleContext::of(this).scale;
    const auto& c = Theme::colors();
    using kit::px;
    m_card->setMaximumWidth(px(560, scale));
    kit::CardLook card;
    card.radius = Theme::kRadiusLarge;
    m_card->setStyleSheet(kit::cardStyle(m_card->objectName(), card, scale));
    m_card->layout()->setContentsMargins(px(32, scale), px(32, scale), px(32, scale), px(32, scale));
    m_card->layout()->setSpacing(px(12, scale));
    // The icon is drawn at the device pixel ratio so it stays sharp on high-density screens.
    m_icon->setPixmap(kit::lineGlyph(kit::LineGlyph::Unlink, c.error, px(56, scale), devicePixelRatioF()));
    m_title->setFont(Theme::headline(scale));
    kit::setTextColor(m_title, c.onSurface);
    m_body->setFont(Theme::bodyLarge(scale));
    kit::setTextColor(m_body, c.onSurfaceVariant);
    m_retry->setFont(Theme::labelLarge(scale));
    m_retry->setStyleSheet(kit::filledButtonStyle(c.primary, scale));
    m_retry->setMinimumSize(px(200, scale), px(40, scale));
    m_detailsToggle->setFont(Theme::labelLarge(scale));
    m_detailsToggle->setStyleSheet(kit::textButtonStyle(c.primary, scale));
    kit::CardLook box;
    box.background = c.surfaceVariant;
    box.border = Qt::transparent;
    box.radius = Theme::kRadiusSmall;
    m_detailsBox->setStyleSheet(kit::cardStyle(m_detailsBox->objectName(), box, scale));
    m_detailsBox->layout()->setContentsMargins(px(12, scale), px(8, scale), px(12, scale), px(8, scale));
    m_details->setFont(Theme::bodyMedium(scale));
    kit::setTextColor(m_details, c.onSurfaceVariant);
}

}  // namespace torvel

#include "moc_server_unreachable_page.cpp"
