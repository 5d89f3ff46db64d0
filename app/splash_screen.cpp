/*
 * Runs the start-up page. startIntro, called by the constructor or later by the owner, builds the
 * logo, texts and busy bar, then starts a parallel group of timed animations and a single-shot
 * wait. The page resumes only when the wait is over and any start-up announced with waitForStartUp
 * has finished. Then checkUser fetches the current user and either opens the sign-in screen or
 * passes the user to checkUserRole, which reloads the account, asks runRoleDecision with
 * decideSplashRoute which home to open, and signs out if told to. It then replaces the page
 * through navigateWithFade with the page from buildHome, and a QPointer check after each
 * suspension stops the coroutines once the page is gone.
 */
#include "app/splash_screen.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

#include "app/routing/role_routing.h"
#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/intro_widgets.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/player/player_main_screen.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/styles.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// A function-local static, so the value is shared by every splash and can be set before one is
// built; 0 means no override.
int& waitOverride() {
    static int milliseconds = 0;
    return milliseconds;
}

// One part of the intro: runs over [from, to] of the whole intro's time.
QAbstractAnimation* during(QObject* target, const QByteArray& property, QVariant start, QVariant end,
                           double from, double to, QEasingCurve curve, QObject* parent) {
    // Example: with the 2500 ms intro, from 0.3 to 0.8 gives a 750 ms pause, then a 1250 ms
    // animation; from 0.0 adds no pause.
    auto* sequence = new QSequentialAnimationGroup(parent);
    const int total = SplashScreen::kIntroMilliseconds;
    if (from > 0.0)
        sequence->addPause(qRound(total * from));
    auto* animation = new QPropertyAnimation(target, property);
    animation->setStartValue(start);
    animation->setEndValue(end);
    animation->setDuration(qRound(total * (to - from)));
    animation->setEasingCurve(curve);
    sequence->addAnimation(animation);
    return sequence;
}

// A thin bar that runs a red segment across a dark grey track for as long as it is shown.
class IndeterminateBar : public QProgressBar {
  public:
    explicit IndeterminateBar(QWidget* parent) : QProgressBar(parent) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a value.
        setRange(0, 0);
        setTextVisible(false);
        setFixedSize(150, 2);
        setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 0; }"
                                     "QProgressBar::chunk { background: %2; }")
                          .arg(kit::css(kit::darkTrack()), kit::css(kit::red(600))));
    }
};

// Gives the heap's free pages back to the system once `home` is gone. A home holds its lists, records and
// pictures in many small blocks; freed, they stay with the process (glibc returns only the top of the
// heap), so a signed-out session would keep the memory of the home it left. The trim runs on the next turn
// of the event loop, after the pieces the home left to delete later.
void releaseMemoryWhenGone(QWidget* home) {
#if defined(__GLIBC__)
    // The receiver is the application object, not the home, because the home is the object being
    // destroyed.
    QObject::connect(home, &QObject::destroyed, QCoreApplication::instance(),
                     [] { QTimer::singleShot(0, QCoreApplication::instance(), [] { ::malloc_trim(0); }); });
#else
    Q_UNUSED(home);
#endif
}

}  // namespace

void SplashScreen::setWaitMillisecondsForTesting(int milliseconds) {
    waitOverride() = milliseconds;
}

// HomeScreen::Login, and any value not listed in the switch, yields a LoginScreen; only the other
// homes get the memory trim.
QWidget* SplashScreen::buildHome(HomeScreen home) {
    QWidget* page = nullptr;
    switch (home) {
        case HomeScreen::Dashboard:
            page = new DashboardScreen();
            break;
        case HomeScreen::GymDashboard:
            page = new GymDashboardScreen();
            break;
        case HomeScreen::CoachDashboard:
            page = new CoachDashboardScreen();
            break;
        case HomeScreen::PlayerMain:
            page = new PlayerMainScreen();
            break;
        case HomeScreen::Login:
            break;
    }
    if (page == nullptr)
        return new LoginScreen();
    releaseMemoryWhenGone(page);
    return page;
}

SplashScreen::SplashScreen(QWidget* parent) : SplashScreen(Intro::Now, parent) {}

SplashScreen::SplashScreen(Intro intro, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    toolkit::Navigator::setBackAllowed(this, false);
    // The page promises to paint every pixel itself, so Qt skips clearing the background before
    // paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (intro == Intro::Now)
        startIntro();
}

