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
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/coach/coach_tabs.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/video_player_screen.h"
#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/communication_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/gym/reports_screen.h"
#include "app/splash_screen.h"
#include "app/utils/kit/count_tile.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/clock.h"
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

GymDashboardScreen* gymDashboard(Stage& stage, int tab) {
    auto* screen = static_cast<GymDashboardScreen*>(stage.home(HomeScreen::GymDashboard));
    stage.waitUntil("the gym's document arrives",
                    [screen] { return screen->page() != GymDashboardScreen::Page::Loading; });
    screen->selectTab(tab);
    return screen;
}

CoachDashboardScreen* coachDashboard(Stage& stage, int tab = 0) {
    auto* screen = qobject_cast<CoachDashboardScreen*>(stage.home(HomeScreen::CoachDashboard));
    stage.waitUntil("the coach's dashboard settles",
                    [screen] { return screen->page() == CoachDashboardScreen::Page::Shell; });
    screen->selectTab(tab);
    return screen;
}

BranchHomeScreen* branchHome(Stage& stage, int tab) {
    const auto& gym = mainGym(stage);
    gymDashboard(stage, 1);
    auto* screen = stage.push(new BranchHomeScreen(gym.branches.value(0), gym.id, gym.hasWorkouts,
                                                   gym.hasDiets, gym.hasSupplements));
    screen->selectTab(tab);
    return screen;
}

// A few exercises and one fresh help request of the signed-in coach, for the library tab and the bell.
void seedCoachExtras(Stage& stage) {
    const auto& user = cloud::Auth::instance().currentUser();
    if (!user)
        return;
    const std::string uid = user->uid.toStdString();
    auto batch = cloud::Store::instance().batch();
    const char* muscles[] = {"chest", "Chest ", "legs", "back", "shoulders", "biceps", "cardio", ""};
    int i = 0;
    for (const char* muscle : muscles) {
        cloud::EncodableMap exercise{{"coachId", uid}, {"name", "Exercise " + std::to_string(++i)}};
        if (*muscle != 0)
            exercise["targetMuscle"] = muscle;
        batch.set(cloud::Store::instance().collection("exercises").doc(), exercise);
    }
    const auto now = cloud::Timestamp::fromMilliseconds(platform::toolkit::Clock::now().toMSecsSinceEpoch());
    batch.set(cloud::Store::instance().collection("help_requests").doc(), {{"coachId", uid},
                                                                           {"playerId", "p"},
                                                                           {"status", "pending"},
                                                                           {"timestamp", now},
                                                                           {"playerName", "أحمد علي"},
                                                                           {"exerciseName", "Bench Press"}});
    bool done = false;
    [](cloud::WriteBatch batch, bool* done) -> QCoro::Task<> {
        try {
            co_await batch.commit();
        } catch (const std::exception&) {
        }
        *done = true;
    }(std::move(batch), &done);
    stage.waitUntil("the coach's exercises are stored", [&done] { return done; });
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

        // The gym owner
        {"gym_suspended", Account::SuspendedGymOwner,
         [](Stage& s) {
             auto* screen = static_cast<GymDashboardScreen*>(s.home(HomeScreen::GymDashboard));
             s.waitUntil("the suspended gym arrives",
                         [screen] { return screen->page() == GymDashboardScreen::Page::Suspended; });
         }},
        {"gym_branches", Account::GymOwner, [](Stage& s) { gymDashboard(s, 1); }},
        {"gym_reports", Account::GymOwner,
         [](Stage& s) {
             auto* reports = gymDashboard(s, 2)->findChild<ReportsScreen*>();
             if (reports == nullptr)
                 return;
             s.waitUntil("the gym's coaches arrive", [reports] { return reports->initialDataLoaded(); });
             reports->search();
             s.waitUntil("the first page arrives", [reports] { return !reports->isLoading(); });
         }},
        {"gym_branch_home", Account::GymOwner, [](Stage& s) { branchHome(s, 0); }},
        {"gym_branch_coaches", Account::GymOwner, [](Stage& s) { branchHome(s, 1); }},
        {"gym_branch_players", Account::GymOwner, [](Stage& s) { branchHome(s, 2); }},
        {"gym_coach_form_new", Account::GymOwner,
         [](Stage& s) {
             const auto& gym = mainGym(s);
             gymDashboard(s, 1);
             auto* form = s.push(new AddCoachScreen(gym.branches.value(0), gym.id));
             s.waitUntil("the gym's switches are read", [form] { return !form->isLoading(); });
         }},
        {"gym_coach_form_edit", Account::GymOwner,
         [](Stage& s) {
             const auto& gym = mainGym(s);
             const SeededCoach& coach = s.network().coaches.first();
             gymDashboard(s, 1);
             auto* form = s.push(new AddCoachScreen(gym.branches.value(0), gym.id, coach.id, coach.data));
             s.waitUntil("the gym's switches are read", [form] { return !form->isLoading(); });
         }},
        {"gym_messaging", Account::GymOwner,
         [](Stage& s) {
             gymDashboard(s, 0);
             auto* screen = s.push(new CommunicationScreen(mainGym(s).id));
             s.waitUntil("the target list is built", [screen] { return !screen->isLoading(); });
         }},
        {"coach_home", Account::Coach, [](Stage& s) { coachDashboard(s); }},
        {"coach_home_details", Account::Coach,
         [](Stage& s) {
             auto* home = coachDashboard(s)->findChild<CoachHomeTab*>();
             s.waitUntil("the players are counted",
                         [home] { return home->countsOf("playersCard").has_value(); });
             if (!home->cards().isEmpty())
                 QTest::mouseClick(home->cards().first(), Qt::LeftButton);
         }},
        {"coach_players", Account::Coach,
         [](Stage& s) {
             auto* players = coachDashboard(s, 1)->findChild<CoachPlayersTab*>();
             s.waitUntil("the players arrive", [players] { return !players->shownPlayers().isEmpty(); });
         }},
        {"coach_library", Account::Coach,
         [](Stage& s) {
             seedCoachExtras(s);
             auto* library = coachDashboard(s, 2)->findChild<CoachLibraryTab*>();
             s.waitUntil("the exercises arrive", [library] { return !library->table().isEmpty(); });
         }},
        {"coach_help_alert", Account::Coach,
         [](Stage& s) {
             seedCoachExtras(s);
             auto* dashboard = coachDashboard(s);
             s.waitUntil("the request arrives", [dashboard] { return dashboard->pendingRequests() > 0; });
             QTest::qWait(300);
         }},
        {"coach_requests_sheet", Account::Coach,
         [](Stage& s) {
             seedCoachExtras(s);
             auto* dashboard = coachDashboard(s);
             s.waitUntil("the request arrives", [dashboard] { return dashboard->pendingRequests() > 0; });
             dashboard->showNotificationsSheet();
             QTest::qWait(300);
         }},
        {"coach_profile", Account::Coach,
         [](Stage& s) {
             auto* dashboard = coachDashboard(s, 3);
             s.waitUntil("the profile arrives", [dashboard] {
                 return dashboard->findChild<QWidget*>(QStringLiteral("logoutRow")) != nullptr;
             });
         }},
        {"player_home", Account::Player, [](Stage& s) { s.home(HomeScreen::PlayerMain); }},
    };
    return table;
}

}  // namespace torvel::screens
