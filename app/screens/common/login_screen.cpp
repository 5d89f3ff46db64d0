/*
 * Builds the dark sign-in page: a fixed-size column of logo, texts, two framed fields, the sign-in
 * button and the privacy link, centred in a scroll area and brought in by a fade-and-slide
 * animation. login() runs as a coroutine that signs in, asks the role routing for a decision, may
 * delete the account or sign out, and then either replaces the page with the chosen home or shows
 * the failure in the message bar under a topic. A language change reruns retranslate, which also
 * re-tells a sign-out reason while it still shows. Each await is followed by a QPointer check
 * because the page can be destroyed in the meantime.
 */
#include "app/screens/common/login_screen.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/routing/role_routing.h"
#include "app/screens/common/intro_widgets.h"
#include "app/splash_screen.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/painted_icons.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/spinner.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// What the page's failures are about: each replaces the last one about the same matter.
const QString kSignInTopic = QStringLiteral("sign-in");
const QString kPrivacyLinkTopic = QStringLiteral("privacy-link");
const QString kSignOutReasonTopic = QStringLiteral("sign-out-reason");

// The page's red (the button, a focused field) and the light red of a focused button's ring.
QColor accent() {
    return kit::red(600);
}
QColor focusRing() {
    return kit::red(100);
}

// "color: …; background: transparent;" and, when given, a font size: a text on the black page.
QString textOnBlack(const QColor& color, int fontSize = 0) {
    // For example, grey with size 13 gives the colour, a transparent background and " font-size:
    // 13px;"; a size of 0 leaves the font to the widget.
    QString sheet = QStringLiteral("color: %1; background: transparent;").arg(kit::css(color));
    if (fontSize > 0)
        sheet += QStringLiteral(" font-size: %1px;").arg(fontSize);
    return sheet;
}

// With no localization instance the page counts as Arabic: the language button offers English and
// the fields align right.
bool arabic() {
    auto* localization = toolkit::Localization::instance();
    return localization == nullptr || languageCodeOf(localization->locale()) == QLatin1String("ar");
}

// The text of a sign-in failure in the user's language. The failures the sign-in names with fixed Arabic
// texts have translation keys that hold that Arabic exactly and its English.
QString failureText(const LoginFailureMessage& message) {
    // An explicit key wins; otherwise the text is looked up in the fixed table, and a text not in
    // it, such as a raw auth error, is shown as it came.
    if (!message.key.isEmpty())
        return toolkit::tr(message.key);
    static const QHash<QString, QString> keys{
        {QStringLiteral("المستخدم غير موجود"), QStringLiteral("login_user_not_found")},
        {QStringLiteral("كلمة المرور خاطئة"), QStringLiteral("login_wrong_password")},
        {QStringLiteral("حسابك مجمد حالياً"), QStringLiteral("login_account_frozen")},
    };
    const QString key = keys.value(message.text);
    return key.isEmpty() ? message.text : toolkit::tr(key);
}

}  // namespace

