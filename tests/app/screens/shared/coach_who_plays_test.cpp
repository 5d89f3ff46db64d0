// A coach who is also another coach's player, on the embedded backend and on the gym network's server alike:
// the operator makes him a player as the README says (on the network `korvane-cloud server add-player`),
// his trainer saves his course, diet and supplement plans; the splash's look-ups send him to the player's
// home, where he sees them, ticks a day and asks for help, which reaches his trainer's device; a freeze of
// his player document signs him out while he is in it. On the network, a gym-mate coach cannot make a
// colleague (or the owner) a player of his: the colleague lands on his coach's home at every start.

#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include "app/routing/role_routing.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/player/player_active_workout_screen.h"
#include "app/screens/player/player_app_ui.h"
#include "app/screens/player/player_home_tab.h"
#include "app/screens/player/player_main_screen.h"
#include "app/screens/player/player_plan_page.h"
#include "app/screens/player/player_rules.h"
#include "app/screens/player/player_workout_tab.h"
#include "app/splash_screen.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "platform/cloud/store/document_store.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/toolkit/localization.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/document_fields.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

using platform::engine::EncodableList;
using testsupport::fields;
using torvel::player::Tab;

const QString kOwner = QStringLiteral("owner@gyma.test");
const QString kTrainer = QStringLiteral("trainer@gyma.test");
const QString kCoachWhoPlays = QStringLiteral("omar@gyma.test");
const QString kPlayer = QStringLiteral("player@gyma.test");
const std::string kEmbeddedOwnPlayer = "pOmar";
const QString kTrainerDevice = QStringLiteral("trainer-device-token");

enum class Backend { Embedded, Shared };

// The desktop's audio device, which has nothing to play here.
class SilentAudio : public platform::plugins::AudioOutput {
  public:
    bool available() override { return true; }
    void play(const QString&, Started started) override { started(true, QString()); }
    void stop() override {}
};