void SplashScreen::startIntro() {
    // m_controller is set only in this method, so a second call returns at once and the widgets
    // are never built twice.
    if (m_controller)
        return;
    // Sizes here are fixed, not scaled with the window.
    m_logo = new LogoBadge(160, 80, this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("splashTitle"));
    QFont titleFont(QStringLiteral("Bebas Neue"));
    titleFont.setPixelSize(40);
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_title, kit::white());

    m_tagline = new QLabel(this);
    m_tagline->setObjectName(QStringLiteral("splashTagline"));
    QFont taglineFont(QString::fromLatin1(toolkit::Theme::kFontFamily));
    taglineFont.setPixelSize(14);
    taglineFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_tagline->setFont(taglineFont);
    m_tagline->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_tagline, kit::grey(400));

    auto* texts = new QWidget();
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    textLayout->addWidget(m_title);
    textLayout->addWidget(m_tagline);
    auto* slide = new SlideHolder(texts);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 50);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(30 - m_logo->glowMargin());
    column->addWidget(slide);
    column->addStretch(1);
    m_progress = new IndeterminateBar(this);
    m_progress->setObjectName(QStringLiteral("splashProgress"));
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    toolkit::Theme::makeDark(this);
    retranslate();

    // The intro: fade in over the first half, grow with an overshoot, slide the texts up from 0.3 to 0.8.
    m_controller = new QParallelAnimationGroup(this);
    // All three fade together over the first half of the intro, from 0 to 1250 ms.
    for (QWidget* faded : {static_cast<QWidget*>(m_logo), static_cast<QWidget*>(slide), m_progress}) {
        m_controller->addAnimation(
            during(hideForFadeIn(faded), "opacity", 0.0, 1.0, 0.0, 0.5, QEasingCurve::InQuad, m_controller));
    }
    // Set to the animation's start value, so the logo is already at 0.8 before the animation's
    // first update.
    m_logo->setGrowth(0.8);
    m_controller->addAnimation(
        during(m_logo, "growth", 0.8, 1.0, 0.0, 0.5, QEasingCurve::OutBack, m_controller));
    // The offset animation first waits 750 ms. Setting 0.5 now keeps the texts in their lowered
    // start position during that pause, instead of showing them in place and then jumping.
    slide->setOffset(0.5);
    m_controller->addAnimation(
        during(slide, "offset", 0.5, 0.0, 0.3, 0.8, QEasingCurve::OutQuad, m_controller));
    m_controller->start();

    m_wait.setSingleShot(true);
    // A test override above 0 wins; otherwise the wait is 3000 ms, counted from the start of the
    // intro.
    m_wait.setInterval(waitOverride() > 0 ? waitOverride() : kWaitMilliseconds);
    // Marks only that the wait is over; resumeWhenReady still holds back while start-up runs.
    connect(&m_wait, &QTimer::timeout, this, [this] {
        m_waited = true;
        resumeWhenReady();
    });
    m_wait.start();
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::startUpFinished() {
    // Returns unless waitForStartUp was called and not yet matched, so repeated calls do nothing.
    if (!m_startingUp)
        return;
    m_startingUp = false;
    resumeWhenReady();
}

void SplashScreen::resumeWhenReady() {
    // Both conditions must hold, so whichever of the timer and startUpFinished comes second calls
    // checkUser. Without waitForStartUp, m_startingUp stays false and the timer alone starts it.
    if (m_waited && !m_startingUp)
        checkUser();
}

void SplashScreen::paintEvent(QPaintEvent*) {
    // Black whatever the style sheet and the navigator's re-polishing do to the palette.
    QPainter(this).fillRect(rect(), kit::black());
}

void SplashScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SplashScreen::retranslate() {
    // The brand reads the same in both languages; the tagline is translated.
    m_title->setText(QStringLiteral("TORVEL"));
    m_tagline->setText(toolkit::tr(QStringLiteral("splash_tagline")));
}

QCoro::Task<> SplashScreen::checkUser() {
    // The page may be deleted while a call is suspended. The QPointer then turns null, and each
    // check after an await returns before touching members.
    QPointer<SplashScreen> self(this);
    std::optional<cloud::User> user;
    try {
        // Only AuthException is caught here; on it the user stays empty and the page goes to the
        // sign-in screen.
        user = co_await cloud::Auth::instance().fetchCurrentUser();
    } catch (const cloud::AuthException& error) {
        qDebug().noquote() << "Error in checkUserRole: " + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!user) {
        navigateWithFade(new LoginScreen());
        co_return;
    }
    // A signed-in user is passed on by value; its role decides which home opens.
    co_await checkUserRole(*user);
}

QCoro::Task<> SplashScreen::checkUserRole(cloud::User user) {
    QPointer<SplashScreen> self(this);
    auto& auth = cloud::Auth::instance();
    try {
        // On failure, the user passed in is kept, so the route is decided from the cached account.
        user = co_await auth.reload();
    } catch (const cloud::AuthException&) {
        qDebug().noquote()
            << "⚠️ وضع أوفلاين: تعذر تحديث بيانات المستخدم من "
               "السيرفر. "
               "سنعتمد "
               "على "
               "الكاش.";
    }
    if (!self)
        co_return;

    RoleFacts facts;
    facts.signedInEmail = user.email;
    // The super admin's address comes from the cloud app's options, not from the account.
    facts.superAdminEmail = cloud::CloudApp::instance().option(QStringLiteral("superAdminEmail"));
    RoleDecision decision;
    try {
        decision = co_await runRoleDecision(facts, user, decideSplashRoute);
    } catch (const std::exception& error) {
        // Any error thrown by the decision leaves a default decision with only its log set, so the
        // page still navigates.
        decision = RoleDecision();
        decision.log = QStringLiteral("Error in checkUserRole: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!decision.log.isEmpty())
        qDebug().noquote() << decision.log;
    if (decision.signOut) {
        try {
            // A failed sign-out is only logged, and navigation continues to the decision's home.
            co_await auth.signOut();
        } catch (const cloud::AuthException& error) {
            qDebug().noquote() << "Error in checkUserRole: " + QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
    }
    navigateWithFade(buildHome(decision.home));
}

void SplashScreen::navigateWithFade(QWidget* page) {
    replaceOnceWithFade(this, page, m_left);
}

}  // namespace torvel

#include "moc_splash_screen.cpp"
