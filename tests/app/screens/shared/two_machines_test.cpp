// Two copies of the program, each with its own data folder, on one gym network's server: this process
// shows a user's real screens, a second process (shared_peer) is the other user's copy. What one writes
// reaches the other's open screen (or live query) live.

#include <QDateTime>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/player/player_home_tab.h"
#include "app/screens/player/player_main_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

const QString kSuper = QStringLiteral("super@torvel.test");
const QString kOwner = QStringLiteral("owner@torvel.test");
const QString kCoach = QStringLiteral("coach@torvel.test");
const QString kPlayer = QStringLiteral("player@torvel.test");

// The desktop's audio device: it records each sound it is asked to play and starts it at once.
class RecordingAudio : public platform::plugins::AudioOutput {
  public:
    explicit RecordingAudio(QStringList* played) : m_played(played) {}
    bool available() override { return true; }
    void play(const QString& file, Started started) override {
        m_played->append(file);
        started(true, QString());
    }
    void stop() override {}

  private:
    QStringList* m_played;
};

class TwoMachinesTest : public AppFixture {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        m_server.configureDesktop(settings);
        // The other machine reads the same settings from its own file.
        QString error;
        ASSERT_TRUE(settings.save(peerSettings(), &error)) << error.toStdString();
    }

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_backend->isShared());
        auto* host = &m_messenger->hostSide();
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::AudioPlayerPlugin>(
            host, QStringLiteral(TORVEL_SOURCE_ASSETS), std::make_unique<RecordingAudio>(&m_sounds)));
        await(cloud::Storage::instance().initialize());
        makeAccounts();
    }

    // The network's accounts as its people make them, each signed in on this machine in turn: the super
    // administrator (made by the server's set-up) makes the owner and his gym, the owner his coach, the
    // coach his player.
    void makeAccounts() {
        const auto people =
            testsupport::makeGymPeople({kSuper, kPassword, QStringLiteral("gymA"), kOwner, kCoach, kPlayer});
        m_coachUid = people.coachUid;
        m_playerUid = people.playerUid;
    }

    // The coach signed in here, with his gym's documents (the administrator's and the owner's to write,
    // which the server holds them to) and his player's.
    void coachHere() {
        await(cloud::Auth::instance().signIn(kSuper, kPassword));
        setDocument("users/" + m_coachUid.toStdString(), {{"tenantId", "gymA"},
                                                          {"role", "coach"},
                                                          {"name", "Karim"},
                                                          {"email", kCoach.toStdString()},
                                                          {"isActive", true}});
        setDocument("tenants/gymA", {{"brandName", "Iron"},
                                     {"primaryColor", "0xff4caf50"},
                                     {"usedWorkouts", 0},
                                     {"maxWorkouts", 10}});
        setDocument(
            "users/" + m_playerUid.toStdString(),
            {{"tenantId", "gymA"}, {"role", "player"}, {"email", kPlayer.toStdString()}, {"isActive", true}});
        ASSERT_NO_FATAL_FAILURE(signOutOnceSaved());
        await(cloud::Auth::instance().signIn(kCoach, kPassword));
        setDocument("players/p1", {{"tenantId", "gymA"},
                                   {"coachId", m_coachUid.toStdString()},
                                   {"name", "Sara"},
                                   {"email", kPlayer.toStdString()},
                                   {"isActive", true}});
    }

    // The other machine, signed in as `email`, started with `task`.
    void startPeer(QProcess& process, const QString& email, const QStringList& task) {
        process.start(
            QStringLiteral(SHARED_PEER_PATH),
            QStringList{peerSettings(), m_dir.filePath(QStringLiteral("peer")), email, kPassword} + task);
        EXPECT_TRUE(process.waitForStarted(10000));
    }

    // Waits for the other machine to finish; answers its exit code.
    int finished(QProcess& process) {
        // This process's event loop keeps turning, so its screens hear the write as it lands.
        if (!testsupport::waitFor([&] { return process.state() == QProcess::NotRunning; })) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the other machine did not finish";
            return -1;
        }
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.exitCode();
    }

    // The other machine, signed in as `email`, writes once; answers its exit code.
    int peer(const QString& email, const QStringList& write) {
        QProcess process;
        startPeer(process, email, write);
        return finished(process);
    }

    QString peerSettings() const { return m_dir.filePath(QStringLiteral("peer-settings.json")); }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kSuper.toStdString(), kPassword.toStdString()};
    QString m_coachUid;
    QString m_playerUid;
    QStringList m_sounds;
};

