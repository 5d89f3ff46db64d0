#include "tools/screens/screen_table.h"

#include <QLineEdit>
#include <QtTest/QTest>

#include "app/my_app.h"
#include "app/screens/admin/add_tenant_screen.h"
#include "app/screens/admin/coach_details_screen.h"
#include "app/screens/admin/coach_directory_screen.h"
#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/admin/manage_ads_screen.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/screens/admin/tenant_details_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/video_player_screen.h"
#include "app/screens/player/diet_history_screen.h"
#include "app/screens/player/player_active_workout_screen.h"
#include "app/screens/player/player_main_screen.h"
#include "app/screens/player/player_profile_tab.h"
#include "app/screens/player/program_history_screen.h"
#include "app/screens/player/supplement_history_screen.h"
#include "platform/plugins/push_client/push_client.h"
#include "app/splash_screen.h"
#include "platform/toolkit/message_bar.h"

namespace torvel::screens {

namespace {

using Tab = DashboardScreen::Tab;

const models::TenantModel& mainGym(Stage& stage) {
    return stage.network().mainGym();
}

CoachesListScreen* coachDirectory(Stage& stage) {
    const auto& gym = mainGym(stage);
    auto* screen =
        stage.overAdminHome(new CoachesListScreen(gym.id, QStringLiteral("مدربين ") + gym.brandName));
    stage.waitUntil("the coaches arrive", [screen] { return screen->hasArrived(); });
    return screen;
}

PlayersListScreen* playersDirectory(Stage& stage) {
    const auto& gym = mainGym(stage);
    auto* screen =
        stage.overAdminHome(new PlayersListScreen(gym.id, QStringLiteral("لاعبين ") + gym.brandName));
    stage.waitUntil("the players arrive", [screen] { return !screen->shownPlayers().isEmpty(); });
    return screen;
}

CoachDetailsScreen* coachDetails(Stage& stage) {
    const SeededCoach& coach = stage.network().coaches.first();
    return stage.overAdminHome(new CoachDetailsScreen(coach.data, coach.id));
}

TenantDetailsScreen* gymDetails(Stage& stage) {
    auto* screen = stage.overAdminHome(new TenantDetailsScreen(mainGym(stage)));
    stage.waitUntil("the gym's document arrives", [screen] { return screen->storedDocumentArrived(); });
    return screen;
}

ManageAdsScreen* adsTab(Stage& stage) {
    auto* ads = stage.adminHome(Tab::AdsTab)->findChild<ManageAdsScreen*>();
    stage.waitUntil("the ads and gyms arrive",
                    [ads] { return ads != nullptr && ads->hasArrived() && ads->gymChoices().size() > 1; });
    return ads;
}

PlayerAppUI* playerShell(Stage& stage, player::Tab tab = player::Tab::Home) {
    auto* main = qobject_cast<PlayerMainScreen*>(stage.home(HomeScreen::PlayerMain));
    stage.waitUntil("the player's tabs open",
                    [main] { return main != nullptr && main->page() == PlayerMainScreen::Page::Shell; });
    PlayerAppUI* shell = main->shell();
    if (const auto position = player::tabPosition(tab, shell->brand().switches))
        shell->selectTab(*position);
    return shell;
}

QString seededPlayerId(Stage& stage) {
    for (const auto& player : stage.network().players)
        if (player.email == stage.network().playerEmail)
            return player.id;
    return QString();
}

}  // namespace

const QList<Shot>& shots() {
    static const QList<Shot> table{
        // Everyone
        {"splash", Account::SignedOut, [](Stage& s) { s.alone(new SplashScreen()); }, true},
        {"login", Account::SignedOut, [](Stage& s) { s.alone(new LoginScreen()); }},
        {"login_message", Account::SignedOut,
         [](Stage& s) {
             auto* login = s.alone(new LoginScreen());
             login->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(s.network().coachEmail);
             platform::toolkit::MessageBar::show(login, platform::toolkit::MessageKind::Error,
                                                 QStringLiteral("كلمة المرور خاطئة"));
         }},
        {"startup_error", Account::SignedOut,
         [](Stage& s) {
             s.alone(new StartupErrorPage(QStringLiteral("unavailable: the data folder is read-only")));
         }},
        {"video_page", Account::Coach,
         [](Stage& s) {
             s.home(HomeScreen::CoachDashboard);
             s.push(new VideoPlayerScreen(QStringLiteral("https://videos.torvel.example/bench-press.mp4"),
                                          QStringLiteral("Bench Press"), std::nullopt));
         }},

        // The super administrator
        {"admin_home_statistics", Account::SuperAdmin, [](Stage& s) { s.adminHome(Tab::StatisticsTab); }},
        {"admin_home_gyms", Account::SuperAdmin, [](Stage& s) { s.adminHome(Tab::SubscribersTab); }},
        {"admin_home_billing", Account::SuperAdmin, [](Stage& s) { s.adminHome(Tab::ReportsTab); }},
        {"admin_home_ads", Account::SuperAdmin, [](Stage& s) { adsTab(s); }},
        {"ad_dialog_new", Account::SuperAdmin, [](Stage& s) { adsTab(s)->openAdDialog(); }},
        {"ad_dialog_edit", Account::SuperAdmin,
         [](Stage& s) { adsTab(s)->openAdDialog(s.network().ads.first()); }},
        {"gym_form_new", Account::SuperAdmin, [](Stage& s) { s.overAdminHome(new AddTenantScreen()); }},
        {"gym_form_edit", Account::SuperAdmin,
         [](Stage& s) { s.overAdminHome(new AddTenantScreen(mainGym(s))); }},
        {"gym_form_colour_picker", Account::SuperAdmin,
         [](Stage& s) {
             auto* form = s.overAdminHome(new AddTenantScreen(mainGym(s)));
             s.waitUntil("the stored gym is read",
                         [form] { return form->storedState() == AddTenantScreen::StoredState::Loaded; });
             QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("colorTile0")), Qt::LeftButton);
         }},
        {"gym_details", Account::SuperAdmin, [](Stage& s) { gymDetails(s); }},
        {"gym_quota_dialog", Account::SuperAdmin,
         [](Stage& s) { gymDetails(s)->showQuotaManagementDialog(); }},
        {"coach_directory", Account::SuperAdmin, [](Stage& s) { coachDirectory(s); }},
        {"coach_directory_expanded", Account::SuperAdmin, [](Stage& s) { coachDirectory(s)->expand(0); }},
        {"coach_details", Account::SuperAdmin, [](Stage& s) { coachDetails(s); }},
        {"generic_list_players", Account::SuperAdmin,
         [](Stage& s) { coachDetails(s)->openTile(CoachDetailsScreen::PlayersTile); }},
        {"generic_list_programs", Account::SuperAdmin,
         [](Stage& s) { coachDetails(s)->openTile(CoachDetailsScreen::CoursesTile); }},
        {"players_directory", Account::SuperAdmin, [](Stage& s) { playersDirectory(s); }},
        {"players_directory_expanded", Account::SuperAdmin,
         [](Stage& s) { playersDirectory(s)->selectPlayer(0); }},
        {"player_summary", Account::SuperAdmin,
         [](Stage& s) {
             const auto players = playersDirectory(s)->shownPlayers();
             if (!players.isEmpty())
                 s.push(new PlayerSummaryPage(players.first()));
         }},

