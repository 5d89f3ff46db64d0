/*
 * Drives the app's start-up and home screens end to end against the fixture's accounts and store
 * documents. It checks where the splash routes each kind of account, and that freezing, removing
 * or signing out an account returns to sign-in as the only route. It also checks that a closed
 * home hands its memory back, and that the start-up error page, the splash and the video page
 * follow the locale. HomeScreensTest shortens the splash's wait around every test, and its helpers
 * sign an account in and find a player's document path. Most cases push a screen onto the
 * fixture's navigator, wait for the expected screen by object name or type, and finish transitions
 * before counting routes.
 */
#include <unistd.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <cstring>
#include <memory>
#include <vector>

#include "app/my_app.h"
#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/video_player_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/player/player_main_screen.h"
#include "app/splash_screen.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/wait_for.h"

using torvel::LoginScreen;
using torvel::SplashScreen;

namespace {

// Shared fixture. SetUp and TearDown wrap AppFixture's own, so the shortened splash wait is set
// only after the app fixture exists and is reset before that fixture is torn down.
class HomeScreensTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // 50 ms keeps every splash short. TheSplashHoldsSignInUntilStartUpHasFinished waits 300
        // ms, six times this, to show that the splash still holds while start-up runs.
        SplashScreen::setWaitMillisecondsForTesting(50);
    }
    void TearDown() override {
        // The wait is a static setting on SplashScreen, so writing zero back keeps the shortened
        // value from carrying into later tests.
        SplashScreen::setWaitMillisecondsForTesting(0);
        AppFixture::TearDown();
    }

    // Creates the account through the fixture and signs in with the shared kPassword, blocking
    // until the sign-in completes. It returns the uid from addAccount, which callers use to build
    // users/<uid> document paths.
    QString signInAs(const QString& email) {
        const QString uid = addAccount(email);
        await(cloud::Auth::instance().signIn(email, kPassword));
        return uid;
    }

    // Queries players for documents whose email field equals the address and returns the first
    // one's path. At least one match is required, because front() on an empty result is undefined,
    // so call this only after the player document has been added.
    std::string idOfPlayer(const QString& email) {
        auto players = await(cloud::Store::instance()
                                 .collection("players")
                                 .where("email", cloud::Op::Equal, email.toStdString())
                                 .get());
        return players.documents.front().path;
    }
};

// Account states the splash test sets up. Nobody signs no one in, NoDocument signs in but writes
// nothing, and the others differ only in which tenant, player or users document is written.
enum class Account {
    Nobody,
    SuperAdmin,
    GymOwner,
    ActivePlayer,
    PlayerWithoutFlag,
    FrozenPlayer,
    Coach,
    FrozenCoach,
    OtherStaff,
    NoDocument
};

// expectedScreen is compared with the current screen's objectName. staysSignedIn is checked only
// when someone was signed in.
struct SplashCase {
    const char* name;
    Account account;
    const char* expectedScreen;
    bool staysSignedIn;
};

class SplashRoutes : public HomeScreensTest, public ::testing::WithParamInterface<SplashCase> {};

