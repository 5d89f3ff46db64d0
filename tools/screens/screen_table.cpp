/*
 * Holds the table of shots. Each shot names a picture, the account it is taken under, a function
 * that opens its screen on the Stage the way the program would, and, for some, whether progress is
 * expected while the window settles. The helpers open the screens used again and again, such as
 * directories, dashboards, editors and histories. Each waits through Stage::waitUntil until its
 * data has arrived, so a picture never shows a half-loaded screen. Shots run in table order and
 * share one stored network. Some write stored data or preferences, so they either clean up after
 * themselves or sit where their change does no harm.
 */
#include "tools/screens/screen_table.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>
#include <algorithm>

#include "app/models/document_keys.h"
#include "app/my_app.h"
#include "app/screens/admin/add_tenant_screen.h"
#include "app/screens/admin/billing_calculator_view.h"
#include "app/screens/admin/coach_details_screen.h"
#include "app/screens/admin/coach_directory_screen.h"
#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/admin/manage_ads_screen.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/screens/admin/tenant_details_screen.h"
#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/coach/coach_tabs.h"
#include "app/screens/coach/player_profile_screen.h"
#include "app/screens/coach/player_progress_screen.h"
#include "app/screens/coach/player_tools_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/video_player_screen.h"
#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/communication_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/gym/reports_screen.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/copy_target_sheet.h"
#include "app/screens/nutrition/diet_history_screen.h"
#include "app/screens/nutrition/supplement_history_screen.h"
#include "app/screens/player/diet_history_screen.h"
#include "app/screens/player/player_active_workout_screen.h"
#include "app/screens/player/player_main_screen.h"
#include "app/screens/player/player_profile_tab.h"
#include "app/screens/player/program_history_screen.h"
#include "app/screens/player/supplement_history_screen.h"
#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/exercise_set_dialog.h"
#include "app/screens/training/exercises_list_screen.h"
#include "app/screens/training/program_details_screen.h"
#include "app/screens/training/program_history_screen.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "app/screens/training/training_widgets.h"
#include "app/server_unreachable_page.h"
#include "app/splash_screen.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/count_tile.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/not_saved_dialog.h"
#include "app/utils/refused_draft.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/sign_out_guard.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/file_selector/file_selector_plugin.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/plugins/push_client/push_client.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "tools/screens/event_wait.h"

