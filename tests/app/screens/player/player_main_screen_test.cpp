/*
 * Covers the player app's main screen: the page it shows for a gym that is missing or unset or an
 * account that is frozen, how its tab shell follows the gym's feature switches, how the account
 * guard signs the player out, and how a pushed message is shown and counted. Tests change the
 * tenant and player documents while the screen is open and wait for it to follow. They check that
 * the same shell object is kept and that its selected position is read against the new tab list.
 * Push messages arrive by emitting the push client's signal, and a replaceable URL opener records
 * which links would open.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "app/screens/common/login_screen.h"
#include "platform/plugins/push_client/push_client.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/message_bar.h"
#include "tests/app/screens/picture_characters.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/wait_for.h"

using torvel::PlayerAppUI;
using torvel::PlayerMainScreen;
using torvel::player::Tab;

namespace {

class PlayerMainScreenTest : public PlayerFixture {};

// One unready-gym case: whether the player carries tenantId gym1 or an empty one, and whether the
// gym1 document is written.
struct GuardCase {
    const char* name;
    bool withTenantId;
    bool gymExists;
};

class UnreadyGym : public PlayerMainScreenTest, public ::testing::WithParamInterface<GuardCase> {};

// Builds its own player and screen instead of calling openPlayerApp, so the screen starts against
// the broken gym. The screen must settle on the NoGym page with an error text and a sign-out
// button.
TEST_P(UnreadyGym, ShowsAnErrorPageWithSignOutAndStaysGuarded) {
    signInPlayer();
    if (GetParam().gymExists)
        setDocument("tenants/gym1", map({{"brandName", std::string("Iron")}}));
    cloud::EncodableMap player = map({{"isActive", true}});
    if (GetParam().withTenantId)
        player[cloud::EncodableValue(std::string("tenantId"))] = std::string("gym1");
    else
        player[cloud::EncodableValue(std::string("tenantId"))] = std::string("");
    const std::string id = addPlayer(std::move(player));
    auto* screen = new PlayerMainScreen();
    m_navigator->push(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->page() == PlayerMainScreen::Page::NoGym; }));
    auto* error = screen->findChild<QWidget*>("playerErrorPage");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(screen->findChild<QLabel*>("playerErrorText")->text().isEmpty());
    EXPECT_NE(screen->findChild<QToolButton*>("signOutButton"), nullptr);

    // The guard still follows the player: deleting him signs him out.
    await(cloud::Store::instance().collection("players").doc(id).remove());
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
    EXPECT_FALSE(signedIn());
}

// EmptyTenantId: the gym exists, but the player names none. MissingGymDocument: the player names
// gym1, which was never written.
INSTANTIATE_TEST_SUITE_P(Gyms, UnreadyGym,
                         ::testing::Values(GuardCase{"EmptyTenantId", false, true},
                                           GuardCase{"MissingGymDocument", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerMainScreenTest, ATabTheGymSwitchesOffIsDroppedAndStartsAnewWhenBack) {
    auto* screen = openPlayerApp();
    PlayerAppUI* shell = screen->shell();
    QPointer<QWidget> diet = shell->tabWidget(Tab::Diet);
    QPointer<QWidget> dietButton = shell->findChild<QToolButton*>("navDiet");
    ASSERT_FALSE(diet.isNull());
    // Position 4 is Profile among Home, Workout, Diet, Supplements and Profile.
    shell->selectTab(4);
    await(cloud::Store::instance().doc("tenants/gym1").update(map({{"hasDiets", false}})));
    ASSERT_TRUE(testsupport::waitFor([&] { return !shell->tabs().contains(Tab::Diet); }));
    // The gym change does not rebuild the shell; its pointer stays the same.
    EXPECT_EQ(screen->shell(), shell);
    // The tab and its button are gone, not hidden: with them its live query.
    EXPECT_TRUE(testsupport::waitFor([&] { return diet.isNull() && dietButton.isNull(); }));
    EXPECT_EQ(shell->tabWidget(Tab::Diet), nullptr);
    // Position 4 is past the last tab now: Home shows.
    EXPECT_EQ(shell->currentTab(), Tab::Home);
    await(cloud::Store::instance().doc("tenants/gym1").update(map({{"hasDiets", true}})));
    ASSERT_TRUE(testsupport::waitFor([&] { return shell->tabs().contains(Tab::Diet); }));
    ASSERT_NE(shell->tabWidget(Tab::Diet), nullptr);
    EXPECT_NE(shell->findChild<QToolButton*>("navDiet"), nullptr);
    // When diets come back, the tab is created anew in its usual place between Workout and
    // Supplements.
    EXPECT_EQ(shell->tabs(),
              (QList<Tab>{Tab::Home, Tab::Workout, Tab::Diet, Tab::Supplements, Tab::Profile}));
}

TEST_F(PlayerMainScreenTest, DeletedGymWhileShownTurnsToTheErrorPage) {
    auto* screen = openPlayerApp();
    // Removing the tenant document turns the screen to the NoGym page and drops the shell, so
    // shell() returns null.
    await(cloud::Store::instance().doc("tenants/gym1").remove());
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->page() == PlayerMainScreen::Page::NoGym; }));
    EXPECT_EQ(screen->shell(), nullptr);
}

struct GuardEvent {
    const char* name;
    // When remove is true the player document is deleted; otherwise isActive is set to false.
    bool remove;  // else freeze
};

class Guard : public PlayerMainScreenTest, public ::testing::WithParamInterface<GuardEvent> {};

TEST_P(Guard, SignsOutAndLeavesOnlySignIn) {
    openPlayerApp();
    m_navigator->push(new QWidget());  // a page opened above the player's app goes too
    auto player = cloud::Store::instance().collection("players").doc(m_playerId);
    if (GetParam().remove)
        await(player.remove());
    else
        await(player.update(map({{"isActive", false}})));
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
    // Pending route animations are finished before counting, so only the sign-in route remains.
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
    EXPECT_FALSE(signedIn());
}

// A player whose account is frozen when the app opens sees the frozen page, its snowflake drawn.
TEST_F(PlayerMainScreenTest, AFrozenAccountShowsADrawnSnowflake) {
    signInPlayer();
    setDocument("tenants/gym1", map({{"brandName", std::string("Iron Gym")}}));
    // The player is written already inactive, so the first page shown is Frozen, not the tab
    // shell.
    m_playerId = addPlayer(map({{"tenantId", std::string("gym1")}, {"isActive", false}}));
    auto* screen = new PlayerMainScreen();
    m_navigator->push(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->page() == PlayerMainScreen::Page::Frozen; }));
    // An empty result from pictureTextsIn means no drawn character replaces the snowflake, and the
    // icon label holds a real pixmap.
    EXPECT_EQ(torvel::testing::pictureTextsIn(screen), std::string());
    EXPECT_FALSE(screen->findChild<QLabel*>("frozenIcon")->pixmap().isNull());
}

INSTANTIATE_TEST_SUITE_P(Events, Guard,
                         ::testing::Values(GuardEvent{"Deleted", true}, GuardEvent{"Frozen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerMainScreenTest, ShellFollowsTheGymsSwitchesAndKeepsItsPosition) {
    auto* screen = openPlayerApp();
    PlayerAppUI* shell = screen->shell();
    ASSERT_NE(shell, nullptr);
    // With every switch on, the gym shows five tabs. The app bar is hidden on Home and shown on
    // Supplements.
    EXPECT_EQ(shell->tabs().size(), 5);
    EXPECT_FALSE(shell->findChild<QWidget*>("playerAppBar")->isVisible());
    QTest::mouseClick(shell->findChild<QToolButton*>("navSupplements"), Qt::LeftButton);
    EXPECT_EQ(shell->selectedPosition(), 3);
    EXPECT_EQ(shell->currentTab(), Tab::Supplements);
    EXPECT_TRUE(shell->findChild<QWidget*>("playerAppBar")->isVisible());

    // Workout off: position 3 now names Profile; the same shell is re-branded, not rebuilt.
    await(cloud::Store::instance().doc("tenants/gym1").update(map({{"hasWorkouts", false}})));
    ASSERT_TRUE(testsupport::waitFor([&] { return shell->tabs().size() == 4; }));
    EXPECT_EQ(screen->shell(), shell);
    EXPECT_EQ(shell->currentTab(), Tab::Profile);
    EXPECT_EQ(shell->findChild<QToolButton*>("navWorkout"), nullptr);

    // Everything off: position 3 is past the last tab, so Home shows.
    await(cloud::Store::instance()
              .doc("tenants/gym1")
              .update(map({{"hasDiets", false}, {"hasSupplements", false}})));
    ASSERT_TRUE(testsupport::waitFor([&] { return shell->tabs().size() == 2; }));
    EXPECT_EQ(shell->currentTab(), Tab::Home);
    // A selection past the end also falls back to Home.
    shell->selectTab(7);
    EXPECT_EQ(shell->currentTab(), Tab::Home);
}

TEST_F(PlayerMainScreenTest, AGymWithoutReadablePrimaryColourKeepsTheDefault) {
    auto* screen =
        openPlayerApp(map({{"brandName", std::string("Iron")}, {"primaryColor", std::string("0xffffff")}}));
    // The given primary colour is not taken, and the brand keeps a default that is opaque and not
    // white.
    const QColor primary = screen->shell()->brand().primary;
    EXPECT_NE(primary.alpha(), 0);
    EXPECT_NE(primary, QColor(Qt::white));
}

// One push message: its data map, the dialog button to press, and the expected ad click count and
// number of URLs opened.
struct MessageCase {
    const char* name;
    QVariantMap data;
    const char* button;
    int expectedClicks;
    int expectedOpens;
};

class MessageDialog : public PlayerMainScreenTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageDialog, CountsTheClickAndOpensOnlyWebTargets) {
    openPlayerApp();
    // The ad's click counter starts at 0, so one counted click reads 1.
    setDocument("ads/ad1", map({{"title", std::string("Offer")}, {"notificationClicks", std::int64_t(0)}}));
    QList<QUrl> opened;
    platform::plugins::UrlLauncher::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // The notification has a title but no body, so the dialog falls back to the default body text.
    platform::plugins::RemoteMessage message(
        QStringLiteral("m1"), platform::plugins::RemoteNotification{QStringLiteral("Hello"), std::nullopt},
        GetParam().data);
    // The signal is emitted directly, the way a delivered message would arrive, and the open
    // screen reacts to it.
    emit platform::plugins::PushClient::instance().messageReceived(message);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        return (dialog = m_navigator->window()->findChild<QDialog*>("adminMessageDialog")) != nullptr;
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>("messageTitle")->text(), QStringLiteral("Hello"));
    EXPECT_EQ(dialog->findChild<QLabel*>("messageBody")->text(),
              platform::toolkit::tr(QStringLiteral("notification_default_body")));
    auto* button = dialog->findChild<QPushButton*>(GetParam().button);
    ASSERT_NE(button, nullptr);
    // The dialog's buttons draw line icons; the close mark shows only its icon and names itself.
    EXPECT_EQ(torvel::testing::pictureTextsIn(dialog), std::string());
    EXPECT_FALSE(button->icon().isNull());
    auto* closeIcon = dialog->findChild<QPushButton*>("messageCloseIcon");
    EXPECT_FALSE(closeIcon->icon().isNull());
    EXPECT_EQ(closeIcon->accessibleName(), platform::toolkit::tr(QStringLiteral("btn_close")));
    QTest::mouseClick(button, Qt::LeftButton);
    // 300 ms lets the click-count write and the launcher call complete before the opener is reset
    // and the ad is read.
    QTest::qWait(300);
    platform::plugins::UrlLauncher::setOpener({});
    auto ad = await(cloud::Store::instance().doc("ads/ad1").get());
    EXPECT_EQ(ad.get("notificationClicks").as<std::int64_t>(), GetParam().expectedClicks);
    EXPECT_EQ(opened.size(), GetParam().expectedOpens);
}

// A message with both an ad id and a target counts one click, but only the https target is opened;
// the nav: and file: targets are counted without opening. Messages with no ad target show only the
// OK button and count nothing.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageDialog,
    ::testing::Values(
        MessageCase{"WebTarget",
                    {{"ad_id", "ad1"}, {"target_url", "https://gym.example/offer"}},
                    "messageDetailsButton",
                    1,
                    1},
        MessageCase{"NavTargetSwitchesNothing",
                    {{"ad_id", "ad1"}, {"target_url", "nav:diet"}},
                    "messageDetailsButton",
                    1,
                    0},
        MessageCase{"RefusedScheme",
                    {{"ad_id", "ad1"}, {"target_url", "file:///etc/passwd"}},
                    "messageDetailsButton",
                    1,
                    0},
        MessageCase{"GymMessageHasOnlyOk", {{"type", "admin_message"}}, "messageOkButton", 0, 0},
        MessageCase{"AdWithoutTargetCountsNothing", {{"ad_id", "ad1"}}, "messageOkButton", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A message in the player's app floats above its tab bar, whatever its length.
TEST_F(PlayerMainScreenTest, AMessageLeavesTheTabBarUncovered) {
    auto* screen = openPlayerApp();
    // Settles the navigator so the nav bar has its final geometry before the shared check compares
    // it with the shown messages.
    m_navigator->finishTransitions();
    auto* nav = screen->findChild<QWidget*>(QStringLiteral("playerNavBar"));
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->isVisible());
    expectMessagesLeaveUncovered(m_navigator.get(), nav);
}

}  // namespace
