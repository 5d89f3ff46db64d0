/*
 * Builds the frame every home screen shares: a coloured app bar with title, language toggle and
 * sign-out button, over a centred card with the signed-in e-mail, a one-letter avatar, the role
 * and a status line. Texts are kept as translation keys and resolved again by retranslate on each
 * LanguageChange. Fonts, margins and stylesheets are recomputed by applyScale on each resize, from
 * the scale ScaleContext gives this widget. Sign-out runs readyToSignOut first, then endSession,
 * which signs out with the auth client at most once and opens a new LoginScreen through the
 * navigator, either replacing this page or clearing every route, as chosen at construction.
 */
#include "app/screens/common/signed_in_home.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/common/login_screen.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/sign_out_guard.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

SignedInHome::SignedInHome(const QString& objectName, const QString& titleKey, const QString& roleKey,
                           SignOutMove move, QWidget* parent)
    : QWidget(parent), m_titleKey(titleKey), m_roleKey(roleKey), m_move(move) {
    setObjectName(objectName);
    toolkit::Navigator::setBackAllowed(this, false);
    // Without auto-fill the Window colour set just below is not painted behind the children.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Theme::colors().surface);
    setPalette(page);

    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("homeAppBar"));
    m_appBar->setAutoFillBackground(true);
    QPalette bar = m_appBar->palette();
    bar.setColor(QPalette::Window, Theme::colors().primary);
    m_appBar->setPalette(bar);
    auto* barRow = new QHBoxLayout(m_appBar);
    m_title = new QLabel(m_appBar);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    m_language = new QToolButton(m_appBar);
    m_language->setObjectName(QStringLiteral("homeLanguageButton"));
    m_language->setAutoRaise(true);
    m_language->setCursor(Qt::PointingHandCursor);
    // This page's own texts follow through changeEvent when a LanguageChange event arrives.
    connect(m_language, &QToolButton::clicked, this, [] { toggleLanguage(); });
    m_signOut = new QToolButton(m_appBar);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_signOut->setAutoRaise(true);
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The slot asks readyToSignOut before anything is signed out, so a click alone may change
    // nothing.
    connect(m_signOut, &QToolButton::clicked, this, &SignedInHome::signOut);
    barRow->addWidget(m_title, 1);
    barRow->addWidget(m_language);
    barRow->addWidget(m_signOut);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("homeCard"));
    auto* cardColumn = new QVBoxLayout(m_card);
    m_avatar = new QLabel(m_card);
    m_avatar->setObjectName(QStringLiteral("homeAvatar"));
    m_avatar->setAlignment(Qt::AlignCenter);
    m_welcome = new QLabel(m_card);
    m_welcome->setObjectName(QStringLiteral("homeWelcome"));
    m_email = new QLabel(m_card);
    m_email->setObjectName(QStringLiteral("signedInEmail"));
    m_role = new QLabel(m_card);
    m_role->setObjectName(QStringLiteral("homeRole"));
    m_status = new QLabel(m_card);
    m_status->setObjectName(QStringLiteral("homeStatus"));
    m_status->setWordWrap(true);
    // The role label is left out on purpose: the layout centres it as a pill sized to its text, so
    // its own text needs no alignment.
    for (QLabel* label : {m_welcome, m_email, m_status})
        label->setAlignment(Qt::AlignCenter);
    // The address can be selected, so it can be copied, but not edited.
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardColumn->addWidget(m_avatar, 0, Qt::AlignHCenter);
    cardColumn->addWidget(m_welcome);
    cardColumn->addWidget(m_email);
    cardColumn->addWidget(m_role, 0, Qt::AlignHCenter);
    cardColumn->addWidget(m_status);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_appBar);
    // The card's stretch of 100 against 1 on each side lets it grow up to its maximum width; only
    // the width left beyond that goes to the side stretches.
    auto* middle = new QHBoxLayout();
    middle->addStretch(1);
    middle->addWidget(m_card, 100);
    middle->addStretch(1);
    // One part of free height above and two below puts the card in the upper third: with 300 px
    // free, 100 go above it and 200 below.
    column->addStretch(1);
    column->addLayout(middle);
    column->addStretch(2);

    const auto& user = cloud::Auth::instance().currentUser();
    m_email->setText(user ? user->email : QString());
    m_avatar->setText(user && !user->email.isEmpty() ? user->email.left(1).toUpper() : QStringLiteral("?"));
    // Both run before the first show, so the page has texts and sizes even if no resize event
    // comes first.
    retranslate();
    applyScale();
}

// Gives the e-mail as captured at construction, or an empty string when nobody was signed in.
QString SignedInHome::shownEmail() const {
    return m_email->text();
}