namespace torvel::screens {

namespace {

using Tab = DashboardScreen::Tab;

// Finds the seeded gym whose e-mail equals the dark owner's e-mail. If none matches, it returns an
// empty id.
QString darkGymId(Stage& stage) {
    for (const auto& gym : stage.network().gyms)
        if (gym.email == stage.network().darkOwnerEmail)
            return gym.id;
    return QString();
}

const models::TenantModel& mainGym(Stage& stage) {
    return stage.network().mainGym();
}

// The directory is pushed over the administrator's home, and this returns only once the screen
// reports that its coaches have arrived.
CoachesListScreen* coachDirectory(Stage& stage) {
    const auto& gym = mainGym(stage);
    auto* screen = stage.overAdminHome(new CoachesListScreen(gym.id, coachesListTitle(gym.brandName)));
    stage.waitUntil("the coaches arrive", [screen] { return screen->hasArrived(); });
    return screen;
}

// This waits for at least one shown player, not merely for the load to end, so an empty list is
// never photographed.
PlayersListScreen* playersDirectory(Stage& stage) {
    const auto& gym = mainGym(stage);
    auto* screen = stage.overAdminHome(new PlayersListScreen(gym.id, playersListTitle(gym.brandName)));
    stage.waitUntil("the players arrive", [screen] { return !screen->shownPlayers().isEmpty(); });
    return screen;
}

// No wait is needed here, because the first seeded coach's document and id are handed to the
// screen directly.
CoachDetailsScreen* coachDetails(Stage& stage) {
    const SeededCoach& coach = stage.network().coaches.first();
    return stage.overAdminHome(new CoachDetailsScreen(coach.data, coach.id));
}

TenantDetailsScreen* gymDetails(Stage& stage) {
    auto* screen = stage.overAdminHome(new TenantDetailsScreen(mainGym(stage)));
    stage.waitUntil("the gym's document arrives", [screen] { return screen->storedDocumentArrived(); });
    return screen;
}

// The lookup can yield null when the tab holds no ManageAdsScreen, so the wait tests for that
// first. It then needs both the ads and more than one gym choice.
ManageAdsScreen* adsTab(Stage& stage) {
    auto* ads = stage.adminHome(Tab::AdsTab)->findChild<ManageAdsScreen*>();
    stage.waitUntil("the ads and gyms arrive",
                    [ads] { return ads != nullptr && ads->hasArrived() && ads->gymChoices().size() > 1; });
    return ads;
}

// The wait accepts any page except Loading, including the suspended one. The tab is selected only
// after that, so it is not chosen on the loading page.
GymDashboardScreen* gymDashboard(Stage& stage, int tab) {
    auto* screen = static_cast<GymDashboardScreen*>(stage.home(HomeScreen::GymDashboard));
    stage.waitUntil("the gym's document arrives",
                    [screen] { return screen->page() != GymDashboardScreen::Page::Loading; });
    screen->selectTab(tab);
    return screen;
}

// The tab defaults to the first one. Callers pass 1 for players, 2 for the library and 3 for the
// profile, as the shots in the table use them.
CoachDashboardScreen* coachDashboard(Stage& stage, int tab = 0) {
    auto* screen = qobject_cast<CoachDashboardScreen*>(stage.home(HomeScreen::CoachDashboard));
    stage.waitUntil("the coach's dashboard settles",
                    [screen] { return screen->page() == CoachDashboardScreen::Page::Shell; });
    screen->selectTab(tab);
    return screen;
}

// The owner's branches tab is opened first so that the branch home sits over it, as it would when
// tapped. value(0) gives a default branch when the gym has none.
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
    // With no signed-in user, nothing is written.
    const auto& user = cloud::Auth::instance().currentUser();
    if (!user)
        return;
    const std::string uid = user->uid.toStdString();
    auto batch = cloud::Store::instance().batch();
    // This makes eight exercises, "Exercise 1" to "Exercise 8". The entries differ in case and
    // trailing space, and the last one is empty; the empty one is stored with no targetMuscle
    // field. The help request is stamped with the toolkit clock, so a manual clock would move it
    // too. Nothing is removed afterwards, so each run adds eight more exercises and another
    // request.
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
    // The batch is moved into the coroutine's own parameter, so it lives as long as the commit
    // does. Any exception is swallowed, so `done` is always set and the wait below can end.
    [](cloud::WriteBatch batch, bool* done) -> QCoro::Task<> {
        try {
            co_await batch.commit();
        } catch (const std::exception&) {
        }
        *done = true;
    }(std::move(batch), &done);
    stage.waitUntil("the coach's exercises are stored", [&done] { return done; });
}

// The first player of the coach the coach's screens are opened with.
const models::PlayerModel& coachPlayer(Stage& stage) {
    // If several coaches share the coach e-mail, the last one wins. When that coach has no player,
    // the first seeded player is used instead.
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

// The draft is stored under the key followed by the player's id, for example "diet_draft_" plus
// the id. An empty draft removes the key so the editor opens blank; a non-empty draft is written
// before the editor exists, so the editor reads it. The wait holds until the quota check and any
// busy state are over.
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

// It waits until at least one page has been asked for and nothing is still loading, so a list that
// has not started is not mistaken for an empty one. `template` is needed because findChild is
// called on a dependent type. Only the first plan card's header is clicked.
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

// The player of the signed-in coach whose programs and plans the training screens show.
QString coachPlayerId(Stage& s) {
    // This uses the same search as coachPlayer, but returns only the id, and an empty id when no
    // player was seeded.
    const auto& network = s.network();
    QString coachId;
    for (const auto& coach : network.coaches)
        if (coach.email == network.coachEmail)
            coachId = coach.id;
    for (const auto& player : network.players)
        if (player.coachId == coachId)
            return player.id;
    return network.players.isEmpty() ? QString() : network.players.first().id;
}

// The draft is removed before the screen is built, because a builder that finds one offers it in a
// dialog, as the draft shot below relies on.
training::CreateWorkoutScreen* builder(Stage& s) {
    s.home(HomeScreen::CoachDashboard);
    // Each picture starts without the draft an earlier one left.
    platform::plugins::Preferences::instance().remove(training::draftKey(coachPlayerId(s)));
    auto* screen = s.push(new training::CreateWorkoutScreen(coachPlayerId(s)));
    s.waitUntil("the quota is checked", [screen] { return !screen->isCheckingQuota(); });
    return screen;
}

// A builder with two days of exercises, a super set and a circuit.
training::CreateWorkoutScreen* filledBuilder(Stage& s) {
    // All five exercises go into day 0. Each group is made by entering selection, ticking two rows
    // and grouping them, so rows 0–1 become a super set, rows 3–4 a circuit, and row 2 stays
    // single. The uids come from a copy of day 0 taken before any grouping.
    auto* screen = builder(s);
    using training::PickedExercise;
    screen->addExercises({PickedExercise{QStringLiteral("Bench press"), QStringLiteral("e1")},
                          PickedExercise{QStringLiteral("ضغط دمبل مائل"), QStringLiteral("e2")},
                          PickedExercise{QStringLiteral("Lat pulldown"), QStringLiteral("e3")},
                          PickedExercise{QStringLiteral("Biceps curl"), QStringLiteral("e4")},
                          PickedExercise{QStringLiteral("Crunch"), QStringLiteral("e5")}});
    const auto day = *screen->days().find(0);
    screen->toggleSelection();
    screen->setTicked(day[0].uid, true);
    screen->setTicked(day[1].uid, true);
    screen->groupSelection(QStringLiteral("super_set"));
    screen->toggleSelection();
    screen->setTicked(day[3].uid, true);
    screen->setTicked(day[4].uid, true);
    screen->groupSelection(QStringLiteral("circuit"));
    return screen;
}

// The builder's exercise picker, open over an empty builder once the library has arrived.
training::SelectExerciseSheet* openPicker(Stage& s) {
    // The sheet is looked up in the window rather than under the builder, which is where it opens.
    // The wait ends only when it lists at least one exercise.
    auto* screen = builder(s);
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("addExercisesButton")), Qt::LeftButton);
    s.waitUntil("the library arrives", [screen] {
        auto* sheet = screen->window()->findChild<training::SelectExerciseSheet*>();
        return sheet != nullptr && !sheet->shownIds().isEmpty();
    });
    return screen->window()->findChild<training::SelectExerciseSheet*>();
}

