/*
 * Exercises the login screen. It covers empty fields, sign-in failures, routing to each role's
 * home, orphan and frozen accounts, the language toggle, the password eye, Arabic input, the
 * privacy link, Enter from each control, and how failures sit on the message bar. LoginScreenTest
 * pushes a new LoginScreen in SetUp and keeps it in a QPointer, so tests can compare current()
 * with it. Sign-ins go through signInThrough from the shared login steps. The message bar's text,
 * read through messageText, is the main thing the tests observe.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/player/player_main_screen.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/app/screens/common/login_steps.h"
#include "tests/support/wait_for.h"

using platform::toolkit::tr;
using torvel::LoginScreen;

namespace {

// Every test starts with a freshly pushed LoginScreen as the current screen.
class LoginScreenTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // When the base setup has failed fatally, no screen is made; gtest then skips the test
        // body.
        if (HasFatalFailure())
            return;
        m_screen = new LoginScreen();
        m_navigator->push(m_screen);
    }

    // Fields are found by object name; a name that is not there gives null.
    QLineEdit* field(const char* name) { return m_screen->findChild<QLineEdit*>(name); }
    QPushButton* loginButton() { return m_screen->findChild<QPushButton*>("loginButton"); }

    void type(const char* name, const QString& text) { typeInto(field(name), text); }

    // ASSERT inside a void helper returns only from the helper, so after a failed sign-in step the
    // caller's later checks still run and report.
    void signInWith(const QString& email, const QString& password) {
        ASSERT_TRUE(signInThrough(m_screen, *m_navigator, email, password));
    }

    // Goes null if the navigator deletes the screen.
    QPointer<LoginScreen> m_screen;
};

// Either field left empty must make the login button do nothing at all.
struct EmptyCase {
    const char* name;
    const char* email;
    const char* password;
};

class EmptyFields : public LoginScreenTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyFields, DoNothing) {
    addAccount(QStringLiteral("player@torvel.test"));
    type("emailField", QString::fromUtf8(GetParam().email));
    type("passwordField", QString::fromUtf8(GetParam().password));
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QTest::qWait(200);
    // 200 ms gives any started attempt time to show. The screen must not be busy, must show no
    // message and must stay current.
    EXPECT_FALSE(m_screen->isBusy());
    EXPECT_TRUE(loginButton()->isEnabled());
    EXPECT_EQ(messageText(), QString());
    EXPECT_EQ(current(), m_screen.data());
    EXPECT_FALSE(signedIn());
}

INSTANTIATE_TEST_SUITE_P(Fields, EmptyFields,
                         ::testing::Values(EmptyCase{"Both", "", ""},
                                           EmptyCase{"Password", "player@torvel.test", ""},
                                           EmptyCase{"Email", "", "secret1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The backend answers a wrong password and an unknown e-mail alike, so that neither tells whether an account
// has the e-mail; both get the general message.
TEST_F(LoginScreenTest, WrongPasswordGetsTheGeneralMessage) {
    addAccount(QStringLiteral("player@torvel.test"));
    signInWith(QStringLiteral("player@torvel.test"), QStringLiteral("not-it"));
    EXPECT_EQ(messageText(), tr(QStringLiteral("login_failed_msg")));
    EXPECT_EQ(current(), m_screen.data());
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(loginButton()->isEnabled());
}

TEST_F(LoginScreenTest, UnknownAccountGetsTheSameMessage) {
    // No account is created, so the address is unknown to the backend.
    signInWith(QStringLiteral("nobody@torvel.test"), kPassword);
    EXPECT_EQ(messageText(), tr(QStringLiteral("login_failed_msg")));
}

TEST_F(LoginScreenTest, SpacesOnlyFailWithTheGeneralMessage) {
    // Unlike the empty fields, which show nothing, fields holding only spaces are expected to fail
    // with the general message.
    signInWith(QStringLiteral("   "), QStringLiteral("   "));
    EXPECT_EQ(messageText(), tr(QStringLiteral("login_failed_msg")));
}

TEST_F(LoginScreenTest, TrailingSpacesAreTrimmedFromEmailAndPassword) {
    addAccount(QStringLiteral("owner@torvel.test"));
    addDocument("tenants", {{"email", "owner@torvel.test"}, {"name", "Iron House"}});
    // A space is added to the password as well, so the gym dashboard appears only if both values
    // are trimmed.
    signInWith(QStringLiteral(" owner@torvel.test "), kPassword + QStringLiteral(" "));
    EXPECT_TRUE(waitForScreen<torvel::GymDashboardScreen>());
}

// Document setups for the routing table. Combined roles check which document decides the home when
// an account has more than one.
enum class Role { SuperAdmin, GymOwner, GymOwnerAndPlayer, Coach, OtherStaffAndPlayer, Player };

struct RoleCase {
    const char* name;
    Role role;
    const char* expectedScreen;
};

class LoginRoles : public LoginScreenTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(LoginRoles, LandOnTheirHome) {
    const QString email =
        GetParam().role == Role::SuperAdmin ? kSuperAdmin : QStringLiteral("user@torvel.test");
    const QString uid = addAccount(email);
    switch (GetParam().role) {
        case Role::SuperAdmin:
            break;
        // Falls through, so this account gets both a player and a tenant document. The table
        // expects the tenant to decide, giving the gym dashboard.
        case Role::GymOwnerAndPlayer:
            addDocument("players", {{"email", email.toStdString()}, {"isActive", true}});
            [[fallthrough]];
        case Role::GymOwner:
            addDocument("tenants", {{"email", email.toStdString()}, {"name", "Iron House"}});
            break;
        case Role::Coach:
            setDocument("users/" + uid.toStdString(), {{"role", "coach"}, {"isActive", true}});
            break;
        case Role::OtherStaffAndPlayer:
            // Falls through to the player document. The table expects a non-coach staff role with
            // a player document to reach the player screen.
            setDocument("users/" + uid.toStdString(), {{"role", "reception"}});
            [[fallthrough]];
        case Role::Player:
            addDocument("players", {{"email", email.toStdString()}, {"name", "Sara"}});
            break;
    }
    signInWith(email, kPassword);
    // On timeout, the message names the screen reached and the bar's message, to show where
    // routing went instead.
    ASSERT_TRUE(testsupport::waitFor([&] {
        QWidget* screen = m_navigator->currentScreen();
        return screen != nullptr && screen->objectName() == QLatin1String(GetParam().expectedScreen);
    })) << "ended on "
        << (m_navigator->currentScreen() ? m_navigator->currentScreen()->objectName().toStdString() : "")
        << " with message " << messageText().toStdString();
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1) << "the home screen is the only route";
    EXPECT_TRUE(signedIn());
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, LoginRoles,
    ::testing::Values(RoleCase{"SuperAdministrator", Role::SuperAdmin, "dashboardScreen"},
                      RoleCase{"GymOwner", Role::GymOwner, "gymDashboardScreen"},
                      RoleCase{"GymOwnerWhoIsAlsoAPlayer", Role::GymOwnerAndPlayer, "gymDashboardScreen"},
                      RoleCase{"Coach", Role::Coach, "coachDashboardScreen"},
                      RoleCase{"OtherStaffRoleWithAPlayerDocument", Role::OtherStaffAndPlayer,
                               "playerMainScreen"},
                      RoleCase{"Player", Role::Player, "playerMainScreen"}),
    [](const auto& info) { return std::string(info.param.name); });

// An account with no tenant, player or users document is expected to be deleted when it signs in.
TEST_F(LoginScreenTest, OrphanAccountIsDeleted) {
    addAccount(QStringLiteral("orphan@torvel.test"));
    signInWith(QStringLiteral("orphan@torvel.test"), kPassword);
    EXPECT_EQ(messageText(), tr(QStringLiteral("account_delete")));
    EXPECT_EQ(current(), m_screen.data());
    EXPECT_FALSE(signedIn());
    // A successful signIn records a failure. An exception of any type other than AuthException
    // would escape and fail the test.
    try {
        await(cloud::Auth::instance().signIn(QStringLiteral("orphan@torvel.test"), kPassword));
        ADD_FAILURE() << "the orphan account still signs in";
    } catch (const cloud::AuthException& error) {
        EXPECT_EQ(error.code(), "invalid-credential");
    }
}

TEST_F(LoginScreenTest, SuperAdministratorTypedInOtherCaseIsKept) {
    addAccount(kSuperAdmin);
    // kSuperAdmin typed in other letter case is expected to fail with the general message, and the
    // account must not be deleted, as the direct sign-in below confirms.
    signInWith(QStringLiteral("ADMIN@Torvel.test"), kPassword);
    EXPECT_EQ(messageText(), tr(QStringLiteral("login_failed_msg")));
    EXPECT_FALSE(signedIn());
    EXPECT_NO_THROW(await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword)))
        << "the super administrator's account must survive";
}

TEST_F(LoginScreenTest, FrozenPlayerIsSignedOut) {
    addAccount(QStringLiteral("frozen@torvel.test"));
    addDocument("players", {{"email", "frozen@torvel.test"}, {"isActive", false}});
    signInWith(QStringLiteral("frozen@torvel.test"), kPassword);
    EXPECT_EQ(messageText(), tr(QStringLiteral("login_failed_msg")));
    EXPECT_EQ(current(), m_screen.data());
    EXPECT_FALSE(signedIn());
}

TEST_F(LoginScreenTest, FrozenCoachIsSignedOut) {
    const QString uid = addAccount(QStringLiteral("coach@torvel.test"));
    setDocument("users/" + uid.toStdString(), {{"role", "coach"}, {"isActive", false}});
    signInWith(QStringLiteral("coach@torvel.test"), kPassword);
    EXPECT_EQ(messageText(), QStringLiteral("حسابك مجمد حالياً"));
    EXPECT_FALSE(signedIn());
}

TEST_F(LoginScreenTest, LanguageButtonFlipsTheScreen) {
    // The fixture starts in the right-to-left locale. Each click of the language button toggles
    // the locale, the layout direction and the saved preference together.
    ASSERT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    auto* heading = m_screen->findChild<QLabel*>("loginHeading");
    const QString arabicHeading = heading->text();
    EXPECT_TRUE(field("emailField")->alignment() & Qt::AlignRight);

    QTest::mouseClick(m_screen->findChild<QToolButton*>("languageButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(m_localization->locale(), QStringLiteral("en"));
    // The choice is also written to Preferences under locale.
    EXPECT_EQ(platform::plugins::Preferences::instance().getString("locale"), QStringLiteral("en"));
    EXPECT_NE(heading->text(), arabicHeading);
    EXPECT_EQ(loginButton()->text(), tr(QStringLiteral("login_button")));
    EXPECT_TRUE(field("emailField")->alignment() & Qt::AlignLeft);

    QTest::mouseClick(m_screen->findChild<QToolButton*>("languageButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(heading->text(), arabicHeading);
}

TEST_F(LoginScreenTest, PasswordEyeShowsAndHidesThePassword) {
    auto* password = field("passwordField");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(m_screen->findChild<QToolButton*>("passwordVisibilityButton"), Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(m_screen->findChild<QToolButton*>("passwordVisibilityButton"), Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(LoginScreenTest, ArabicTextTypesIntoTheFields) {
    // Key_unknown with text sends the character itself, since no key code stands for it.
    QTest::sendKeyEvent(QTest::KeyAction::Click, field("emailField"), Qt::Key_unknown, QStringLiteral("س"),
                        Qt::NoModifier);
    EXPECT_EQ(field("emailField")->text(), QStringLiteral("س"));
}

TEST_F(LoginScreenTest, PrivacyLinkOpensTheHostedPage) {
    QList<QUrl> opened;
    // The opener is replaced so nothing really opens; it records each URL and reports success. It
    // is reset before the asserts, so a failing assert cannot leave it installed.
    platform::plugins::UrlLauncher::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    QTest::mouseClick(m_screen->findChild<QPushButton*>("privacyLink"), Qt::LeftButton);
    QTest::qWait(50);
    platform::plugins::UrlLauncher::setOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://torvel.example/privacy.html")));
    EXPECT_EQ(messageText(), QString());
}

TEST_F(LoginScreenTest, PrivacyLinkThatCannotOpenSaysSo) {
    // An opener that returns false is expected to make the screen show privacy_error_link. The
    // message is polled for, since it may appear only after the click returns.
    platform::plugins::UrlLauncher::setOpener([](const QUrl&) { return false; });
    QTest::mouseClick(m_screen->findChild<QPushButton*>("privacyLink"), Qt::LeftButton);
    platform::plugins::UrlLauncher::setOpener({});
    EXPECT_TRUE(
        testsupport::waitFor([&] { return messageText() == tr(QStringLiteral("privacy_error_link")); }));
}

// The parameter is the object name of the widget that has focus when Return is pressed.
class EnterSignsIn : public LoginScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EnterSignsIn, FromEitherFieldAndTheFocusedButton) {
    addAccount(QStringLiteral("owner@torvel.test"));
    addDocument("tenants", {{"email", "owner@torvel.test"}, {"name", "Iron House"}});
    type("emailField", QStringLiteral("owner@torvel.test"));
    type("passwordField", kPassword);
    auto* focused = m_screen->findChild<QWidget*>(QString::fromLatin1(GetParam()));
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_TRUE(waitForScreen<torvel::GymDashboardScreen>());
}

INSTANTIATE_TEST_SUITE_P(Places, EnterSignsIn,
                         ::testing::Values("emailField", "passwordField", "loginButton"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(LoginScreenTest, AFailureStaysUntilClosedAndGoesWithTheNextAttempt) {
    // The manual clock lets the test move time only through advance.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    const QString uid = addAccount(QStringLiteral("coach@torvel.test"));
    setDocument("users/" + uid.toStdString(), {{"role", "coach"}, {"isActive", false}});
    signInWith(QStringLiteral("coach@torvel.test"), kPassword);
    const QString frozen = QStringLiteral("حسابك مجمد حالياً");
    ASSERT_EQ(messageText(), frozen);

    // One minute, 60000 ms, passes, and the failure must still be on the bar.
    clock.advance(60 * 1000);
    QTest::qWait(50);
    EXPECT_EQ(messageText(), frozen) << "a minute later the message is still there to read";
    auto* bar = platform::toolkit::MessageBar::of(m_screen);
    auto* close = bar->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible()) << "the message can be closed";
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(messageText(), QString());

    // After being closed, the same failure shows again on the next attempt. A later successful
    // sign-in must then leave no message behind.
    signInWith(QStringLiteral("coach@torvel.test"), kPassword);
    ASSERT_EQ(messageText(), frozen);
    addAccount(QStringLiteral("owner@torvel.test"));
    addDocument("tenants", {{"email", "owner@torvel.test"}, {"name", "Iron House"}});
    signInWith(QStringLiteral("owner@torvel.test"), kPassword);
    EXPECT_TRUE(waitForScreen<torvel::GymDashboardScreen>());
    EXPECT_EQ(messageText(), QString()) << "the last attempt's failure does not follow the user home";
}

// A message already on the bar is read to its end: the failure waits behind it, and the next attempt's
// failure takes the place of the last one rather than queuing a second.
TEST_F(LoginScreenTest, AFailureWaitsForTheMessageBeforeItAndReplacesTheLastAttemptsFailure) {
    platform::toolkit::ManualClock clock(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    addAccount(QStringLiteral("player@torvel.test"));
    auto* bar = platform::toolkit::MessageBar::of(m_screen);
    ASSERT_NE(bar, nullptr);
    const QString earlier = QStringLiteral("Password changed");
    // A success message is shown first, so the failures have to wait behind it.
    bar->showMessage(platform::toolkit::MessageKind::Success, earlier);

    signInWith(QStringLiteral("player@torvel.test"), QStringLiteral("not-it"));
    EXPECT_EQ(messageText(), earlier);
    EXPECT_EQ(bar->queued(), 1);
    // The second failure takes the place of the first in the queue, so the count stays at one.
    signInWith(QStringLiteral("nobody@torvel.test"), kPassword);
    EXPECT_EQ(messageText(), earlier);
    EXPECT_EQ(bar->queued(), 1);

    // Advancing by the default duration ends the earlier message, and the one queued failure is
    // shown.
    clock.advance(platform::toolkit::Message::kDefaultDurationMs);
    EXPECT_EQ(messageText(), tr(QStringLiteral("login_failed_msg")));
    EXPECT_EQ(bar->queued(), 0);
}

TEST_F(LoginScreenTest, FailuresReadInTheUsersLanguage) {
    m_localization->setLocale(QStringLiteral("en"));
    addAccount(QStringLiteral("player@torvel.test"));
    // A wrong password and an unknown e-mail read alike, so that the answer tells nobody which accounts
    // exist.
    signInWith(QStringLiteral("player@torvel.test"), QStringLiteral("not-it"));
    const QString wrongPassword = messageText();
    EXPECT_EQ(wrongPassword, platform::toolkit::tr(QStringLiteral("login_failed_msg")));
    // U+0600 to U+06FF is the Unicode Arabic block; no character from it may appear in the English
    // message.
    EXPECT_FALSE(wrongPassword.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))))
        << "no Arabic in the English message";
    signInWith(QStringLiteral("nobody@torvel.test"), kPassword);
    EXPECT_EQ(messageText(), wrongPassword);
}

}  // namespace