TEST_P(SplashRoutes, OpenTheAccountsHome) {
    // Only the super administrator uses kSuperAdmin; every other case shares one member address.
    const QString email =
        GetParam().account == Account::SuperAdmin ? kSuperAdmin : QStringLiteral("member@torvel.test");
    if (GetParam().account != Account::Nobody) {
        const std::string uid = signInAs(email).toStdString();
        const std::string mail = email.toStdString();
        // Player and tenant documents are matched by email, while coach and staff roles live in
        // users/<uid>. SuperAdmin and NoDocument fall to default and write nothing.
        switch (GetParam().account) {
            case Account::GymOwner:
                addDocument("tenants", {{"email", mail}});
                addDocument("players", {{"email", mail}});
                break;
            case Account::ActivePlayer:
                addDocument("players", {{"email", mail}, {"isActive", true}});
                break;
            case Account::PlayerWithoutFlag:
                addDocument("players", {{"email", mail}});
                break;
            case Account::FrozenPlayer:
                addDocument("players", {{"email", mail}, {"isActive", false}});
                break;
            case Account::Coach:
                setDocument("users/" + uid, {{"role", "coach"}});
                break;
            case Account::FrozenCoach:
                setDocument("users/" + uid, {{"role", "coach"}, {"isActive", false}});
                break;
            case Account::OtherStaff:
                setDocument("users/" + uid, {{"role", "reception"}, {"isActive", true}});
                break;
            default:
                break;
        }
    }
    // The splash is pushed only after the documents exist, so its routing sees them. waitFor polls
    // until the current screen carries the expected object name.
    m_navigator->push(new SplashScreen());
    ASSERT_TRUE(testsupport::waitFor([&] {
        QWidget* screen = m_navigator->currentScreen();
        return screen != nullptr && screen->objectName() == QLatin1String(GetParam().expectedScreen);
    }));
    // Transitions are finished before counting, so only the destination should remain as the one
    // route.
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
    // Nobody never signed in, so there is nothing to check. The table expects frozen accounts to
    // be signed out, while OtherStaff and NoDocument reach sign-in still signed in.
    if (GetParam().account != Account::Nobody)
        EXPECT_EQ(signedIn(), GetParam().staysSignedIn);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, SplashRoutes,
    ::testing::Values(SplashCase{"NobodySignedIn", Account::Nobody, "loginScreen", false},
                      SplashCase{"SuperAdministrator", Account::SuperAdmin, "dashboardScreen", true},
                      SplashCase{"GymOwnerWhoIsAlsoAPlayer", Account::GymOwner, "gymDashboardScreen", true},
                      SplashCase{"ActivePlayer", Account::ActivePlayer, "playerMainScreen", true},
                      SplashCase{"PlayerWithoutTheFlag", Account::PlayerWithoutFlag, "playerMainScreen",
                                 true},
                      SplashCase{"FrozenPlayer", Account::FrozenPlayer, "loginScreen", false},
                      SplashCase{"Coach", Account::Coach, "coachDashboardScreen", true},
                      SplashCase{"FrozenCoach", Account::FrozenCoach, "loginScreen", false},
                      SplashCase{"OtherStaffRole", Account::OtherStaff, "loginScreen", true},
                      SplashCase{"NoDocument", Account::NoDocument, "loginScreen", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The 200 ms wait lets the dashboard load before its coach e-mail is read. Setting isActive to
// false afterwards is expected to send the user back to sign-in with a message, signed out, with
// sign-in as the single route.
TEST_F(HomeScreensTest, FreezingTheCoachEndsHisSession) {
    const QString uid = signInAs(QStringLiteral("coach@torvel.test"));
    setDocument("users/" + uid.toStdString(), {{"role", "coach"}, {"isActive", true}});
    m_navigator->push(new torvel::CoachDashboardScreen());
    QTest::qWait(200);
    auto* dashboard = qobject_cast<torvel::CoachDashboardScreen*>(current());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->coachEmail(), QStringLiteral("coach@torvel.test"));

    await(cloud::Store::instance().doc("users/" + uid.toStdString()).update({{"isActive", false}}));
    ASSERT_TRUE(waitForScreen<LoginScreen>());
    EXPECT_EQ(messageText(), QStringLiteral("تم إنهاء الجلسة"));
    EXPECT_FALSE(signedIn());
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
}

TEST_F(HomeScreensTest, RemovingThePlayerEndsHisSession) {
    signInAs(QStringLiteral("player@torvel.test"));
    addDocument("players", {{"email", "player@torvel.test"}, {"isActive", true}});
    m_navigator->push(new torvel::PlayerMainScreen());
    QTest::qWait(200);
    ASSERT_NE(qobject_cast<torvel::PlayerMainScreen*>(current()), nullptr);

    // The player document's id was chosen by addDocument, so idOfPlayer looks it up by e-mail
    // before the document is removed.
    await(cloud::Store::instance().doc(idOfPlayer(QStringLiteral("player@torvel.test"))).remove());
    ASSERT_TRUE(waitForScreen<LoginScreen>());
    EXPECT_FALSE(signedIn());
}

struct SignOutCase {
    const char* name;
    // Selects the home pushed below: 0 is the administrator dashboard, 1 the gym dashboard, 2 the
    // coach dashboard, and any other value the player main screen.
    int which;
};

class SignOut : public HomeScreensTest, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOut, ReturnsToSignInAsTheOnlyRoute) {
    const QString uid = signInAs(QStringLiteral("someone@torvel.test"));
    // The account gets both a coach role and a player document, so one setup serves every home the
    // parameter picks.
    setDocument("users/" + uid.toStdString(), {{"role", "coach"}});
    addDocument("players", {{"email", "someone@torvel.test"}});
    QWidget* home = nullptr;
    switch (GetParam().which) {
        case 0:
            home = new torvel::DashboardScreen();
            break;
        case 1:
            home = new torvel::GymDashboardScreen();
            break;
        case 2:
            home = new torvel::CoachDashboardScreen();
            break;
        default:
            home = new torvel::PlayerMainScreen();
            break;
    }
    m_navigator->push(home);
    QTest::qWait(100);
    if (auto* coach = qobject_cast<torvel::CoachDashboardScreen*>(home)) {
        // The coach signs out from his profile tab.
        ASSERT_TRUE(
            testsupport::waitFor([&] { return coach->page() == torvel::CoachDashboardScreen::Page::Shell; }));
        // The Shell page is awaited before selectTab(3). The logout row is then polled for,
        // because it may not exist until that tab has been built.
        coach->selectTab(3);
        QWidget* logout = nullptr;
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return (logout = coach->findChild<QWidget*>("logoutRow")) != nullptr; }));
        QTest::mouseClick(logout, Qt::LeftButton);
    } else {
        // The other homes are expected to expose a tool button named signOutButton.
        QTest::mouseClick(home->findChild<QToolButton*>("signOutButton"), Qt::LeftButton);
    }
    ASSERT_TRUE(waitForScreen<LoginScreen>());
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
    EXPECT_FALSE(signedIn());
    // On one machine nothing waits to reach a server, so nothing more is asked.
    EXPECT_EQ(m_navigator->window()->findChild<QDialog*>(QStringLiteral("signOutWaitingSheet")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Homes, SignOut,
                         ::testing::Values(SignOutCase{"Administrator", 0}, SignOutCase{"GymOwner", 1},
                                           SignOutCase{"Coach", 2}, SignOutCase{"Player", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Resident memory of this process, in bytes.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second space-separated field of /proc/self/statm is the resident size in pages. For
    // example, 1000 pages at a 4096-byte page give 4096000 bytes. The result is -1 when the file
    // cannot be opened or has fewer than two fields.
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// What a home's lists and records leave on the heap: many small blocks that live and die with it, with
// the odd block of what outlives the home (`survivors`) made in between, as a session does.
class SmallBlocks : public QObject {
  public:
    using Blocks = std::vector<std::unique_ptr<char[]>>;
    // Makes ceil(bytes / 512) blocks owned by this object, which is a child of owner, so deleting
    // the owner frees them all. Every 64th block also adds one block to survivors, spreading
    // long-lived allocations among the short-lived ones. For 256 MiB that is 524288 blocks and
    // 8192 survivors.
    SmallBlocks(QObject* owner, qint64 bytes, Blocks& survivors) : QObject(owner) {
        m_blocks.reserve(static_cast<std::size_t>(bytes / kBlock) + 1);
        for (qint64 made = 0; made < bytes; made += kBlock) {
            m_blocks.push_back(std::make_unique<char[]>(kBlock));
            // Writing every byte makes the block's pages resident, so they show up in
            // residentBytes and not just in reserved address space.
            std::memset(m_blocks.back().get(), 1, kBlock);
            if (m_blocks.size() % 64 == 0)
                survivors.push_back(std::make_unique<char[]>(kBlock));
        }
    }

  private:
    // Block size in bytes. The test's reservation for survivors repeats this 512.
    static constexpr qint64 kBlock = 512;
    Blocks m_blocks;
};

// Signing out of a home that held a lot gives that memory back to the system, although blocks made in
// between still live among it on the heap.
TEST_F(HomeScreensTest, AHomeThatClosesGivesItsMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in quarantine";
#endif
    // 256 MiB is held by the home. The final check asks only that resident memory fall by more
    // than half of it, 128 MiB.
    constexpr qint64 kHeld = 256 * 1024 * 1024;
    signInAs(kSuperAdmin);
    m_navigator->push(new SplashScreen());
    ASSERT_TRUE(waitForScreen<torvel::DashboardScreen>());
    m_navigator->finishTransitions();
    // The QPointer goes null once the home is destroyed, which tells the test that the SmallBlocks
    // child has been deleted too.
    QPointer<QWidget> home = current();
    SmallBlocks::Blocks survivors;
    // kHeld / 512 / 64 + 1 = 8193 slots, one per 64 blocks, so survivors never reallocates while
    // the blocks are being made.
    survivors.reserve(kHeld / 512 / 64 + 1);
    // Parented to the home, so its blocks are freed together with it.
    new SmallBlocks(home, kHeld, survivors);
    const qint64 withHome = residentBytes();

    QTest::mouseClick(home->findChild<QToolButton*>("signOutButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<LoginScreen>());
    m_navigator->finishTransitions();
    ASSERT_TRUE(testsupport::waitFor([&] { return home.isNull(); }));
    // Polled, because the drop can lag the deletion. It passes once resident memory is under the
    // level with the home minus 128 MiB, even though the survivors still sit between the freed
    // blocks.
    EXPECT_TRUE(testsupport::waitFor([&] { return residentBytes() < withHome - kHeld / 2; }))
        << "resident " << residentBytes() / 1048576 << " MB, with the home " << withHome / 1048576 << " MB";
}

TEST_F(HomeScreensTest, FailedStartUpShowsTheErrorInTheUsersLanguage) {
    // Given a start-up error, MyApp is expected to open on the error page rather than the splash.
    torvel::MyApp app(QStringLiteral("unavailable: the backend could not be opened"));
    auto* page = app.currentScreen();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("startupErrorPage"));
    EXPECT_EQ(page->findChild<QLabel*>("startupErrorTitle")->text(),
              platform::toolkit::tr(QStringLiteral("startup_error_title")));
    EXPECT_TRUE(page->findChild<QLabel*>("startupErrorDetails")
                    ->text()
                    .contains(QStringLiteral("the backend could not be opened")));
    // The locale changes while the page is open, so the title must be retranslated in place.
    m_localization->setLocale(QStringLiteral("en"));
    EXPECT_EQ(page->findChild<QLabel*>("startupErrorTitle")->text(),
              QStringLiteral("Torvel could not start"));
}

// The splash shows while start-up still runs: it goes on to sign-in only once start-up has finished, however
// long that takes past its wait, and a start-up that fails replaces it with the page that says so.
TEST_F(HomeScreensTest, TheSplashHoldsSignInUntilStartUpHasFinished) {
    // The app is held in a QPointer and deleted explicitly at the end of the test.
    QPointer<torvel::MyApp> app(torvel::MyApp::whileStartingUp());
    app->resize(800, 600);
    app->show();
    ASSERT_NE(qobject_cast<SplashScreen*>(app->currentScreen()), nullptr);
    // Black until the theme and the translations are read, then the intro.
    EXPECT_EQ(app->currentScreen()->findChild<QLabel*>("splashTagline"), nullptr);
    // The tagline label exists only after startIntro, as the check before it shows.
    app->startIntro();
    auto* tagline = app->currentScreen()->findChild<QLabel*>("splashTagline");
    ASSERT_NE(tagline, nullptr);
    EXPECT_EQ(tagline->text(), QStringLiteral("شريكك الأمثل في اللياقة"));
    QTest::qWait(300);  // six times the splash's wait here
    EXPECT_NE(qobject_cast<SplashScreen*>(app->currentScreen()), nullptr);

    // An empty error string reports a successful start-up, after which the splash is expected to
    // move on to sign-in.
    app->finishStartUp(QString());
    ASSERT_TRUE(
        testsupport::waitFor([&] { return qobject_cast<LoginScreen*>(app->currentScreen()) != nullptr; }));
    app->finishTransitions();
    EXPECT_EQ(app->routeCount(), 1);
    delete app.data();
}

TEST_F(HomeScreensTest, AStartUpThatFailsBehindTheSplashShowsTheError) {
    auto app = std::unique_ptr<torvel::MyApp>(torvel::MyApp::whileStartingUp());
    app->resize(800, 600);
    app->show();
    // The error arrives before the splash's wait has run out. The error page must replace the
    // splash as the only route.
    app->finishStartUp(QStringLiteral("unavailable: the backend could not be opened"));
    app->finishTransitions();
    ASSERT_EQ(app->routeCount(), 1);
    EXPECT_EQ(app->currentScreen()->objectName(), QStringLiteral("startupErrorPage"));
    // The splash's wait runs out without a sign-in behind the error page.
    QTest::qWait(200);
    EXPECT_EQ(app->routeCount(), 1);
    EXPECT_EQ(app->currentScreen()->objectName(), QStringLiteral("startupErrorPage"));
}

TEST_F(HomeScreensTest, TheSplashTaglineIsTranslated) {
    // 600000 ms, ten minutes, keeps the splash from leaving while its label is checked.
    SplashScreen::setWaitMillisecondsForTesting(600000);
    SplashScreen splash;
    auto* tagline = splash.findChild<QLabel*>("splashTagline");
    ASSERT_NE(tagline, nullptr);
    m_localization->setLocale(QStringLiteral("en"));
    EXPECT_EQ(tagline->text(), QStringLiteral("Your Ultimate Fitness Partner"));
    m_localization->setLocale(QStringLiteral("ar"));
    EXPECT_EQ(tagline->text(), QStringLiteral("شريكك الأمثل في اللياقة"));
}

// The video page's notice, button and failure are written in Arabic: exactly that in Arabic, English in
// English, switching while the page is open.
TEST_F(HomeScreensTest, TheVideoPageReadsInTheUsersLanguage) {
    // Only the title is given; both nullopt arguments are left empty.
    torvel::VideoPlayerScreen page(std::nullopt, QStringLiteral("Squat"), std::nullopt);
    auto* notice = page.findChild<QLabel*>("videoNotice");
    auto* button = page.findChild<QPushButton*>("launchVideoButton");
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* locale;
        const char* notice;
        const char* button;
        const char* failure;
    };
    // Each case sets the locale and then reads the same live widgets, so the texts must update
    // while the page stays open. The Arabic failure text is taken from
    // SmartVideoPlayer::kFailureMessage itself.
    for (const Case& c :
         {Case{"en", "For the best quality on Windows,\nthe video plays in an external player",
               "Play the video now",
               "The video could not be played; make sure a video player is installed on your computer"},
          Case{"ar", "لضمان أفضل جودة على الويندوز،\nيتم تشغيل الفيديو خارجياً", "تشغيل الفيديو الآن",
               torvel::SmartVideoPlayer::kFailureMessage}}) {
        m_localization->setLocale(QString::fromLatin1(c.locale));
        EXPECT_EQ(notice->text(), QString::fromUtf8(c.notice)) << c.locale;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.button)) << c.locale;
        EXPECT_EQ(torvel::SmartVideoPlayer::failureMessage(), QString::fromUtf8(c.failure)) << c.locale;
        // A Latin title keeps beside the back arrow, at the reading start.
        const Qt::Alignment side =
            QString::fromLatin1(c.locale) == QLatin1String("ar") ? Qt::AlignRight : Qt::AlignLeft;
        EXPECT_TRUE(page.findChild<QLabel*>("videoTitle")->alignment() & side) << c.locale;
    }
}

}  // namespace