class CoachWhoPlaysTest : public AppFixture, public ::testing::WithParamInterface<Backend> {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        // The messaging service is the one thing faked: on one machine the program's own relay posts to it,
        // on the network `korvane-cloud relay` does.
        m_messaging.configure(settings, credentialPath());
        if (GetParam() != Backend::Shared)
            return;
        m_project = std::make_unique<testsupport::ScratchProject>();
        m_server = std::make_unique<testsupport::TorvelServerProcess>(*m_project, kSuperAdmin.toStdString(),
                                                                      kPassword.toStdString());
        m_server->configureDesktop(settings);
        // The trainer's machine reads the same settings from its own file.
        QString error;
        ASSERT_TRUE(settings.save(peerSettings(), &error)) << error.toStdString();
    }

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto* host = &m_messenger->hostSide();
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::AudioPlayerPlugin>(
            host, QStringLiteral(TORVEL_SOURCE_ASSETS), std::make_unique<SilentAudio>()));
        await(cloud::Storage::instance().initialize());
        if (GetParam() == Backend::Embedded)
            addAccount(kSuperAdmin);
        const auto people = testsupport::makeGymPeople(
            {kSuperAdmin, kPassword, QStringLiteral("gymA"), kOwner, kTrainer, kPlayer, kCoachWhoPlays});
        m_trainerUid = people.coachUid.toStdString();
        staffTheGym(people);
        torvel::SplashScreen::setWaitMillisecondsForTesting(50);
    }

    void TearDown() override {
        torvel::SplashScreen::setWaitMillisecondsForTesting(0);
        if (m_relay.state() != QProcess::NotRunning) {
            m_relay.terminate();
            if (!m_relay.waitForFinished(10000)) {
                m_relay.kill();
                m_relay.waitForFinished(5000);
            }
        }
        AppFixture::TearDown();
    }

    QString credentialPath() const { return m_dir.filePath(QStringLiteral("service-account.json")); }

    // The operator makes the coach who plays a player of the trainer, word for word as the README says.
    void operatorMakesHimAPlayer() {
        if (GetParam() == Backend::Embedded) {
            // `korvane-cloud documents set players/pOmar '{...}'` on the installation's one store.
            m_ownPlayer = kEmbeddedOwnPlayer;
            ASSERT_TRUE(
                m_backend->documents()
                    .commit({platform::cloud::Write::set("players/" + m_ownPlayer,
                                                         fields({{"name", "Omar"},
                                                                 {"email", kCoachWhoPlays.toStdString()},
                                                                 {"tenantId", "gymA"},
                                                                 {"coachId", m_trainerUid},
                                                                 {"joinedAt", QDateTime::currentDateTime()
                                                                                  .addDays(-1)
                                                                                  .toString(Qt::ISODateWithMs)
                                                                                  .toStdString()},
                                                                 {"isActive", true}}))})
                    .ok());
            return;
        }
        const QString superuser = QString::fromStdString(testsupport::pgConninfo(m_project->superuser()));
        const QString database = QString::fromStdString(m_project->database());
        const auto run = [&](const QStringList& arguments) {
            QProcess tool;
            tool.start(QStringLiteral(KORVANE_CLOUD_PATH), arguments);
            EXPECT_TRUE(tool.waitForFinished(60000));
            return std::pair{tool.exitCode(),
                             QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
        };
        const QStringList command = {QStringLiteral("server"),      QStringLiteral("add-player"),
                                     QStringLiteral("--superuser"), superuser,
                                     QStringLiteral("--database"),  database,
                                     QStringLiteral("--email"),     kCoachWhoPlays,
                                     QStringLiteral("--coach"),     kTrainer};
        const auto [made, said] = run(command);
        ASSERT_EQ(made, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("is now a player of ") + kTrainer)) << said.toStdString();
        // Run again, it changes nothing and says so.
        const auto [again, saidAgain] = run(command);
        EXPECT_EQ(again, 0) << saidAgain.toStdString();
        EXPECT_TRUE(saidAgain.contains(QStringLiteral("nothing changed"))) << saidAgain.toStdString();
        auto admin = platform::cloud::PgConnection::connect(m_project->superuser());
        auto found = admin->exec("SELECT id FROM docs WHERE parent = 'players' AND f_email = $1",
                                 {kCoachWhoPlays.toStdString()});
        ASSERT_EQ(found.rows(), 1);
        m_ownPlayer = std::string(found.text(0, 0));
    }

    // The trainer's program registers his device: its token in his staff record.
    void trainerRegistersHisDevice() {
        await(cloud::Auth::instance().signIn(kTrainer, kPassword));
        await(cloud::Store::instance()
                  .collection("users")
                  .doc(m_trainerUid)
                  .update({{cloud::EncodableValue("fcm_token"), kTrainerDevice.toStdString()}}));
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto record = await(
                cloud::Store::instance().collection("users").doc(m_trainerUid).get(cloud::Source::Server));
            return record.exists && record.get("fcm_token").is<std::string>();
        }));
        await(cloud::Auth::instance().signOut());
    }

    // On the network the relay is an operator's process beside the server, logging in with a role of its
    // own; it runs until the test ends.
    void operatorStartsTheRelay() {
        if (GetParam() != Backend::Shared)
            return;
        const std::string login = m_project->database() + "_relay_login";
        auto admin = platform::cloud::PgConnection::connect(m_project->superuser());
        admin->exec("CREATE ROLE " + admin->quoteIdentifier(login) +
                    " LOGIN PASSWORD 'relay-pass-1' IN ROLE " +
                    admin->quoteIdentifier(platform::cloud::projectRole(m_project->database(), "relay")));
        m_relay.start(QStringLiteral(KORVANE_CLOUD_PATH),
                      {QStringLiteral("relay"), QStringLiteral("--server"),
                       QString::fromStdString(testsupport::pgConninfo(m_project->as(login, "relay-pass-1"))),
                       QStringLiteral("--credential"), credentialPath(),
                       QStringLiteral("--messaging-address"), QString::fromStdString(m_messaging.origin()),
                       QStringLiteral("--project-id"), QStringLiteral("fake-project")});
        ASSERT_TRUE(m_relay.waitForStarted(10000));
    }

    // The help requests the messaging service was asked to push to the trainer's device.
    int pushesToTheTrainer() {
        int pushes = 0;
        for (const auto& body : m_messaging.bodies()) {
            const auto& message = body.value("message", nlohmann::json::object());
            if (message.value("token", std::string()) == kTrainerDevice.toStdString() &&
                message.value("data", nlohmann::json::object()).value("type", std::string()) ==
                    "help_request")
                ++pushes;
        }
        return pushes;
    }

    // The administrator brands the gym; the owner files both coaches' staff records, as his coach form does.
    void staffTheGym(const testsupport::GymPeople& people) {
        await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
        setDocument("tenants/gymA",
                    fields({{"email", kOwner.toStdString()}, {"isActive", true}, {"brandName", "Iron"}}));
        await(cloud::Auth::instance().signOut());
        await(cloud::Auth::instance().signIn(kOwner, kPassword));
        for (const auto& [uid, email] :
             {std::pair{people.coachUid, kTrainer}, std::pair{people.secondCoachUid, kCoachWhoPlays}}) {
            setDocument("users/" + uid.toStdString(), fields({{"name", "Coach"},
                                                              {"email", email.toStdString()},
                                                              {"role", "coach"},
                                                              {"tenantId", "gymA"},
                                                              {"branch", "Main"},
                                                              {"isActive", true},
                                                              {"canManageWorkouts", true},
                                                              {"canManageDiets", true},
                                                              {"canManageSupplements", true}}));
        }
        await(cloud::Auth::instance().signOut());
    }

    // For the coach who plays, a course of one day, a diet plan and a supplement plan, each counted on the
    // gym's quota in the batch that saves it, as his screens save them.
    void trainerSavesHisPlayersPlans() {
        await(cloud::Auth::instance().signIn(kTrainer, kPassword));
        const std::string started =
            QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODateWithMs).toStdString();
        const auto plan = [&](const char* collection, cloud::EncodableMap extra) {
            extra[cloud::EncodableValue("playerId")] = m_ownPlayer;
            extra[cloud::EncodableValue("coachId")] = m_trainerUid;
            extra[cloud::EncodableValue("tenantId")] = std::string("gymA");
            extra[cloud::EncodableValue("startDate")] = started;
            return extra;
        };
        const auto counted = [&](const char* used, auto&& addPlan) {
            auto& store = cloud::Store::instance();
            cloud::WriteBatch batch = store.batch();
            addPlan(batch);
            batch.update(store.collection("tenants").doc("gymA"),
                         {{cloud::EncodableValue(used), cloud::FieldValue::increment(std::int64_t{1})}});
            await(batch.commit());
        };
        auto& store = cloud::Store::instance();
        counted("usedWorkouts", [&](cloud::WriteBatch& batch) {
            batch.set(store.doc("programs/prOmar"),
                      plan("programs", fields({{"title", "Strength"},
                                               {"duration", std::int64_t{30}},
                                               {"trainingDays", std::int64_t{1}},
                                               {"restDays", std::int64_t{0}}})));
            batch.set(store.doc("programs/prOmar/daily_workouts/day1"),
                      fields({{"dayIndex", std::int64_t{1}},
                              {"title", "Legs"},
                              {"exercises",
                               EncodableList{fields({{"exerciseName", "Squat"}, {"exerciseId", "sq"}})}}}));
        });
        counted("usedDiets", [&](cloud::WriteBatch& batch) {
            batch.set(store.doc("diets/dietOmar"),
                      plan("diets", fields({{"duration", std::int64_t{30}},
                                            {"meals", EncodableList{std::string("Eggs")}},
                                            {"notes", "Water"},
                                            {"updatedAt", started}})));
        });
        counted("usedSupplements", [&](cloud::WriteBatch& batch) {
            batch.set(
                store.doc("supplements/suppOmar"),
                plan("supplements",
                     fields({{"updatedAt", started},
                             {"items", EncodableList{fields({{"name", "Creatine"}, {"dose", "5 g"}})}}})));
        });
        await(cloud::Auth::instance().signOut());
    }

    // The trainer, at his own machine, freezes the coach who plays.
    void trainerFreezesHim() {
        if (GetParam() == Backend::Embedded) {
            // One installation: the trainer's copy of the program writes to the same database.
            ASSERT_TRUE(m_backend->documents()
                            .commit({platform::cloud::Write::update("players/" + m_ownPlayer,
                                                                    fields({{"isActive", false}}))})
                            .ok());
            return;
        }
        QProcess trainer;
        trainer.start(QStringLiteral(SHARED_PEER_PATH),
                      {peerSettings(), m_dir.filePath(QStringLiteral("trainer")), kTrainer, kPassword,
                       QStringLiteral("freeze-player"), QString::fromStdString(m_ownPlayer)});
        ASSERT_TRUE(trainer.waitForStarted(10000));
        if (!testsupport::waitFor([&] { return trainer.state() == QProcess::NotRunning; })) {
            trainer.kill();
            trainer.waitForFinished(5000);
            FAIL() << "the trainer's machine did not finish";
        }
        ASSERT_EQ(trainer.exitCode(), 0) << trainer.readAllStandardError().toStdString();
    }

    // Whether the backend (the server itself, on the network) holds what `query` asks for.
    bool backendHolds(const cloud::Query& query) {
        try {
            return !await(query.get(cloud::Source::Server)).empty();
        } catch (const cloud::CloudError&) {
            return false;
        }
    }

    QString peerSettings() const { return m_dir.filePath(QStringLiteral("trainer-settings.json")); }

    std::unique_ptr<testsupport::ScratchProject> m_project;
    std::unique_ptr<testsupport::TorvelServerProcess> m_server;
    std::string m_trainerUid;
    std::string m_ownPlayer;
    FakeMessaging m_messaging;
    QProcess m_relay;
};