// The history must list at least one program, so a shot that opens a program can use the first id.
training::ProgramHistoryScreen* history(Stage& s) {
    s.home(HomeScreen::CoachDashboard);
    auto* screen = s.push(new training::ProgramHistoryScreen(coachPlayerId(s)));
    s.waitUntil("the programs arrive",
                [screen] { return !screen->isLoading() && screen->programCount() > 0; });
    return screen;
}

// A nullopt muscle lists the whole library, and a muscle name filters it.
training::ExercisesListScreen* library(Stage& s, std::optional<QString> muscle, const QString& title) {
    s.home(HomeScreen::CoachDashboard);
    auto* screen = s.push(new training::ExercisesListScreen(muscle, title));
    s.waitUntil("the exercises arrive", [screen] { return !screen->isLoading(); });
    return screen;
}

// The home's offline sign as it shows with three saves waiting and one the server refused.
void showOffline(QWidget* home) {
    // A missing home, or a home with no offline sign, leaves the picture as it is.
    auto* sign = home ? home->findChild<kit::OfflineSign*>() : nullptr;
    if (sign == nullptr)
        return;
    // After the store's own word (online, nothing waiting, on this machine), which arrives first.
    QTest::qWait(500);
    // The made-up status shows the machine offline with three saves waiting and one refused. It is
    // set after the half-second wait, so it replaces the store's real status instead of being
    // replaced by it.
    cloud::SyncStatus status;
    status.online = false;
    status.waiting = 3;
    status.refused = 1;
    sign->showStatus(status);
}

PlayerAppUI* playerShell(Stage& stage, player::Tab tab = player::Tab::Home) {
    // The wait checks for null too, because the home may not be a PlayerMainScreen.
    auto* main = qobject_cast<PlayerMainScreen*>(stage.home(HomeScreen::PlayerMain));
    stage.waitUntil("the player's tabs open",
                    [main] { return main != nullptr && main->page() == PlayerMainScreen::Page::Shell; });
    PlayerAppUI* shell = main->shell();
    // tabPosition has no value when the brand's switches hide the tab; the shell then stays on the
    // tab it opened with.
    if (const auto position = player::tabPosition(tab, shell->brand().switches))
        shell->selectTab(*position);
    return shell;
}

// The start page of a program whose server does not answer; asking again changes nothing.
QString unreachableReason() {
    // The same text serves as the first reason and as the answer to asking again.
    return QStringLiteral(
        "unavailable: the gym network's server 10.0.0.5:5432: the server cannot be reached: "
        "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused");
}

ServerUnreachablePage* serverUnreachable() {
    // The retry coroutine answers with the same reason, so pressing retry leaves the page exactly
    // as it was.
    return new ServerUnreachablePage(
        unreachableReason(), []() -> QCoro::Task<std::optional<QString>> { co_return unreachableReason(); });
}

// This matches by the seeded player's e-mail and returns an empty id when no player matches.
QString seededPlayerId(Stage& stage) {
    for (const auto& player : stage.network().players)
        if (player.email == stage.network().playerEmail)
            return player.id;
    return QString();
}

}  // namespace