QUrl privacyPolicyUrl(const QString& webHost) {
    QString host = webHost.trimmed();
    if (host.isEmpty())
        return {};
    if (!host.contains(QLatin1String("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Invalid URLs, those without a host, schemes other than http and https, and URLs with user
    // info all give an empty QUrl, which launchPrivacyPolicy treats as a failure through isValid.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || !url.userInfo().isEmpty()) {
        return {};
    }
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/privacy.html"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    // An entrance page: back navigation is turned off for it.
    toolkit::Navigator::setBackAllowed(this, false);

    // Sizes on this page are fixed, not scaled with the window.
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("loginContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);

    m_logo = new LogoBadge(120, 60, m_content);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    // The badge's glow margin already adds space below the circle, so half of it is taken off: 120
    // / 5 = 24, giving a spacing of 16 − 12 = 4.
    column->addSpacing(16 - m_logo->glowMargin() / 2);

    m_heading = new QLabel(m_content);
    m_heading->setObjectName(QStringLiteral("loginHeading"));
    QFont headingFont(QString::fromLatin1(toolkit::Theme::kFontFamily));
    headingFont.setPixelSize(28);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setStyleSheet(textOnBlack(kit::white()));
    column->addWidget(m_heading);
    column->addSpacing(4);

    m_subtitle = new QLabel(m_content);
    m_subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    QFont subtitleFont(QString::fromLatin1(toolkit::Theme::kFontFamily));
    subtitleFont.setPixelSize(14);
    m_subtitle->setFont(subtitleFont);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(textOnBlack(kit::grey(500)));
    column->addWidget(m_subtitle);
    column->addSpacing(32);

    m_email = new QLineEdit(m_content);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_emailLabel = new QLabel(m_content);
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    column->addWidget(buildDarkTextField(m_email, icons::mail(kit::darkIconGrey(), 22), false, m_emailLabel));
    column->addSpacing(16);

    m_password = new QLineEdit(m_content);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_passwordLabel = new QLabel(m_content);
    m_passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_eye = new QToolButton(m_content);
    m_eye->setObjectName(QStringLiteral("passwordVisibilityButton"));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setIconSize(QSize(22, 22));
    m_eye->setStyleSheet(
        QStringLiteral("QToolButton { border: 2px solid transparent; background: transparent;"
                       " border-radius: 8px; }"
                       "QToolButton:focus { border-color: %1; }")
            .arg(kit::css(focusRing())));
    // The flag flips first; updatePasswordVisibility then sets echo mode, eye icon and tooltip
    // together from it.
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_passwordVisible = !m_passwordVisible;
        updatePasswordVisibility();
    });
    column->addWidget(
        buildDarkTextField(m_password, icons::lock(kit::darkIconGrey(), 22), true, m_passwordLabel, m_eye));
    column->addSpacing(28);

    m_loginButton = new QPushButton(m_content);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedHeight(55);
    m_loginButton->setCursor(Qt::PointingHandCursor);
    // Enter on the focused button signs in, as Enter in either field does.
    m_loginButton->setAutoDefault(true);
    QFont buttonFont(QString::fromLatin1(toolkit::Theme::kFontFamily));
    buttonFont.setPixelSize(17);
    buttonFont.setWeight(QFont::DemiBold);
    m_loginButton->setFont(buttonFont);
    m_loginButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:pressed { background: %4; }"
                       "QPushButton:disabled { background: %5; color: %2; }"
                       "QPushButton:focus { outline: none; border: 2px solid %6; }")
            .arg(kit::css(accent()), kit::css(kit::white()), kit::css(kit::red(400)), kit::css(kit::red(800)),
                 kit::css(kit::dimmedRed()), kit::css(focusRing())));
    // A layout inside the button centres the spinner over it; setBusy clears the text while the
    // spinner shows.
    auto* buttonLayout = new QHBoxLayout(m_loginButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(kit::white(), 22, m_loginButton);
    m_spinner->setObjectName(QStringLiteral("loginSpinner"));
    m_spinner->hide();
    buttonLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // login() returns a task that the lambda drops; the coroutine runs on by itself and guards its
    // own lifetime.
    connect(m_loginButton, &QPushButton::clicked, this, [this] { login(); });
    column->addWidget(m_loginButton);
    column->addSpacing(20);

    auto* policyRow = new QHBoxLayout();
    policyRow->setSpacing(4);
    m_agree = new QLabel(m_content);
    m_agree->setObjectName(QStringLiteral("agreePolicyText"));
    m_agree->setStyleSheet(textOnBlack(kit::grey(500), 13));
    m_privacy = new QPushButton(m_content);
    m_privacy->setObjectName(QStringLiteral("privacyLink"));
    m_privacy->setCursor(Qt::PointingHandCursor);
    m_privacy->setFlat(true);
    m_privacy->setAutoDefault(false);
    m_privacy->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 2px;"
                       " border-radius: 4px; text-decoration: underline; font-size: 13px; min-height: 0; }"
                       "QPushButton:focus { outline: none; color: %2; background: %3; }")
            .arg(kit::css(kit::red(400)), kit::css(focusRing()), kit::css(kit::whiteAlpha(0.16))));
    connect(m_privacy, &QPushButton::clicked, this, [this] { launchPrivacyPolicy(); });
    policyRow->addStretch();
    policyRow->addWidget(m_agree);
    policyRow->addWidget(m_privacy);
    policyRow->addStretch();
    column->addLayout(policyRow);
    column->addSpacing(24);

    m_credit = new QLabel(m_content);
    m_credit->setObjectName(QStringLiteral("developerCredit"));
    m_credit->setAlignment(Qt::AlignCenter);
    m_credit->setStyleSheet(textOnBlack(kit::darkFaintText(), 11));
    column->addWidget(m_credit);

    // The holder reparents the content and is the widget the entrance animation moves and fades.
    m_slide = new SlideHolder(m_content);
    auto* centre = new QWidget();
    centre->setObjectName(QStringLiteral("loginCentre"));
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(20, 0, 20, 0);
    auto* middle = new QVBoxLayout();
    middle->addStretch(1);
    middle->addWidget(m_slide);
    middle->addStretch(1);
    centreLayout->addStretch(1);
    // Stretch factors 1 : 100 : 1 leave thin side margins; resizeEvent caps the column's width.
    centreLayout->addLayout(middle, 100);
    centreLayout->addStretch(1);

    // On a short window the column scrolls vertically; the horizontal bar stays off because the
    // width is capped.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("loginScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(centre);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(kit::css(kit::darkOutline())));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_scroll);

    // A child of the page in no layout, so it floats over the scroll area where
    // placeLanguageButton puts it.
    m_language = new QToolButton(this);
    m_language->setObjectName(QStringLiteral("languageButton"));
    m_language->setCursor(Qt::PointingHandCursor);
    m_language->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_language->setIcon(icons::language(kit::white(), 18));
    m_language->setIconSize(QSize(18, 18));
    m_language->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                       " padding: 4px 12px; font-size: 13px; }"
                       "QToolButton:hover { background: %4; }"
                       "QToolButton:focus { border: 2px solid %5; padding: 3px 11px; }")
            .arg(kit::css(kit::white()), kit::css(kit::whiteAlpha(0.08)), kit::css(kit::darkOutline()),
                 kit::css(kit::whiteAlpha(0.16)), kit::css(focusRing())));
    connect(m_language, &QToolButton::clicked, this, [] { toggleLanguage(); });

    // The theme's fill is turned off on the viewport and the centre, so paintEvent's black shows
    // through them.
    toolkit::Theme::makeDark(this);
    m_scroll->viewport()->setAutoFillBackground(false);
    centre->setAutoFillBackground(false);
    // Texts are set before the animation starts; retranslate also places the language button.
    retranslate();
    updatePasswordVisibility();

    // Entrance: fade in (ease-in) and slide up from a fifth of the content's height (ease-out).
    m_controller = new QParallelAnimationGroup(this);
    // hideForFadeIn makes the holder fully transparent before its first frame; the fade raises
    // that effect's opacity.
    auto* fade = new QPropertyAnimation(hideForFadeIn(m_slide), "opacity", m_controller);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(1200);
    fade->setEasingCurve(QEasingCurve::InQuad);
    auto* slide = new QPropertyAnimation(m_slide, "offset", m_controller);
    slide->setStartValue(0.2);
    slide->setEndValue(0.0);
    slide->setDuration(1200);
    slide->setEasingCurve(QEasingCurve::OutQuad);
    // The start offset is set at once, so a frame painted before the first animation tick already
    // shows the column lowered.
    m_slide->setOffset(0.2);
    m_controller->addAnimation(fade);
    m_controller->addAnimation(slide);
    m_controller->start();
}

