/*
 * Builds the application's root navigator and the page shown when start-up fails. MyApp registers
 * itself as the global navigator key and opens on one first screen; during a start-up that is
 * still running, startIntro, waitForServer and finishStartUp each act on whatever screen is on
 * top: the splash, a server-unreachable page pushed over it, or the error page that replaces
 * everything. StartupErrorPage builds its card once; retranslate refills its texts on each
 * language change and applyScale restyles it on each resize.
 */
#include "app/my_app.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/splash_screen.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

// Either branch yields a QWidget pointer for the private constructor; the cast gives the
// conditional's two operands one type.
MyApp::MyApp(const QString& startupError, QWidget* parent)
    : MyApp(startupError.isEmpty() ? static_cast<QWidget*>(new SplashScreen())
                                   : new StartupErrorPage(startupError),
            parent) {}

MyApp::MyApp(QWidget* first, QWidget* parent) : Navigator(parent) {
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    toolkit::setNavigatorKey(this);
    push(first);
}

MyApp::~MyApp() {
    // Clears the key only when it still names this navigator, so another navigator's registration
    // is left in place.
    if (toolkit::navigatorKey() == this)
        toolkit::setNavigatorKey(nullptr);
}

MyApp* MyApp::whileStartingUp() {
    // Intro::Later keeps the splash black until startIntro() is called once the theme and the
    // translations are read.
    auto* splash = new SplashScreen(SplashScreen::Intro::Later);
    splash->waitForStartUp();
    return new MyApp(splash, nullptr);
}

void MyApp::startIntro() {
    // Acts only while the splash is the top screen; with a server page or the error page on top,
    // the call does nothing.
    if (auto* splash = qobject_cast<SplashScreen*>(currentScreen()))
        splash->startIntro();
}

void MyApp::finishStartUp(const QString& startupError) {
    if (!startupError.isEmpty()) {
        // Replaces the whole stack, the splash and any server page included, so nothing is left to
        // go back to.
        pushAndRemoveAll(new StartupErrorPage(startupError));
        return;
    }
    // The server answered: its page gives the splash back, which goes on to the sign-in.
    if (qobject_cast<ServerUnreachablePage*>(currentScreen()))
        pop();
    // After the pop the splash is on top again; if any other screen is on top, the success report
    // is dropped.
    if (auto* splash = qobject_cast<SplashScreen*>(currentScreen()))
        splash->startUpFinished();
}

void MyApp::waitForServer(const QString& reason, ServerUnreachablePage::Attempt attempt) {
    // A second report while the page is already showing pushes nothing, so repeated failures do
    // not stack pages.
    if (!qobject_cast<ServerUnreachablePage*>(currentScreen()))
        push(new ServerUnreachablePage(reason, std::move(attempt)));
}

namespace {

// The translation, or the Arabic text when the translations could not be read at all.
QString textOr(const QString& key, const QString& arabic) {
    // tr hands back the key itself when it finds no translation, and that is the case the Arabic
    // fallback covers.
    const QString text = toolkit::tr(key);
    return text == key ? arabic : text;
}

}  // namespace

StartupErrorPage::StartupErrorPage(QString error, QWidget* parent)
    : QWidget(parent), m_error(std::move(error)) {
    setObjectName(QStringLiteral("startupErrorPage"));
    // Going back is disabled: this page ends a failed start-up and has no screen beneath it to
    // return to.
    toolkit::Navigator::setBackAllowed(this, false);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Theme::colors().surface);
    setPalette(page);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("startupErrorCard"));
    auto* card = new QVBoxLayout(m_card);
    m_icon = new QLabel(m_card);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("startupErrorTitle"));
    m_body = new QLabel(m_card);
    m_body->setObjectName(QStringLiteral("startupErrorBody"));
    m_details = new QLabel(m_card);
    m_details->setObjectName(QStringLiteral("startupErrorDetails"));
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel* label : {m_title, m_body, m_details}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    card->addWidget(m_icon);
    card->addWidget(m_title);
    card->addWidget(m_body);
    card->addWidget(m_details);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // Stretch 100 against 1 on each side lets the card take nearly all the width, up to the
    // 560-pixel maximum that applyScale sets.
    row->addWidget(m_card, 100);
    row->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addLayout(row);
    // Stretch 1 above and 2 below places the card a third of the way down the spare height.
    column->addStretch(2);
    retranslate();
    applyScale();
}

void StartupErrorPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StartupErrorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void StartupErrorPage::retranslate() {
    m_title->setText(textOr(QStringLiteral("startup_error_title"), QStringLiteral("تعذّر تشغيل التطبيق")));
    m_body->setText(textOr(QStringLiteral("startup_error_body"),
                           QStringLiteral("حدث خطأ أثناء التشغيل. أغلق البرنامج وافتحه من جديد، وإذا تكرّر "
                                          "الخطأ فتواصل مع الدعم الفني.")));
    const QString details =
        toolkit::tr(QStringLiteral("startup_error_details"), {{QStringLiteral("error"), m_error}});
    // The details key takes the error as its `error` argument; when the key comes back
    // untranslated, the Arabic prefix is joined to the error instead.
    m_details->setText(details == QLatin1String("startup_error_details")
                           ? QStringLiteral("تفاصيل الخطأ: ") + m_error
                           : details);
}

void StartupErrorPage::applyScale() {
    // Every size below goes through px with this widget's scale, so a resize that changes the
    // scale rebuilds the sizes, fonts, styles and icon.
    const double scale = ScaleContext::of(this).scale;
    const auto& c = Theme::colors();
    using kit::px;
    m_card->setMaximumWidth(px(560, scale));
    kit::CardLook card;
    card.radius = Theme::kRadiusLarge;
    m_card->setStyleSheet(kit::cardStyle(m_card->objectName(), card, scale));
    m_card->layout()->setContentsMargins(px(32, scale), px(32, scale), px(32, scale), px(32, scale));
    m_card->layout()->setSpacing(px(12, scale));
    m_icon->setPixmap(icons::imageError(c.error, px(56, scale), 2.0));
    m_title->setFont(Theme::headline(scale));
    kit::setTextColor(m_title, c.onSurface);
    m_body->setFont(Theme::bodyLarge(scale));
    kit::setTextColor(m_body, c.onSurfaceVariant);
    m_details->setFont(Theme::bodyMedium(scale));
    m_details->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px;")
                                 .arg(kit::css(c.error), kit::css(c.errorContainer))
                                 .arg(kit::radiusSmall(scale))
                                 .arg(px(10, scale)));
}

}  // namespace torvel

#include "moc_my_app.cpp"