TEST_P(CoachWhoPlaysTest, SeesHisPlansTicksAsksForHelpAndAFreezeSignsHimOut) {
    operatorMakesHimAPlayer();
    if (HasFatalFailure())
        return;
    trainerRegistersHisDevice();
    trainerSavesHisPlayersPlans();
    operatorStartsTheRelay();
    if (HasFatalFailure())
        return;
    const cloud::User coach = await(cloud::Auth::instance().signIn(kCoachWhoPlays, kPassword));

    // The splash's look-ups, in its order, send him to the player's home; the sign-in's, to his coach's.
    torvel::RoleFacts facts;
    facts.signedInEmail = kCoachWhoPlays;
    facts.typedEmail = kCoachWhoPlays;
    facts.superAdminEmail = kSuperAdmin;
    const torvel::RoleDecision signIn =
        await(torvel::runRoleDecision(facts, coach, [](const torvel::RoleFacts& known) {
            return torvel::decideLoginRoute(known, QStringLiteral("deleted"));
        }));
    EXPECT_EQ(signIn.home, torvel::HomeScreen::CoachDashboard) << signIn.log.toStdString();
    EXPECT_FALSE(signIn.deleteAccount);
    const torvel::RoleDecision decision =
        await(torvel::runRoleDecision(facts, coach, torvel::decideSplashRoute));
    ASSERT_EQ(decision.home, torvel::HomeScreen::PlayerMain) << decision.log.toStdString();
    ASSERT_FALSE(decision.signOut);

    auto* screen = new torvel::PlayerMainScreen();
    m_navigator->push(screen);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->page() == torvel::PlayerMainScreen::Page::Shell; }));
    auto* home = screen->findChild<torvel::PlayerHomeTab*>();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(testsupport::waitFor([&] { return home->hasCourse(); })) << "his course on the home tab";
    auto* workout = qobject_cast<torvel::PlayerWorkoutTab*>(screen->shell()->tabWidget(Tab::Workout));
    ASSERT_NE(workout, nullptr);
    EXPECT_TRUE(testsupport::waitFor([&] { return workout->dayCount() == 1; })) << "his day";
    for (const auto& [tab, plan] : {std::pair{Tab::Diet, QStringLiteral("dietOmar")},
                                    std::pair{Tab::Supplements, QStringLiteral("suppOmar")}}) {
        auto* page = qobject_cast<torvel::PlayerPlanPage*>(screen->shell()->tabWidget(tab));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(testsupport::waitFor([&] { return page->shownPlanId() == plan; })) << plan.toStdString();
    }

    // He opens his day, ticks its exercise and asks his trainer for help.
    screen->shell()->selectTab(1);
    QWidget* card = nullptr;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (card = workout->findChild<QWidget*>("workoutDayCard")) != nullptr; }));
    QTest::mouseClick(card, Qt::LeftButton);
    m_navigator->finishTransitions();
    auto* day = qobject_cast<torvel::PlayerActiveWorkoutScreen*>(m_navigator->currentScreen());
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !day->findChildren<QFrame*>("exerciseGroupCard").isEmpty(); }));
    day->toggleGroup(0);
    ASSERT_TRUE(testsupport::waitFor([&] {
        auto cards = day->findChildren<QFrame*>("exerciseGroupCard");
        return !cards.isEmpty() && cards.front()->property("done").toBool();
    }));
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QPushButton*>("helpButton") != nullptr; }));
    // The request is pushed to his trainer's device, and he is told it was sent.
    await(day->requestHelp(QStringLiteral("Squat")));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("help_request_sent")));
    EXPECT_TRUE(testsupport::waitFor([&] { return pushesToTheTrainer() == 1; }))
        << m_messaging.bodies().size() << " pushes";

    // Both reached the backend, not only his own copy.
    auto& store = cloud::Store::instance();
    EXPECT_TRUE(testsupport::waitFor([&] {
        return backendHolds(store.collection("help_requests")
                                .where("playerId", cloud::Op::Equal, m_ownPlayer)
                                .where("coachId", cloud::Op::Equal, m_trainerUid));
    })) << "his call for help";
    EXPECT_TRUE(testsupport::waitFor([&] {
        const auto days =
            await(store.doc("programs/prOmar").collection("daily_workouts").get(cloud::Source::Server));
        return !days.empty() && days.documents.front().get("completionTimes").is<cloud::EncodableMap>() &&
               !days.documents.front().get("completionTimes").as<cloud::EncodableMap>().empty();
    })) << "his tick";

    // His trainer freezes him: he is signed out while in the day's screen, and only the sign-in is left.
    trainerFreezesHim();
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>()) << "the freeze did not reach him";
    EXPECT_EQ(m_navigator->routeCount(), 1);
    EXPECT_FALSE(signedIn());
}

