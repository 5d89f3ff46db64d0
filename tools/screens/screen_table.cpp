#include "tools/screens/screen_table.h"

#include <QDialog>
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
#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/exercise_set_dialog.h"
#include "app/screens/training/exercises_list_screen.h"
#include "app/screens/training/program_details_screen.h"
#include "app/screens/training/program_history_screen.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "app/screens/training/training_widgets.h"
#include "app/splash_screen.h"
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

// The player of the signed-in coach whose programs and plans the training screens show.
QString coachPlayer(Stage& s) {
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

training::CreateWorkoutScreen* builder(Stage& s) {
    s.home(HomeScreen::CoachDashboard);
    // Each picture starts without the draft an earlier one left.
    platform::plugins::Preferences::instance().remove(training::draftKey(coachPlayer(s)));
    auto* screen = s.push(new training::CreateWorkoutScreen(coachPlayer(s)));
    s.waitUntil("the quota is checked", [screen] { return !screen->isCheckingQuota(); });
    return screen;
}

// A builder with two days of exercises, a super set and a circuit.
training::CreateWorkoutScreen* filledBuilder(Stage& s) {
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

training::ProgramHistoryScreen* history(Stage& s) {
    s.home(HomeScreen::CoachDashboard);
    auto* screen = s.push(new training::ProgramHistoryScreen(coachPlayer(s)));
    s.waitUntil("the programs arrive",
                [screen] { return !screen->isLoading() && screen->programCount() > 0; });
    return screen;
}

training::ExercisesListScreen* library(Stage& s, std::optional<QString> muscle, const QString& title) {
    s.home(HomeScreen::CoachDashboard);
    auto* screen = s.push(new training::ExercisesListScreen(muscle, title));
    s.waitUntil("the exercises arrive", [screen] { return !screen->isLoading(); });
    return screen;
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

        // Training programs and the exercise library
        {"training_builder", Account::Coach, [](Stage& s) { builder(s); }},
        {"training_builder_groups", Account::Coach, [](Stage& s) { filledBuilder(s); }},
        {"training_builder_draft", Account::Coach,
         [](Stage& s) {
             filledBuilder(s);
             // The builder opened again for the same player offers the draft the first one left.
             s.home(HomeScreen::CoachDashboard);
             s.push(new training::CreateWorkoutScreen(coachPlayer(s)));
             s.waitUntil("the draft is offered",
                         [&s] { return s.navigator().window()->findChild<QDialog*>() != nullptr; });
         }},
        {"training_builder_selecting", Account::Coach,
         [](Stage& s) {
             auto* screen = filledBuilder(s);
             screen->toggleSelection();
             screen->setTicked(screen->days().find(0)->at(2).uid, true);
         }},
        {"training_picker", Account::Coach,
         [](Stage& s) {
             auto* screen = builder(s);
             QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("addExercisesButton")),
                               Qt::LeftButton);
             s.waitUntil("the library arrives", [screen] {
                 auto* sheet = screen->window()->findChild<training::SelectExerciseSheet*>();
                 return sheet != nullptr && !sheet->shownIds().isEmpty();
             });
             auto* sheet = screen->window()->findChild<training::SelectExerciseSheet*>();
             const auto ids = sheet->shownIds();
             sheet->tapRow(ids.first());
             sheet->tapRow(ids.last());
         }},
        {"training_set_dialog", Account::Coach,
         [](Stage& s) {
             auto* screen = builder(s);
             auto* dialog = new training::ExerciseSetDialog(
                 screen, QStringLiteral("Bench press"), QStringLiteral("drop_set"), {"15", "12", "10", "8"},
                 QStringLiteral("نزول بطيء"));
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
         }},
        {"training_preview", Account::Coach,
         [](Stage& s) {
             auto* screen = filledBuilder(s);
             training::OrderedDays<QList<models::WorkoutExercise>> days;
             days[0] = training::exercisesOf(*screen->days().find(0));
             days[1] = {
                 models::WorkoutExercise(QStringLiteral("Squat"), QStringLiteral("e6"), {"12", "10", "8"},
                                         QString(), QStringLiteral("pyramid")),
                 models::WorkoutExercise(QStringLiteral("Hip thrust"), QStringLiteral("e7"), {"15", "15"},
                                         QStringLiteral("توقف ثانية في الأعلى"), QStringLiteral("normal"))};
             training::OrderedDays<QString> titles;
             titles[0] = QStringLiteral("صدر وظهر");
             s.push(new training::ProgramPreviewScreen(QStringLiteral("default_program_title"),
                                                       coachPlayer(s), mainGym(s).id, 30, 2, 1,
                                                       QDateTime::currentDateTime(), days, titles));
         }},
        {"training_history", Account::Coach, [](Stage& s) { history(s); }},
        {"training_schedule", Account::Coach,
         [](Stage& s) {
             auto* list = history(s);
             const QStringList ids = list->programIds();
             if (ids.isEmpty())
                 return;
             auto* screen =
                 s.push(new training::ProgramDetailsScreen(ids.first(), QStringLiteral("برنامج القوة")));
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
             screen->selectMuscle(QStringLiteral("chest"));
         }},
        {"training_exercise_back", Account::Coach,
         [](Stage& s) {
             s.home(HomeScreen::CoachDashboard);
             cloud::EncodableMap data{{cloud::EncodableValue("name"), cloud::EncodableValue("Lat pulldown")},
                                      {cloud::EncodableValue("notes"), cloud::EncodableValue("ظهر مستقيم")},
                                      {cloud::EncodableValue("targetMuscle"), cloud::EncodableValue("back")},
                                      {cloud::EncodableValue("videoUrl"),
                                       cloud::EncodableValue("https://video.example/pulldown")}};
             s.push(new training::AddExerciseScreen(QStringLiteral("seeded"), data));
         }},

        // The other roles' homes
        {"gym_home", Account::GymOwner, [](Stage& s) { s.home(HomeScreen::GymDashboard); }},
        {"coach_home", Account::Coach, [](Stage& s) { s.home(HomeScreen::CoachDashboard); }},
        {"player_home", Account::Player, [](Stage& s) { s.home(HomeScreen::PlayerMain); }},
    };
    return table;
}

}  // namespace torvel::screens
