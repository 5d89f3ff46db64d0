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
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/copy_target_sheet.h"
#include "app/screens/nutrition/diet_history_screen.h"
#include "app/screens/nutrition/supplement_history_screen.h"
#include "app/splash_screen.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/preferences/preferences.h"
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

// The first player of the coach the coach's screens are opened with.
const models::PlayerModel& coachPlayer(Stage& stage) {
    const Network& network = stage.network();
    QString coachId;
    for (const SeededCoach& coach : network.coaches) {
        if (coach.email == network.coachEmail)
            coachId = coach.id;
    }
    for (const models::PlayerModel& player : network.players) {
        if (player.coachId == coachId)
            return player;
    }
    return network.players.first();
}

template <typename Editor>
Editor* planEditor(Stage& stage, const QString& draftKey = QString(), const QString& draft = QString()) {
    stage.home(HomeScreen::CoachDashboard);
    const models::PlayerModel& player = coachPlayer(stage);
    auto& preferences = platform::plugins::Preferences::instance();
    if (draft.isEmpty())
        preferences.remove(draftKey + player.id);
    else
        preferences.setString(draftKey + player.id, draft);
    auto* editor = stage.push(new Editor(player.id, player.name));
    stage.waitUntil("the quota is known",
                    [editor] { return !editor->isQuotaChecking() && !editor->isBusy(); });
    return editor;
}

template <typename History>
History* planHistory(Stage& stage, bool expanded) {
    stage.home(HomeScreen::CoachDashboard);
    auto* history = stage.push(new History(coachPlayer(stage).id));
    stage.waitUntil("the first page arrives", [history] {
        return !history->pager().isLoading() && history->pager().pagesRequested() > 0;
    });
    if (expanded) {
        if (auto* header = history->template findChild<TappableFrame*>(QStringLiteral("planCardHeader")))
            QTest::mouseClick(header, Qt::LeftButton);
    }
    return history;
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
        {"player_home", Account::Player, [](Stage& s) { s.home(HomeScreen::PlayerMain); }},

        // The coach's nutrition plans
        {"nutrition_diet_editor", Account::Coach,
         [](Stage& s) { planEditor<nutrition::AssignDietScreen>(s, QStringLiteral("diet_draft_")); }},
        {"nutrition_diet_editor_draft", Account::Coach,
         [](Stage& s) {
             planEditor<nutrition::AssignDietScreen>(
                 s, QStringLiteral("diet_draft_"),
                 QStringLiteral(R"({"duration":"21","notes":"","meals":["Oats","Rice"]})"));
         }},
        {"nutrition_supplement_editor", Account::Coach,
         [](Stage& s) {
             auto* editor = planEditor<nutrition::AssignSupplementsScreen>(s, QStringLiteral("supp_draft_"));
             editor->findChild<QLineEdit*>(QStringLiteral("supplementName0"))
                 ->setText(QStringLiteral("Whey"));
             editor->findChild<QLineEdit*>(QStringLiteral("supplementDose0"))
                 ->setText(QStringLiteral("30 g"));
             editor->findChild<QLineEdit*>(QStringLiteral("supplementTiming0"))
                 ->setText(QStringLiteral("بعد التمرين"));
             platform::plugins::Preferences::instance().remove(QStringLiteral("supp_draft_") +
                                                               coachPlayer(s).id);
         }},
        {"nutrition_diet_history", Account::Coach,
         [](Stage& s) { planHistory<nutrition::DietHistoryScreen>(s, false); }},
        {"nutrition_diet_history_expanded", Account::Coach,
         [](Stage& s) { planHistory<nutrition::DietHistoryScreen>(s, true); }},
        {"nutrition_supplement_history_expanded", Account::Coach,
         [](Stage& s) { planHistory<nutrition::SupplementHistoryScreen>(s, true); }},
        {"nutrition_copy_sheet", Account::Coach,
         [](Stage& s) {
             auto* history = planHistory<nutrition::DietHistoryScreen>(s, false);
             if (history->pager().documents().isEmpty())
                 return;
             history->showSelectPlayerToCopyDialog(
                 QString::fromStdString(history->pager().documents().front().id));
             s.waitUntil("the players arrive",
                         [history] { return history->copySheet() && history->copySheet()->hasArrived(); });
         }},
    };
    return table;
}

}  // namespace torvel::screens