        // The other roles' homes
        {"gym_home", Account::GymOwner, [](Stage& s) { s.home(HomeScreen::GymDashboard); }},
        {"coach_home", Account::Coach, [](Stage& s) { s.home(HomeScreen::CoachDashboard); }},
        {"player_home", Account::Player, [](Stage& s) { playerShell(s); }},
        {"player_workout", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Workout); }},
        {"player_diet", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Diet); }},
        {"player_supplements", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Supplements); }},
        {"player_profile", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Profile); }},
        {"player_active_workout", Account::Player,
         [](Stage& s) {
             auto* shell = playerShell(s, player::Tab::Workout);
             auto* tab = shell->tabWidget(player::Tab::Workout);
             s.waitUntil("the training days arrive",
                         [tab] { return tab->findChild<QWidget*>(QStringLiteral("workoutDayCard")) != nullptr; });
             QTest::mouseClick(tab->findChild<QWidget*>(QStringLiteral("workoutDayCard")), Qt::LeftButton);
         }},
        {"player_message_dialog", Account::Player,
         [](Stage& s) {
             playerShell(s);
             platform::plugins::RemoteMessage message(
                 QStringLiteral("shot"),
                 platform::plugins::RemoteNotification{QStringLiteral("عرض الصيف"),
                                                       QStringLiteral("خصم 30% على الاشتراك السنوي حتى نهاية الشهر")},
                 {{QStringLiteral("ad_id"), QStringLiteral("none")},
                  {QStringLiteral("target_url"), QStringLiteral("https://torvel.example/offer")}});
             PlayerMainScreen::showAdminMessageDialog(message);
         }},
        {"player_figure_dialog", Account::Player,
         [](Stage& s) {
             auto* tab = playerShell(s, player::Tab::Profile)->tabWidget(player::Tab::Profile);
             s.waitUntil("the profile arrives",
                         [tab] { return tab->findChild<QWidget*>(QStringLiteral("statWeight")) != nullptr; });
             QTest::mouseClick(tab->findChild<QWidget*>(QStringLiteral("statWeight")), Qt::LeftButton);
         }},
        {"player_history_programs", Account::Player,
         [](Stage& s) {
             playerShell(s, player::Tab::Profile);
             auto* page = s.push(new player::ProgramHistoryScreen(seededPlayerId(s)));
             s.waitUntil("the archive arrives", [page] { return !page->listedIds().isEmpty(); });
         }},
        {"player_history_diets", Account::Player,
         [](Stage& s) {
             playerShell(s, player::Tab::Profile);
             auto* page = s.push(new player::DietHistoryScreen(seededPlayerId(s)));
             s.waitUntil("the archive arrives", [page] { return !page->listedIds().isEmpty(); });
             QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("historyCardHead")), Qt::LeftButton);
         }},
        {"player_history_supplements", Account::Player,
         [](Stage& s) {
             playerShell(s, player::Tab::Profile);
             auto* page = s.push(new player::SupplementHistoryScreen(seededPlayerId(s)));
             s.waitUntil("the archive arrives", [page] { return !page->listedIds().isEmpty(); });
             QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("historyCardHead")), Qt::LeftButton);
         }},
    };
    return table;
}

}  // namespace torvel::screens