// A gym-mate coach files a player of his own under a colleague's address, or the owner's: the network
// refuses it, and the colleague, signed in with a remembered session, lands on his coach's home at every
// start of the program. (One machine's store has no rights of who writes what: there is nothing to refuse.)
TEST_P(CoachWhoPlaysTest, AGymMatesPlantNeverDecidesWhereAColleagueLands) {
    if (GetParam() == Backend::Embedded)
        GTEST_SKIP() << "the embedded store holds no rights of who writes what";
    await(cloud::Auth::instance().signIn(kTrainer, kPassword));
    auto& store = cloud::Store::instance();
    for (const QString& victim : {kCoachWhoPlays, kOwner}) {
        SCOPED_TRACE(victim.toStdString());
        const std::string path = "players/0000" + victim.section(QLatin1Char('@'), 0, 0).toStdString();
        bool refused = false;
        try {
            await(store.doc(path).set(fields({{"name", "Plant"},
                                              {"email", victim.toStdString()},
                                              {"tenantId", "gymA"},
                                              {"coachId", m_trainerUid},
                                              {"isActive", false}})));
        } catch (const cloud::CloudError& error) {
            refused = error.code() == "permission-denied";
        }
        if (!refused) {
            // His program keeps it at first, then tells him the server refused it.
            refused = testsupport::waitFor([&] {
                for (const auto& save : await(store.refusedSaves())) {
                    if (save.code == "permission-denied" && !save.writes.empty() &&
                        save.writes.front().path == path)
                        return true;
                }
                return false;
            });
        }
        EXPECT_TRUE(refused) << "the plant was not refused";
        auto admin = platform::cloud::PgConnection::connect(m_project->superuser());
        EXPECT_EQ(admin->exec("SELECT 1 FROM docs WHERE path = $1", {path}).rows(), 0) << "stored";
    }
    await(cloud::Auth::instance().signOut());

    // The colleague signs in once and stays signed in; each start of the program runs the splash.
    await(cloud::Auth::instance().signIn(kCoachWhoPlays, kPassword));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        m_navigator->pushAndRemoveAll(new torvel::SplashScreen());
        ASSERT_TRUE(testsupport::waitFor([&] {
            QWidget* screen = m_navigator->currentScreen();
            return screen != nullptr && screen->objectName() == QLatin1String("coachDashboardScreen");
        })) << (m_navigator->currentScreen() ? m_navigator->currentScreen()->objectName().toStdString()
                                             : "none");
        m_navigator->finishTransitions();
        EXPECT_EQ(m_navigator->routeCount(), 1);
        EXPECT_TRUE(signedIn());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CoachWhoPlaysTest, ::testing::Values(Backend::Embedded, Backend::Shared),
                         [](const auto& info) {
                             return std::string(info.param == Backend::Embedded ? "Embedded" : "Shared");
                         });

}  // namespace