void SignedInHome::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SignedInHome::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void SignedInHome::applyScale() {
    // Every size below is a design value passed through px with this scale, so the whole page
    // grows and shrinks together.
    const double scale = ScaleContext::of(this).scale;
    const auto& c = Theme::colors();
    using kit::px;
    m_appBar->layout()->setContentsMargins(px(16, scale), px(10, scale), px(8, scale), px(10, scale));
    m_title->setFont(Theme::titleLarge(scale));
    kit::setTextColor(m_title, c.onPrimary);
    const QString barButton = kit::barButtonStyle(c.onPrimary, scale, 18, 6, 10);
    for (QToolButton* button : {m_language, m_signOut}) {
        button->setStyleSheet(barButton);
        button->setFont(Theme::labelLarge(scale));
        button->setIconSize(QSize(px(20, scale), px(20, scale)));
    }
    m_language->setIcon(icons::language(c.onPrimary, px(20, scale)));
    m_signOut->setIcon(icons::logout(c.onPrimary, px(20, scale)));

    m_card->setMaximumWidth(px(520, scale));
    m_card->setStyleSheet(kit::cardStyle(QStringLiteral("homeCard"), scale));
    m_card->layout()->setContentsMargins(px(24, scale), px(32, scale), px(24, scale), px(32, scale));
    m_card->layout()->setSpacing(px(12, scale));
    const int avatar = px(72, scale);
    m_avatar->setFixedSize(avatar, avatar);
    QFont avatarFont = Theme::headline(scale);
    m_avatar->setFont(avatarFont);
    // A radius of half the fixed size turns the square label into a circle: at scale 1 the avatar
    // is 72 px with a radius of 36.
    m_avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                .arg(kit::css(c.primaryContainer), kit::css(c.onPrimaryContainer))
                                .arg(avatar / 2));
    m_welcome->setFont(Theme::headline(scale));
    kit::setTextColor(m_welcome, c.onSurface);
    m_email->setFont(Theme::bodyLarge(scale));
    kit::setTextColor(m_email, c.onSurfaceVariant);
    m_role->setFont(Theme::labelLarge(scale));
    // The first arg fills %1 and %2 with the colours; the next three fill %3 with the radius (8),
    // %4 with the vertical padding (4) and %5 with the horizontal padding (12).
    m_role->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: %4px %5px;")
            .arg(kit::css(c.secondaryContainer), kit::css(c.onSecondaryContainer))
            .arg(px(8, scale))
            .arg(px(4, scale))
            .arg(px(12, scale)));
    m_status->setFont(Theme::bodyMedium(scale));
    kit::setTextColor(m_status, c.onSurfaceVariant);
}

void SignedInHome::retranslate() {
    m_title->setText(toolkit::tr(m_titleKey));
    m_welcome->setText(toolkit::tr(QStringLiteral("home_welcome")));
    m_role->setText(toolkit::tr(m_roleKey));
    // The status is kept as a key, so a text set through setStatus survives a language switch.
    m_status->setText(toolkit::tr(m_statusKey));
    m_signOut->setText(toolkit::tr(QStringLiteral("logout")));
    m_language->setToolTip(toolkit::tr(QStringLiteral("switch_language")));
}

// Stores the key before showing it, so retranslate can show it again in the new language.
void SignedInHome::setStatus(const QString& key) {
    m_statusKey = key;
    m_status->setText(toolkit::tr(key));
}

void SignedInHome::signOut() {
    // The widget goes in as a QPointer because the confirmation is awaited; the page may be
    // destroyed meanwhile, and it is checked again before signing out.
    [](QPointer<SignedInHome> self) -> QCoro::Task<> {
        if (co_await readyToSignOut(self, ScaleContext::of(self).scale) && self)
            self->signOutAndLeave();
    }(this);
}

QCoro::Task<> SignedInHome::signOutAndLeave() {
    return endSession(false);
}

QCoro::Task<> SignedInHome::endSession(bool announce) {
    // m_leaving is never reset: a second click, or a session-ended call during the sign-out,
    // returns at once, and the page is replaced afterwards anyway.
    if (m_leaving)
        co_return;
    m_leaving = true;
    QPointer<SignedInHome> self(this);
    // A failed sign-out is only logged; the user still goes to the sign-in screen.
    try {
        co_await cloud::Auth::instance().signOut();
    } catch (const cloud::AuthException& error) {
        qWarning().noquote() << "Sign-out failed:" << QString::fromUtf8(error.what());
    }
    // The page may be destroyed while the sign-out is awaited, so no member is touched after that.
    if (!self)
        co_return;
    // Only callers that pass true show the red session-ended notice; signOutAndLeave passes false.
    if (announce)
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("session_ended")));
    leaveToLogin();
}

void SignedInHome::leaveToLogin() {
    auto* navigator = toolkit::Navigator::of(this);
    // A page with no navigator above it stays where it is.
    if (navigator == nullptr)
        return;
    // Replace fades this page out in favour of the sign-in screen; PushAndRemoveAll pushes the
    // sign-in screen and drops every route below it.
    if (m_move == SignOutMove::Replace)
        navigator->replaceWithFade(new LoginScreen());
    else
        navigator->pushAndRemoveAll(new LoginScreen());
}

}  // namespace torvel

#include "moc_signed_in_home.cpp"