TEST_F(TwoMachinesTest, ThePlayersHelpRequestAlertsTheCoachsOpenDashboard) {
    coachHere();
    auto* dashboard = new torvel::CoachDashboardScreen();
    m_navigator->push(dashboard);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return dashboard->page() == torvel::CoachDashboardScreen::Page::Shell; }));
    ASSERT_EQ(dashboard->pendingRequests(), 0);

    ASSERT_EQ(peer(kPlayer, {QStringLiteral("request"), m_coachUid, QStringLiteral("p1"),
                             QStringLiteral("Sara"), QStringLiteral("Squat")}),
              0);
    ASSERT_TRUE(testsupport::waitFor([&] { return dashboard->pendingRequests() == 1; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return m_sounds.size() == 1; })) << "the request did not sound";
    ASSERT_TRUE(testsupport::waitFor([&] { return messageText().contains(QStringLiteral("Sara")); }));
    EXPECT_TRUE(messageText().contains(QStringLiteral("Squat")));
}

TEST_F(TwoMachinesTest, TheCoachsNewProgramShowsOnThePlayersOpenHome) {
    coachHere();
    ASSERT_NO_FATAL_FAILURE(signOutOnceSaved());
    await(cloud::Auth::instance().signIn(kPlayer, kPassword));
    auto* screen = new torvel::PlayerMainScreen();
    m_navigator->push(screen);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->page() == torvel::PlayerMainScreen::Page::Shell; }));
    auto* home = screen->findChild<torvel::PlayerHomeTab*>();
    ASSERT_NE(home, nullptr);
    QTest::qWait(300);
    ASSERT_FALSE(home->hasCourse());

    ASSERT_EQ(peer(kCoach,
                   {QStringLiteral("program"), QStringLiteral("p1"), m_coachUid, QStringLiteral("Strength")}),
              0);
    ASSERT_TRUE(testsupport::waitFor([&] { return home->hasCourse(); }));
}

TEST_F(TwoMachinesTest, TheProgramTheCoachSavesInTheBuilderReachesThePlayersMachineLive) {
    coachHere();
    // An exercise of the coach's own library, with his gym as his exercise form writes it.
    setDocument("exercises/bench", {{"name", "Bench"},
                                    {"tenantId", "gymA"},
                                    {"coachId", m_coachUid.toStdString()},
                                    {"targetMuscle", "chest"},
                                    {"videoUrl", ""}});
    // The player's machine follows his programs, as his home does.
    QProcess player;
    startPeer(player, kPlayer, {QStringLiteral("await-program"), QStringLiteral("p1")});
    QByteArray said;
    ASSERT_TRUE(testsupport::waitFor([&] {
        said += player.readAllStandardOutput();
        return said.contains("listening") || player.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(said.contains("listening")) << player.readAllStandardError().toStdString();

    // The coach builds a one-day program for his player and saves it through the preview.
    m_navigator->push(new QWidget);  // the player's profile under the builder
    auto* builder = new torvel::training::CreateWorkoutScreen(QStringLiteral("p1"));
    m_navigator->push(builder);
    ASSERT_TRUE(testsupport::waitFor([&] { return !builder->isCheckingQuota() && !builder->isLoading(); }));
    builder->findChild<QLineEdit*>("trainingDaysField")->setText("1");
    QTest::keyClicks(builder->findChild<QLineEdit*>("dayTitleField"), "Push");
    QTest::mouseClick(builder->findChild<QPushButton*>("addExercisesButton"), Qt::LeftButton);
    torvel::training::SelectExerciseSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        sheet = m_navigator->window()->findChild<torvel::training::SelectExerciseSheet*>();
        return sheet != nullptr && sheet->shownIds().size() == 1;
    }));
    sheet->tapRow(QStringLiteral("bench"));
    sheet->findChild<QPushButton*>("addSelectedButton")->click();
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto* day = builder->days().find(builder->currentDay());
        return day != nullptr && day->size() == 1;
    }));
    QTest::mouseClick(builder->findChild<QPushButton*>("previewProgramButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<torvel::training::ProgramPreviewScreen>());
    auto* preview = qobject_cast<torvel::training::ProgramPreviewScreen*>(m_navigator->currentScreen());
    QTest::mouseClick(preview->findChild<QPushButton*>("confirmSaveButton"), Qt::LeftButton);

    EXPECT_EQ(finished(player), 0) << "the player's machine never heard of the program";
}

TEST_F(TwoMachinesTest, DocumentsWaitForASignIn) {
    auto error = m_backend->documents().getDocument("tenants/gymA");
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().code, "unauthenticated");
    coachHere();
    EXPECT_TRUE(m_backend->documents().getDocument("tenants/gymA"));
}

}  // namespace