const QList<Shot>& shots() {
    // The table is built once, on the first call, and the same list is returned after that. Main
    // takes four pictures of each entry, two languages at two sizes. Only the splash passes true,
    // letting its progress show while the window settles.
    static const QList<Shot> table{
        // Everyone
        {"splash", Account::SignedOut, [](Stage& s) { s.alone(new SplashScreen()); }, true},
        {"login", Account::SignedOut, [](Stage& s) { s.alone(new LoginScreen()); }},
        {"login_message", Account::SignedOut,
         [](Stage& s) {
             auto* login = s.alone(new LoginScreen());
             // The coach's e-mail is typed in before the error bar appears, so the picture shows a
             // failed sign-in on a filled form.
             login->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(s.network().coachEmail);
             platform::toolkit::MessageBar::show(login, platform::toolkit::MessageKind::Error,
                                                 QStringLiteral("كلمة المرور خاطئة"));
         }},
        {"login_session_ended", Account::SignedOut,
         [](Stage& s) {
             auto* login = new LoginScreen();
             // The screen is placed on the stage before it is told why the user was signed out, so
             // the notice shows on a screen that is already up.
             s.alone(login);
             login->tellWhySignedOut(QStringLiteral("session_ended_elsewhere"));
         }},
        {"login_session_expired", Account::SignedOut,
         [](Stage& s) {
             auto* login = new LoginScreen();
             s.alone(login);
             login->tellWhySignedOut(QStringLiteral("session_expired"));
         }},
        {"startup_error", Account::SignedOut,
         [](Stage& s) {
             s.alone(new StartupErrorPage(QStringLiteral("unavailable: the data folder is read-only")));
         }},
        {"server_unreachable", Account::SignedOut, [](Stage& s) { s.alone(serverUnreachable()); }},
        {"server_unreachable_details", Account::SignedOut,
         [](Stage& s) {
             // The details toggle is clicked once, so the picture shows the reason opened out.
             s.alone(serverUnreachable())->findChild<QPushButton*>(QStringLiteral("detailsToggle"))->click();
         }},
        {"video_page", Account::Coach,
         [](Stage& s) {
             // The coach's dashboard is opened first so that the video page is pushed over it, as
             // it is when tapped.
             s.home(HomeScreen::CoachDashboard);
             s.push(new VideoPlayerScreen(QStringLiteral("https://videos.torvel.example/bench-press.mp4"),
                                          QStringLiteral("Bench Press"), std::nullopt));
         }},

        // The super administrator
        {"admin_home_statistics", Account::SuperAdmin, [](Stage& s) { s.adminHome(Tab::StatisticsTab); }},
        {"admin_home_offline", Account::SuperAdmin,
         [](Stage& s) { showOffline(s.adminHome(Tab::SubscribersTab)); }},
        {"admin_home_gyms", Account::SuperAdmin, [](Stage& s) { s.adminHome(Tab::SubscribersTab); }},
        {"admin_home_billing", Account::SuperAdmin, [](Stage& s) { s.adminHome(Tab::ReportsTab); }},
        {"admin_billing_invoice", Account::SuperAdmin,
         [](Stage& s) {
             // Without the reports view there is nothing to bill, so the shot keeps the tab as it
             // is.
             auto* view = s.adminHome(Tab::ReportsTab)->findChild<AdminReportsScreen*>();
             if (view == nullptr)
                 return;
             auto* gyms = view->findChild<QComboBox*>(QStringLiteral("tenantBox"));
             s.waitUntil("the gyms arrive", [gyms] { return gyms->count() > 0; });
             bool coachesLoaded = false;
             // Each signal is connected before the step that fires it, so a quick answer cannot be
             // missed. The flags are locals that the waits read. The steps go: gyms listed, first
             // gym chosen, its coaches loaded, bill counted, invoice copied.
             QObject::connect(view, &AdminReportsScreen::coachesLoaded, view,
                              [&coachesLoaded] { coachesLoaded = true; });
             emit gyms->activated(0);
             s.waitUntil("the gym's coaches arrive", [&coachesLoaded] { return coachesLoaded; });
             bool billed = false;
             QObject::connect(view, &AdminReportsScreen::billCalculated, view, [&billed] { billed = true; });
             QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("calculateButton")), Qt::LeftButton);
             s.waitUntil("the bill is counted", [&billed] { return billed; });
             QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("copyInvoiceButton")),
                               Qt::LeftButton);
         }},
        {"admin_home_ads", Account::SuperAdmin, [](Stage& s) { adsTab(s); }},
        {"ad_dialog_new", Account::SuperAdmin, [](Stage& s) { adsTab(s)->openAdDialog(); }},
        {"ad_dialog_edit", Account::SuperAdmin,
         [](Stage& s) { adsTab(s)->openAdDialog(s.network().ads.first()); }},
        {"gym_form_new", Account::SuperAdmin, [](Stage& s) { s.overAdminHome(new AddTenantScreen()); }},
        {"gym_form_edit", Account::SuperAdmin,
         [](Stage& s) { s.overAdminHome(new AddTenantScreen(mainGym(s))); }},
        {"gym_form_picture_picker", Account::SuperAdmin,
         [](Stage& s) {
             // The file dialog is opened without blocking, so the picture can be taken while it
             // shows. It starts in the folder that holds the seeded pictures.
             auto* form = s.overAdminHome(new AddTenantScreen(mainGym(s)));
             // The desktop's dialog as the logo's button opens it, in the folder of the seeded pictures.
             platform::plugins::makeFileDialog(
                 form, platform::toolkit::tr(QStringLiteral("tooltip_pick_logo")), imageFileFilter(),
                 QFileInfo(s.network().posterFile).absolutePath())
                 ->open();
         }},
        {"gym_form_colour_picker", Account::SuperAdmin,
         [](Stage& s) {
             auto* form = s.overAdminHome(new AddTenantScreen(mainGym(s)));
             // The colour tile is clicked only once the stored gym has been read.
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
        {"player_profile_read_only", Account::SuperAdmin,
         [](Stage& s) {
             const auto players = playersDirectory(s)->shownPlayers();
             // The profile is opened for the first player the directory shows, and only when it
             // shows one.
             if (!players.isEmpty())
                 s.push(new PlayerProfileScreen(players.first(), true, true, true, true));
         }},

        // The coach's pages about one player
        {"staff_player_profile", Account::Coach,
         [](Stage& s) {
             // Under the coach account, the profile is opened for the first seeded player whoever
             // that player's coach is. It is pushed straight onto the stage without a dashboard
             // under it.
             s.push(new PlayerProfileScreen(s.network().players.first(), false, true, true, true));
         }},
        {"player_form_new", Account::Coach, [](Stage& s) { s.push(new AddPlayerScreen()); }},
        {"player_form_edit", Account::Coach,
         [](Stage& s) { s.push(new AddPlayerScreen(s.network().players.first())); }},
        {"player_progress", Account::Coach,
         [](Stage& s) { s.push(new PlayerProgressScreen(s.network().players.first().id)); }},
        {"player_tools", Account::Coach,
         [](Stage& s) {
             const auto& player = s.network().players.first();
             auto* tools = s.push(new PlayerToolsScreen(player.id, player.age, player.weight, player.height,
                                                        QStringLiteral("male")));
             // The calculation is run only when the button exists, so the picture shows its
             // results.
             if (auto* button = tools->findChild<QPushButton*>(QStringLiteral("calculateButton")))
                 button->click();
         }},
        {"player_measurements", Account::Coach,
         [](Stage& s) {
             const auto& player = s.network().players.first();
             auto* tools = s.push(new PlayerToolsScreen(player.id, player.age, player.weight, player.height,
                                                        QStringLiteral("male")));
             // Index 1 of the tool tabs is the measurements page that this shot is named for.
             if (auto* tabs = tools->findChild<QTabWidget*>(QStringLiteral("toolTabs")))
                 tabs->setCurrentIndex(1);
         }},

        // Training programs and the exercise library
        {"training_builder", Account::Coach, [](Stage& s) { builder(s); }},
        {"training_builder_groups", Account::Coach, [](Stage& s) { filledBuilder(s); }},
        {"training_builder_draft", Account::Coach,
         [](Stage& s) {
             // The first builder left its exercises as a draft, since the builder removes a draft
             // only before it opens. Building a second builder over the dashboard makes it offer
             // that draft, and the wait holds until a dialog shows in the window.
             filledBuilder(s);
             // The builder opened again for the same player offers the draft the first one left.
             s.home(HomeScreen::CoachDashboard);
             s.push(new training::CreateWorkoutScreen(coachPlayerId(s)));
             s.waitUntil("the draft is offered",
                         [&s] { return s.navigator().window()->findChild<QDialog*>() != nullptr; });
         }},
        {"training_builder_selecting", Account::Coach,
         [](Stage& s) {
             auto* screen = filledBuilder(s);
             screen->toggleSelection();
             // Selection is entered again and row 2 of day 0 is ticked, the one exercise that was
             // left out of both groups.
             screen->setTicked(screen->days().find(0)->at(2).uid, true);
         }},
        {"training_picker", Account::Coach,
         [](Stage& s) {
             auto* sheet = openPicker(s);
             const auto ids = sheet->shownIds();
             // The first and the last listed exercises are tapped; when only one is listed, that
             // same row is tapped twice.
             sheet->tapRow(ids.first());
             sheet->tapRow(ids.last());
         }},
        {"training_picker_empty", Account::Coach,
         [](Stage& s) {
             // The search text matches no seeded exercise, so the sheet shows its empty state.
             openPicker(s)
                 ->findChild<QLineEdit*>(QStringLiteral("exerciseSearchField"))
                 ->setText(QStringLiteral("zzz"));
         }},
        {"training_set_dialog", Account::Coach,
         [](Stage& s) {
             auto* screen = builder(s);
             auto* dialog = new training::ExerciseSetDialog(
                 screen, QStringLiteral("Bench press"), QStringLiteral("drop_set"), {"15", "12", "10", "8"},
                 QStringLiteral("نزول بطيء"));
             // The dialog deletes itself when it is closed. open() shows it without blocking the
             // shot.
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
         }},
        {"training_preview", Account::Coach,
         [](Stage& s) {
             auto* screen = filledBuilder(s);
             training::OrderedDays<QList<models::WorkoutExercise>> days;
             // Day 0 is taken from the filled builder and day 1 is built by hand, so the preview
             // shows two days. Only day 0 is given a title.
             days[0] = training::exercisesOf(*screen->days().find(0));
             days[1] = {
                 models::WorkoutExercise(QStringLiteral("Squat"), QStringLiteral("e6"), {"12", "10", "8"},
                                         QString(), QStringLiteral("pyramid")),
                 models::WorkoutExercise(QStringLiteral("Hip thrust"), QStringLiteral("e7"), {"15", "15"},
                                         QStringLiteral("توقف ثانية في الأعلى"), QStringLiteral("normal"))};
             training::OrderedDays<QString> titles;
             titles[0] = QStringLiteral("صدر وظهر");
             s.push(new training::ProgramPreviewScreen(QStringLiteral("default_program_title"),
                                                       coachPlayerId(s), mainGym(s).id, 30, 2, 1,
                                                       QDateTime::currentDateTime(), days, titles));
         }},
        {"training_history", Account::Coach, [](Stage& s) { history(s); }},
        {"training_schedule", Account::Coach,
         [](Stage& s) {
             auto* list = history(s);
             const QStringList ids = list->programIds();
             // With no program, no details screen is opened.
             if (ids.isEmpty())
                 return;
             auto* screen =
                 s.push(new training::ProgramDetailsScreen(ids.first(), QStringLiteral("برنامج القوة")));
             // Every day card is expanded only after the days have arrived, so none is missed.
             s.waitUntil("the days arrive", [screen] { return screen->dayCount() > 0; });
             for (auto* card : screen->findChildren<training::DayCard*>())
                 card->setExpanded(true);
         }},
        {"training_library", Account::Coach,
         [](Stage& s) { library(s, std::nullopt, QStringLiteral("كل التمارين")); }},
        {"training_library_chest", Account::Coach,
         [](Stage& s) { library(s, QStringLiteral("chest"), QStringLiteral("صدر")); }},
        {"training_exercise_new", Account::Coach,
         [](Stage& s) {
             s.home(HomeScreen::CoachDashboard);
             auto* screen = s.push(new training::AddExerciseScreen());
             // Choosing a muscle fills in that part of the new exercise's form.
             screen->selectMuscle(QStringLiteral("chest"));
         }},
        {"training_exercise_uploading", Account::Coach,
         [](Stage& s) {
             s.home(HomeScreen::CoachDashboard);
             auto* screen = s.push(new training::AddExerciseScreen());
             screen->findChild<QLineEdit*>(QStringLiteral("exerciseNameField"))
                 ->setText(QStringLiteral("Squat"));
             screen->selectMuscle(QStringLiteral("leg"));
             // A picked video on its way to the file store.
             const QString video =
                 QFileInfo(s.network().posterFile).dir().filePath(QStringLiteral("squat.mp4"));
             // A small file is written next to the seeded poster, and the picker hook hands back
             // its path, so picking a video needs no dialog. The hook is reset right after, so
             // later shots use the normal picker.
             QFile file(video);
             if (file.open(QIODevice::WriteOnly))
                 file.write("video");
             file.close();
             training::AddExerciseScreen::setVideoPicker(
                 [video]() -> QCoro::Task<QString> { co_return video; });
             screen->pickVideo();
             s.waitUntil("the video is picked", [screen] { return !screen->pickedVideo().isEmpty(); });
             training::AddExerciseScreen::setVideoPicker({});
             // The pick's notice has gone by the time the coach saves.
             if (auto* bar = platform::toolkit::MessageBar::of(screen))
                 bar->dismiss();
             screen->showUploadProgress(42);
         }},
        {"training_exercise_back", Account::Coach,
         [](Stage& s) {
             s.home(HomeScreen::CoachDashboard);
             cloud::EncodableMap data{{cloud::EncodableValue("name"), cloud::EncodableValue("Lat pulldown")},
                                      {cloud::EncodableValue("notes"), cloud::EncodableValue("ظهر مستقيم")},
                                      {cloud::EncodableValue("targetMuscle"), cloud::EncodableValue("back")},
                                      {cloud::EncodableValue("videoUrl"),
                                       cloud::EncodableValue("https://video.example/pulldown")}};
             // Passing an id and stored fields opens the screen on an existing exercise instead of
             // a new one.
             s.push(new training::AddExerciseScreen(QStringLiteral("seeded"), data));
         }},

        // The other roles' homes
        {"gym_home", Account::GymOwner, [](Stage& s) { s.home(HomeScreen::GymDashboard); }},
        {"gym_home_offline", Account::GymOwner, [](Stage& s) { showOffline(gymDashboard(s, 0)); }},

        // The gym owner
        {"gym_suspended", Account::SuspendedGymOwner,
         [](Stage& s) {
             auto* screen = static_cast<GymDashboardScreen*>(s.home(HomeScreen::GymDashboard));
             // The suspended owner's dashboard is waited on until it reaches the Suspended page.
             s.waitUntil("the suspended gym arrives",
                         [screen] { return screen->page() == GymDashboardScreen::Page::Suspended; });
         }},
        {"gym_branches", Account::GymOwner, [](Stage& s) { gymDashboard(s, 1); }},
        {"gym_reports", Account::GymOwner,
         [](Stage& s) {
             auto* reports = gymDashboard(s, 2)->findChild<ReportsScreen*>();
             if (reports == nullptr)
                 return;
             // The search runs only after the coaches are known, and the picture waits for its
             // first page.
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
             // Both coach forms hang over the branches tab and wait until the gym's switches have
             // been read.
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
             // The owner's home tab sits under the messaging screen, and the picture waits for the
             // target list to be built.
             s.waitUntil("the target list is built", [screen] { return !screen->isLoading(); });
         }},
        {"coach_home", Account::Coach, [](Stage& s) { coachDashboard(s); }},
        {"coach_home_offline", Account::Coach, [](Stage& s) { showOffline(coachDashboard(s)); }},
        {"not_saved_list", Account::Coach,
         [](Stage& s) {
             auto* home = coachDashboard(s);
             // The dialog is sized with the home's scale. The 300 ms of events before settling
             // give it time to show.
             showNotSavedDialog(home, ScaleContext::of(home).scale);
             QTest::qWait(300);
         }},
        {"refused_draft_replace", Account::Coach,
         [](Stage& s) {
             auto* home = coachDashboard(s);
             askToReplaceDraft(home);
             QTest::qWait(300);
         }},
        {"coach_sign_out_waiting", Account::Coach,
         [](Stage& s) {
             auto* home = coachDashboard(s, 3);
             // The sign-out question is shown over the profile tab (3) with the number 3 passed
             // in.
             showSignOutQuestion(home, ScaleContext::of(home).scale, 3);
         }},
        {"coach_home_details", Account::Coach,
         [](Stage& s) {
             auto* home = coachDashboard(s)->findChild<CoachHomeTab*>();
             // The first card is clicked only after the players card has counts, and only if there
             // is a card.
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
             // The extras are written before the dashboard opens, so the library tab finds them
             // when it reads.
             seedCoachExtras(s);
             auto* library = coachDashboard(s, 2)->findChild<CoachLibraryTab*>();
             s.waitUntil("the exercises arrive", [library] { return !library->table().isEmpty(); });
         }},
        {"coach_help_alert", Account::Coach,
         [](Stage& s) {
             seedCoachExtras(s);
             auto* dashboard = coachDashboard(s);
             // The first wait ends once the help request counts as pending; the second shot then
             // opens the list of requests over the dashboard.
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
                 // The profile tab counts as loaded once its sign-out row exists.
                 return dashboard->findChild<QWidget*>(QStringLiteral("logoutRow")) != nullptr;
             });
         }},
        {"coach_language_dialog", Account::Coach,
         [](Stage& s) {
             auto* dashboard = coachDashboard(s, 3);
             s.waitUntil("the profile arrives", [dashboard] {
                 return dashboard->findChild<QWidget*>(QStringLiteral("languageTile")) != nullptr;
             });
             // The tile is clicked only after the wait has found it, so the language dialog opens
             // over a filled profile.
             QTest::mouseClick(dashboard->findChild<QWidget*>(QStringLiteral("languageTile")),
                               Qt::LeftButton);
         }},

        // The coach's nutrition plans
        {"nutrition_diet_editor", Account::Coach,
         [](Stage& s) { planEditor<nutrition::AssignDietScreen>(s, QStringLiteral("diet_draft_")); }},
        {"nutrition_diet_editor_draft", Account::Coach,
         [](Stage& s) {
             // The JSON is stored as the draft before the editor opens, so the editor starts from
             // it.
             planEditor<nutrition::AssignDietScreen>(
                 s, QStringLiteral("diet_draft_"),
                 QStringLiteral(R"({"duration":"21","notes":"","meals":["Oats","Rice"]})"));
         }},
        {"nutrition_supplement_editor", Account::Coach,
         [](Stage& s) {
             auto* editor = planEditor<nutrition::AssignSupplementsScreen>(s, QStringLiteral("supp_draft_"));
             // The first card can still be rebuilt once after the quota is known: type again until the
             // text stays.
             s.waitUntil("the first card keeps what was typed", [editor] {
                 auto* name = editor->findChild<QLineEdit*>(QStringLiteral("supplementName0"));
                 auto* dose = editor->findChild<QLineEdit*>(QStringLiteral("supplementDose0"));
                 auto* timing = editor->findChild<QLineEdit*>(QStringLiteral("supplementTiming0"));
                 if (!name || !dose || !timing)
                     return false;
                 if (name->text() == QStringLiteral("Whey"))
                     return true;
                 name->setText(QStringLiteral("Whey"));
                 dose->setText(QStringLiteral("30 g"));
                 timing->setText(QStringLiteral("بعد التمرين"));
                 return false;
             });
             // The supplement draft the editor may have saved is removed, so later shots do not
             // open on it.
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
             // Without at least one plan, no copy sheet is opened.
             if (history->pager().documents().isEmpty())
                 return;
             history->showSelectPlayerToCopyDialog(
                 QString::fromStdString(history->pager().documents().front().id));
             // The wait needs the copy sheet to exist and its players to have arrived.
             s.waitUntil("the players arrive",
                         [history] { return history->copySheet() && history->copySheet()->hasArrived(); });
         }},
        {"player_home", Account::Player, [](Stage& s) { playerShell(s); }},
        {"player_home_offline", Account::Player, [](Stage& s) { showOffline(playerShell(s)->window()); }},
        // The same homes under a dark brand
        {"dark_gym_home", Account::DarkGymOwner, [](Stage& s) { gymDashboard(s, 0); }},
        {"dark_gym_branches", Account::DarkGymOwner, [](Stage& s) { gymDashboard(s, 1); }},
        {"dark_gym_messaging", Account::DarkGymOwner,
         [](Stage& s) {
             gymDashboard(s, 0);
             // The dark brand's own gym id is used, so the targets are that gym's.
             auto* screen = s.push(new CommunicationScreen(darkGymId(s)));
             s.waitUntil("the target list is built", [screen] { return !screen->isLoading(); });
         }},
        {"dark_coach_home", Account::DarkCoach, [](Stage& s) { coachDashboard(s); }},
        {"dark_coach_players", Account::DarkCoach,
         [](Stage& s) {
             auto* players = coachDashboard(s, 1)->findChild<CoachPlayersTab*>();
             // This is the same as the coach's players shot, but under the dark brand.
             s.waitUntil("the players arrive", [players] { return !players->shownPlayers().isEmpty(); });
         }},
        {"dark_player_home", Account::DarkPlayer, [](Stage& s) { playerShell(s); }},
        {"dark_player_workout", Account::DarkPlayer, [](Stage& s) { playerShell(s, player::Tab::Workout); }},
        {"dark_player_diet", Account::DarkPlayer, [](Stage& s) { playerShell(s, player::Tab::Diet); }},
        {"player_workout", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Workout); }},
        {"player_diet", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Diet); }},
        {"player_supplements", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Supplements); }},
        {"player_profile", Account::Player, [](Stage& s) { playerShell(s, player::Tab::Profile); }},
        {"player_language_dialog", Account::Player,
         [](Stage& s) {
             auto* tab = playerShell(s, player::Tab::Profile)->tabWidget(player::Tab::Profile);
             s.waitUntil("the profile arrives", [tab] {
                 // The language entry is clicked once it exists in the profile tab.
                 return tab->findChild<QWidget*>(QStringLiteral("menuLanguage")) != nullptr;
             });
             QTest::mouseClick(tab->findChild<QWidget*>(QStringLiteral("menuLanguage")), Qt::LeftButton);
         }},
        {"player_active_workout", Account::Player,
         [](Stage& s) {
             auto* shell = playerShell(s, player::Tab::Workout);
             auto* tab = shell->tabWidget(player::Tab::Workout);
             // The first day card is clicked once the player's training days have arrived, which
             // opens the active workout.
             s.waitUntil("the training days arrive", [tab] {
                 return tab->findChild<QWidget*>(QStringLiteral("workoutDayCard")) != nullptr;
             });
             QTest::mouseClick(tab->findChild<QWidget*>(QStringLiteral("workoutDayCard")), Qt::LeftButton);
         }},
        {"player_expiry_dialog", Account::Player,
         [](Stage& s) {
             // Some weeks on, the seeded course has two days left when the home tab reads it.
             platform::toolkit::ManualClock later(platform::toolkit::Clock::now().addDays(27));
             // The manual clock lives until the lambda returns, so the home tab reads a date 27
             // days on. All widgets are searched, because the dialog is not a child of the shell.
             // The wait ends when one named expiryDialog is visible.
             playerShell(s);
             s.waitUntil("the expiry dialog opens", [] {
                 const auto widgets = QApplication::allWidgets();
                 return std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) {
                     return w->objectName() == QLatin1String("expiryDialog") && w->isVisible();
                 });
             });
         }},
        {"player_message_dialog", Account::Player,
         [](Stage& s) {
             playerShell(s);
             platform::plugins::RemoteMessage message(
                 QStringLiteral("shot"),
                 platform::plugins::RemoteNotification{
                     QStringLiteral("عرض الصيف"),
                     QStringLiteral("خصم 30% على الاشتراك السنوي حتى نهاية الشهر")},
                 {{QStringLiteral("ad_id"), QStringLiteral("none")},
                  {QStringLiteral("target_url"), QStringLiteral("https://torvel.example/offer")}});
             // The dialog is built from a remote message with a title, a body and two data fields,
             // as if a push notification had arrived.
             PlayerMainScreen::showAdminMessageDialog(message);
         }},
        {"player_figure_dialog", Account::Player,
         [](Stage& s) {
             auto* tab = playerShell(s, player::Tab::Profile)->tabWidget(player::Tab::Profile);
             // The weight figure is clicked once it exists, which opens its dialog.
             s.waitUntil("the profile arrives",
                         [tab] { return tab->findChild<QWidget*>(QStringLiteral("statWeight")) != nullptr; });
             QTest::mouseClick(tab->findChild<QWidget*>(QStringLiteral("statWeight")), Qt::LeftButton);
         }},
        {"player_history_programs", Account::Player,
         [](Stage& s) {
             playerShell(s, player::Tab::Profile);
             // Each archive is pushed over the player's profile tab and waits until it lists at
             // least one entry.
             auto* page = s.push(new player::ProgramHistoryScreen(seededPlayerId(s)));
             s.waitUntil("the archive arrives", [page] { return !page->listedIds().isEmpty(); });
         }},
        {"player_history_diets", Account::Player,
         [](Stage& s) {
             playerShell(s, player::Tab::Profile);
             auto* page = s.push(new player::DietHistoryScreen(seededPlayerId(s)));
             s.waitUntil("the archive arrives", [page] { return !page->listedIds().isEmpty(); });
             // After the diet and supplement archives load, the first card's head is clicked so
             // that it opens out.
             QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("historyCardHead")), Qt::LeftButton);
         }},
        {"player_history_supplements", Account::Player,
         [](Stage& s) {
             playerShell(s, player::Tab::Profile);
             auto* page = s.push(new player::SupplementHistoryScreen(seededPlayerId(s)));
             s.waitUntil("the archive arrives", [page] { return !page->listedIds().isEmpty(); });
             QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("historyCardHead")), Qt::LeftButton);
         }},
        // Last, as it takes every advertisement away for the pictures after it: the tab with none.
        {"admin_home_ads_empty", Account::SuperAdmin,
         [](Stage& s) {
             // Every stored ad is removed, one awaited call at a time; a failure throws, and main
             // records it as trouble for this picture. The ads do not come back, which is why this
             // entry must stay last.
             auto& store = cloud::Store::instance();
             const auto ads = await(store.collection(models::collections::kAds).get(), "reading the ads");
             for (const auto& ad : ads.documents)
                 await(store.collection(models::collections::kAds).doc(ad.id).remove(), "removing an ad");
             auto* tab = s.adminHome(Tab::AdsTab)->findChild<ManageAdsScreen*>();
             // The wait needs the tab and its finished load. With no ads stored, it shows the
             // empty tab.
             s.waitUntil("no ads arrive", [tab] { return tab != nullptr && tab->hasArrived(); });
         }},
    };
    return table;
}

}  // namespace torvel::screens