LoginScreen::~LoginScreen() = default;

namespace {

// Shows on the frame of a field whether the field has the keyboard focus: its border turns red and one
// pixel thicker (inside the frame, so nothing moves).
void markFocused(QWidget* box, bool focused) {
    // Returning when the state is unchanged spares a re-polish on every repeated focus event.
    if (box->property("focused").toBool() == focused)
        return;
    box->setProperty("focused", focused);
    // Unpolish and polish make the style sheet re-evaluate the [focused="true"] selector for the
    // changed dynamic property.
    box->style()->unpolish(box);
    box->style()->polish(box);
    box->update();
}

}  // namespace

QFrame* LoginScreen::buildDarkTextField(QLineEdit* field, const QIcon& icon, bool obscured, QLabel* label,
                                        QToolButton* trailing) {
    auto* box = new QFrame(m_content);
    // The frame's name is the field's plus "Box", e.g. "emailFieldBox"; the style sheet selects by
    // it and eventFilter finds the frame by it.
    box->setObjectName(field->objectName() + QStringLiteral("Box"));
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                       "QFrame#%1[focused=\"true\"] { border: 2px solid %4; }")
            .arg(box->objectName(), kit::css(kit::darkFieldFill()), kit::css(kit::darkOutline()),
                 kit::css(accent())));
    box->setMinimumHeight(58);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(12);
    auto* iconLabel = new QLabel(box);
    iconLabel->setPixmap(icon.pixmap(22, 22));
    iconLabel->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    row->addWidget(iconLabel);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    label->setStyleSheet(textOnBlack(kit::grey(500), 12) + QStringLiteral(" border: none;"));
    texts->addWidget(label);
    field->setFrame(false);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; font-size: 16px;"
                       " padding: 0; lineedit-password-character: 8226;"
                       " selection-background-color: %2; }")
            .arg(kit::css(kit::white()), kit::css(accent())));
    // The password starts obscured; updatePasswordVisibility later sets the echo mode from
    // m_passwordVisible.
    if (obscured)
        field->setEchoMode(QLineEdit::Password);
    else
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    texts->addWidget(field);
    row->addLayout(texts, 1);
    if (trailing != nullptr)
        row->addWidget(trailing);
    // Focus on the frame's field when the frame itself is clicked; the frame shows where the focus is.
    box->setFocusProxy(field);
    // The filter lets the page see focus going in and out of this field.
    field->installEventFilter(this);
    // Enter in either field signs in.
    connect(field, &QLineEdit::returnPressed, this, [this] { login(); });
    return box;
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        (watched == m_email || watched == m_password)) {
        auto* field = static_cast<QLineEdit*>(watched);
        // A frame not found by name is skipped.
        if (QWidget* box = m_content->findChild<QFrame*>(field->objectName() + QStringLiteral("Box")))
            markFocused(box, event->type() == QEvent::FocusIn);
    }
    // The event is always passed on; focus handling is only observed here.
    return QWidget::eventFilter(watched, event);
}

void LoginScreen::paintEvent(QPaintEvent*) {
    // Black whatever the style sheet and the navigator's re-polishing do to the palette.
    QPainter(this).fillRect(rect(), kit::black());
}

void LoginScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Windows wider than 600 cap the column at 450, others at 350.
    m_slide->setMaximumWidth(width() > 600 ? 450 : 350);
    placeLanguageButton();
}

void LoginScreen::placeLanguageButton() {
    m_language->adjustSize();
    // 50 from the top and 20 from the right edge, whatever the reading direction.
    m_language->move(width() - 20 - m_language->width(), 50);
    m_language->raise();
}

void LoginScreen::retranslate() {
    m_heading->setText(toolkit::tr(QStringLiteral("Torvel")));
    m_subtitle->setText(toolkit::tr(QStringLiteral("login_subtitle")));
    m_emailLabel->setText(toolkit::tr(QStringLiteral("email_label")));
    m_passwordLabel->setText(toolkit::tr(QStringLiteral("password_label")));
    // While busy the button shows only the spinner, so its text is left empty.
    if (!m_busy)
        kit::setShownText(m_loginButton, toolkit::tr(QStringLiteral("login_button")));
    m_agree->setText(toolkit::tr(QStringLiteral("agree_policy")));
    kit::setShownText(m_privacy, toolkit::tr(QStringLiteral("privacy_policy")));
    m_credit->setText(toolkit::tr(QStringLiteral("developer_credit")));
    // A pending sign-out reason is told again in the new language.
    if (!m_signOutReason.isEmpty())
        tellWhySignedOut(m_signOutReason);
    // The button names the language it switches to, in that language.
    const bool inArabic = arabic();
    kit::setShownText(m_language, inArabic ? QStringLiteral("English") : QStringLiteral("العربية"));
    m_language->setToolTip(toolkit::tr(QStringLiteral("switch_language")));
    // AlignAbsolute keeps Right and Left literal instead of being mirrored by the layout
    // direction.
    const Qt::Alignment alignment =
        (inArabic ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    m_email->setAlignment(alignment);
    m_password->setAlignment(alignment);
    m_emailLabel->setAlignment(alignment);
    m_passwordLabel->setAlignment(alignment);
    // Rerun so the eye button's tooltip follows the language.
    updatePasswordVisibility();
    placeLanguageButton();
}

void LoginScreen::updatePasswordVisibility() {
    m_password->setEchoMode(m_passwordVisible ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(icons::eye(kit::darkIconGrey(), 22, !m_passwordVisible));
    m_eye->setToolTip(
        toolkit::tr(m_passwordVisible ? QStringLiteral("hide_password") : QStringLiteral("show_password")));
}

void LoginScreen::setBusy(bool busy) {
    m_busy = busy;
    m_loginButton->setEnabled(!busy);
    kit::setShownText(m_loginButton, busy ? QString() : toolkit::tr(QStringLiteral("login_button")));
    m_spinner->setVisible(busy);
}

QCoro::Task<> LoginScreen::login() {
    // Re-entry while busy and an empty field are ignored without a message.
    if (m_busy || m_email->text().isEmpty() || m_password->text().isEmpty())
        co_return;
    // Tracks whether the page still exists across each await.
    QPointer<LoginScreen> self(this);
    // A failure still on show belonged to the attempt before this one.
    if (auto* bar = toolkit::MessageBar::of(this))
        bar->withdraw(kSignInTopic);
    setBusy(true);

    auto& auth = cloud::Auth::instance();
    const QString typedEmail = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    QString failure;
    try {
        const cloud::User user = co_await auth.signIn(typedEmail, password);
        if (!self)
            co_return;
        // An empty uid counts as a failure; the thrown text reaches the std::exception handler
        // below and goes through loginFailureMessage and failureText.
        if (user.uid.isEmpty())
            throw std::runtime_error("Exception: مستخدم غير موجود");

        RoleFacts facts;
        facts.signedInEmail = user.email;
        facts.typedEmail = typedEmail;
        facts.superAdminEmail = cloud::CloudApp::instance().option(QStringLiteral("superAdminEmail"));
        // The lambda captures this string by reference; it lives in the coroutine frame across the
        // awaited decision.
        const QString accountDeleted =
            QStringLiteral("Exception: ") + toolkit::tr(QStringLiteral("account_delete"));
        const RoleDecision decision = co_await runRoleDecision(
            facts, user,
            [&accountDeleted](const RoleFacts& f) { return decideLoginRoute(f, accountDeleted); });
        if (!self)
            co_return;
        if (!decision.log.isEmpty())
            qDebug().noquote() << decision.log;

        bool signOut = decision.signOut;
        // If deleting the account fails, a sign-out is forced instead.
        if (decision.deleteAccount) {
            QString deleteError;
            try {
                co_await auth.deleteCurrentUser(password);
                qDebug().noquote() << "✅ تم حذف الحساب من Auth بنجاح.";
            } catch (const cloud::AuthException& error) {
                deleteError = QString::fromStdString(error.code()) + QStringLiteral(": ") +
                              QString::fromUtf8(error.what());
            }
            if (!deleteError.isEmpty()) {
                qDebug().noquote() << "⚠️ تعذر حذف الحساب تلقائياً: " + deleteError;
                signOut = true;
            }
        }
        // No member is touched between these awaits, so the page's existence is checked only after
        // them.
        if (signOut)
            co_await auth.signOut();
        if (!self)
            co_return;
        // An empty failure means success; the page may be deleted by the replacement, so setBusy
        // runs only if it still exists.
        if (decision.failure.isEmpty()) {
            navigate(SplashScreen::buildHome(decision.home));
            if (self)
                setBusy(false);
            co_return;
        }
        failure = decision.failure;
    } catch (const cloud::AuthException& error) {
        failure =
            QString::fromStdString(error.code()) + QStringLiteral(": ") + QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // loginFailureMessage turns the raw text into a message; failureText translates it for the
    // user.
    showFailure(failureText(loginFailureMessage(failure)), kSignInTopic);
    setBusy(false);
}

void LoginScreen::showFailure(const QString& text, const QString& topic) {
    // A failure stays until it is read: the user closes it, or the next attempt's word replaces it.
    toolkit::Message message;
    message.kind = toolkit::MessageKind::Error;
    message.text = text;
    message.persistent = true;
    message.topic = topic;
    if (auto* bar = toolkit::MessageBar::of(this))
        bar->showMessage(message);
    else
        qWarning().noquote() << "Sign-in: no message bar to show" << text;
}

void LoginScreen::tellWhySignedOut(const QString& reasonKey) {
    auto* bar = toolkit::MessageBar::of(this);
    if (!bar)
        return;
    // Told again in another language only while it still shows; once read it stays gone.
    if (!m_signOutReason.isEmpty() && bar->text() != m_signOutReasonText) {
        m_signOutReason.clear();
        return;
    }
    toolkit::Message message;
    message.kind = toolkit::MessageKind::Warning;
    message.text = toolkit::tr(reasonKey);
    message.persistent = true;
    message.topic = kSignOutReasonTopic;
    // The message is tied to this page as its owner.
    message.owner = this;
    m_signOutReason = reasonKey;
    m_signOutReasonText = message.text;
    bar->showMessage(message);
}

void LoginScreen::navigate(QWidget* page) {
    // m_left makes only the first navigation take effect; later pages are deleted.
    replaceOnceWithFade(this, page, m_left);
}

QCoro::Task<> LoginScreen::launchPrivacyPolicy() {
    QPointer<LoginScreen> self(this);
    const QUrl url = privacyPolicyUrl(cloud::CloudApp::instance().option(QStringLiteral("webHost")));
    const QStringList schemes{QStringLiteral("https"), QStringLiteral("http")};
    // An invalid URL skips the launch by short-circuit; only http and https may be opened.
    const bool opened = url.isValid() && co_await platform::plugins::UrlLauncher::launch(url, schemes);
    // The page may be gone once the launch returns, so the failure is shown only if it still
    // exists.
    if (!opened && self)
        showFailure(toolkit::tr(QStringLiteral("privacy_error_link")), kPrivacyLinkTopic);
}

}  // namespace torvel

#include "moc_login_screen.cpp"
