/*
 * Exercises the player's workout tab and active workout day end to end on the fixture's app and
 * document store. The fixture seeds a program with one four-entry day, opens that day by tapping
 * the workout tab's card, and reads stored help requests back; its messaging settings point at a
 * fake service whose answer each test chooses. The tests cover ticks and their five-hour life,
 * help requests and their pushes, the no-video message, screens closed while a request is still
 * running, the empty state, the tilting day card and icon use. Asynchronous loads are awaited with
 * waitFor before asserting, and a manual clock fixes the time where a result depends on it.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "app/screens/player/player_active_workout_screen.h"
#include "app/screens/player/player_workout_tab.h"
#include "app/screens/player/sports_card_3d.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/message_bar.h"
#include "tests/app/screens/picture_characters.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using torvel::PlayerActiveWorkoutScreen;
using torvel::PlayerWorkoutTab;
using torvel::player::Tab;

namespace {

class PlayerWorkoutTest : public PlayerFixture {
  protected:
    // Points messaging at the fake service through a service-account file in a temporary
    // directory; setup fails if that directory could not be created.
    void configureSettings(platform::InstallationSettings& settings) override {
        ASSERT_TRUE(m_credentialDir.isValid());
        m_messaging.configure(settings, m_credentialDir.filePath(QStringLiteral("service-account.json")));
    }

    // A program of the player with one day of four entries: a group of two, then two single ones.
    std::string seedProgram() {
        auto program = await(cloud::Store::instance()
                                 .collection("programs")
                                 .add(map({{"playerId", m_playerId},
                                           {"title", std::string("Strength")},
                                           {"startDate", std::string("2026-03-01T00:00:00.000")}})));
        // Squat and Lunge share group id 7 and form one group, while Press and Row stand alone,
        // giving three group cards. The tests expect one group type chip and a single entry chip,
        // for Row's drop_set.
        EncodableList entries{
            map({{"exerciseName", std::string("Squat")},
                 {"exerciseId", std::string("sq")},
                 {"superSetId", std::int64_t(7)},
                 {"type", std::string("Super Set")},
                 {"repsPerSet", EncodableList{std::string("10"), std::string("8")}}}),
            map({{"exerciseName", std::string("Lunge")},
                 {"exerciseId", std::string("lu")},
                 {"superSetId", std::int64_t(7)}}),
            map({{"exerciseName", std::string("Press")}, {"exerciseId", std::string("pr")}}),
            map({{"exerciseName", std::string("Row")},
                 {"exerciseId", std::string("ro")},
                 {"type", std::string("drop_set")}})};
        await(program.collection("daily_workouts")
                  .add(map({{"dayIndex", std::int64_t(1)},
                            {"title", std::string("Legs")},
                            {"exercises", entries}})));
        // Returned so a test can reach the program's daily_workouts.
        return program.id();
    }

    // Selects position 1, where the workout tab sits in this setup, waits for the day card and
    // taps it. Returns the pushed screen, or nullptr when no card appears or the current screen is
    // not an active workout.
    PlayerActiveWorkoutScreen* openDay(torvel::PlayerMainScreen* screen) {
        auto* tab = qobject_cast<PlayerWorkoutTab*>(screen->shell()->tabWidget(Tab::Workout));
        screen->shell()->selectTab(1);
        QWidget* card = nullptr;
        if (!testsupport::waitFor(
                [&] { return (card = tab->findChild<QWidget*>("workoutDayCard")) != nullptr; }))
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        m_navigator->finishTransitions();
        return qobject_cast<PlayerActiveWorkoutScreen*>(m_navigator->currentScreen());
    }

    // Reads every stored help request, whoever wrote it.
    std::vector<cloud::DocumentSnapshot> helpRequests() {
        return await(cloud::Store::instance().collection("help_requests").get()).documents;
    }

    QTemporaryDir m_credentialDir;
    FakeMessaging m_messaging;
};

// Toggling group 0 ticks its two entries, two of four in total, so the tab's card shows 50
// percent. After the clock moves on 300 minutes the group no longer shows as done; a new toggle
// ticks it again and a second toggle unticks it.
TEST_F(PlayerWorkoutTest, TicksMarkTheGroupDoneForFiveHoursAndUntickRemovesThem) {
    // Started at the real time so ticks are stamped on a clock the test can then advance.
    platform::toolkit::ManualClock clock(QDateTime::currentDateTime());
    auto* screen = openPlayerApp();
    seedProgram();
    auto* day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return day->findChildren<QFrame*>("exerciseGroupCard").size() == 3; }));
    EXPECT_EQ(day->findChildren<QLabel*>("groupTypeChip").size(), 1);
    EXPECT_EQ(day->findChildren<QLabel*>("exerciseTypeChip").size(), 1);  // drop_set only

    day->toggleGroup(0);
    auto firstDone = [&] {
        auto cards = day->findChildren<QFrame*>("exerciseGroupCard");
        return !cards.isEmpty() && cards.front()->property("done").toBool();
    };
    ASSERT_TRUE(testsupport::waitFor(firstDone));
    auto workoutTab = qobject_cast<PlayerWorkoutTab*>(screen->shell()->tabWidget(Tab::Workout));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return workoutTab->cards().size() == 1 &&
               int(workoutTab->cards().front()->content().progress * 100) == 50;
    }));

    // Five hours later the tick no longer counts, and a tap ticks the group anew.
    clock.advance(300LL * 60 * 1000);
    day->toggleGroup(1);  // something changes, so the page is drawn again at the new time
    ASSERT_TRUE(testsupport::waitFor([&] { return !firstDone(); }));
    day->toggleGroup(0);
    ASSERT_TRUE(testsupport::waitFor(firstDone));
    day->toggleGroup(0);
    ASSERT_TRUE(testsupport::waitFor([&] { return !firstDone(); }));
}

struct HelpCase {
    const char* name;
    bool coachToken;
    // HTTP status the fake service answers for the coach's device.
    int pushStatus;
    bool serviceAway;  // the messaging service cannot be reached
    // Number of push bodies expected to reach the fake service.
    std::size_t sentPushes;
    const char* shownKey;  // the message the player is left with
};

class HelpRequest : public PlayerWorkoutTest, public ::testing::WithParamInterface<HelpCase> {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        PlayerWorkoutTest::configureSettings(settings);
        // Nothing listens on port 1: the access token is granted, the send finds nobody.
        if (GetParam().serviceAway)
            settings.setValue("messaging.baseAddress", QStringLiteral("http://127.0.0.1:1"));
    }
};

// In every case the request is stored as pending with the coach, the player and the player's name.
// The player is told it was sent only when the service answers 200. A 401, an unreachable service
// or a coach without a device token leave the loading message, and the last two send no push at
// all.
TEST_P(HelpRequest, StoresTheRequestAndSaysSentOnlyOnceThePushWasAccepted) {
    // The messages stay on the test clock, so the one the player is left with is still shown at the end.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
    setDocument("users/coach1", GetParam().coachToken ? map({{"name", std::string("Sam")},
                                                             {"fcm_token", std::string("coach-device")}})
                                                      : map({{"name", std::string("Sam")}}));
    // Sets the status the fake service returns for pushes to the coach's device; it goes unused
    // when the coach has no token.
    m_messaging.answer("coach-device", GetParam().pushStatus);
    // The player's own document names the coach and supplies the name copied into the request.
    auto* screen = openPlayerApp({}, map({{"coachId", std::string("coach1")}, {"name", std::string("Ali")}}));
    seedProgram();
    PlayerActiveWorkoutScreen* day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QPushButton*>("helpButton") != nullptr; }));
    // Calls requestHelp and awaits it instead of clicking, so the stored request and the push are
    // complete before they are checked.
    await(day->requestHelp(QStringLiteral("Squat")));
    const auto requests = helpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().get("coachId").as<std::string>(), "coach1");
    EXPECT_EQ(requests.front().get("playerId").as<std::string>(), m_playerId);
    EXPECT_EQ(requests.front().get("playerName").as<std::string>(), "Ali");
    EXPECT_EQ(requests.front().get("status").as<std::string>(), "pending");
    const auto bodies = m_messaging.bodies();
    ASSERT_EQ(bodies.size(), GetParam().sentPushes);
    if (!bodies.empty()) {
        EXPECT_EQ(bodies.front()["message"]["token"], "coach-device");
        EXPECT_EQ(bodies.front()["message"]["data"]["type"], "help_request");
        EXPECT_EQ(bodies.front()["message"]["data"]["exercise"], "Squat");
    }
    EXPECT_EQ(latestMessage(), platform::toolkit::tr(QString::fromLatin1(GetParam().shownKey)));
}

INSTANTIATE_TEST_SUITE_P(
    Coaches, HelpRequest,
    ::testing::Values(HelpCase{"Accepted", true, 200, false, 1, "help_request_sent"},
                      HelpCase{"Refused", true, 401, false, 1, "help_request_loading"},
                      HelpCase{"ServiceAway", true, 200, true, 0, "help_request_loading"},
                      HelpCase{"CoachWithoutDevice", false, 200, false, 0, "help_request_loading"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tapping the video button for an exercise without a video shows an error message with a refresh
// action. The message does not expire as the clock moves; refreshing redraws the day's three group
// cards and clears the message.
TEST_F(PlayerWorkoutTest, NoVideoMessageCarriesRefreshAndStaysUntilDismissed) {
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
    auto* screen = openPlayerApp();
    seedProgram();
    PlayerActiveWorkoutScreen* day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QPushButton*>("videoButton") != nullptr; }));
    QTest::mouseClick(day->findChild<QPushButton*>("videoButton"), Qt::LeftButton);
    const QString expected = platform::toolkit::tr(QStringLiteral("no_video_found"));
    ASSERT_TRUE(testsupport::waitFor([&] { return messageText() == expected; }))
        << messageText().toStdString();
    auto* bar = platform::toolkit::MessageBar::of(day);
    auto* action = bar->findChild<QPushButton*>("messageBarAction");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), platform::toolkit::tr(QStringLiteral("btn_refresh")));
    EXPECT_EQ(bar->kind(), platform::toolkit::MessageKind::Error);
    // Time passes: the message stays.
    clock.advance(60 * 1000);
    // Real time passes as well, so any timer behind the message gets a chance to fire.
    QTest::qWait(300);
    EXPECT_EQ(messageText(), expected);
    // Its refresh draws the page again and takes the message away.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitFor([&] { return messageText().isEmpty(); }));
    EXPECT_EQ(day->findChildren<QFrame*>("exerciseGroupCard").size(), 3);
}

// Leaving the app while the video lookup is running destroys the day screen; the late answer must
// then push no screen, add no route and show no message.
TEST_F(PlayerWorkoutTest, ClosedDuringAVideoLookupItShowsAndOpensNothing) {
    auto* screen = openPlayerApp();
    seedProgram();
    // Goes null when the screen is deleted, so the test can tell the screen is gone after leaving.
    QPointer<PlayerActiveWorkoutScreen> day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QPushButton*>("videoButton") != nullptr; }));
    QTest::mouseClick(day->findChild<QPushButton*>("videoButton"), Qt::LeftButton);
    leavePlayerApp();
    ASSERT_TRUE(day.isNull());
    QWidget* after = m_navigator->currentScreen();
    // Allows time for the lookup to finish after the screen is gone.
    QTest::qWait(400);
    EXPECT_EQ(m_navigator->currentScreen(), after);
    EXPECT_EQ(m_navigator->routeCount(), 1);
    EXPECT_TRUE(messageText().isEmpty()) << messageText().toStdString();
}

// Unlike the video lookup, a help request started before leaving still completes, with one push
// and one stored request, but its sent message is not shown.
TEST_F(PlayerWorkoutTest, ClosedDuringAHelpRequestTheRequestIsStillSentQuietly) {
    setDocument("users/coach1",
                map({{"name", std::string("Sam")}, {"fcm_token", std::string("coach-device")}}));
    m_messaging.answer("coach-device", 200);
    auto* screen = openPlayerApp({}, map({{"coachId", std::string("coach1")}, {"name", std::string("Ali")}}));
    seedProgram();
    QPointer<PlayerActiveWorkoutScreen> day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QPushButton*>("helpButton") != nullptr; }));
    QTest::mouseClick(day->findChild<QPushButton*>("helpButton"), Qt::LeftButton);
    leavePlayerApp();
    ASSERT_TRUE(day.isNull());
    ASSERT_TRUE(testsupport::waitFor([&] { return m_messaging.bodies().size() == 1; }));
    EXPECT_EQ(helpRequests().size(), 1u);
    QTest::qWait(200);
    EXPECT_NE(messageText(), platform::toolkit::tr(QStringLiteral("help_request_sent")));
}

// With isAcceptingHelpRequests false, the help button stays absent even after the day has fully
// loaded.
TEST_F(PlayerWorkoutTest, CoachWhoTakesNoRequestsShowsNoHelpButton) {
    setDocument("users/coach1", map({{"isAcceptingHelpRequests", false}}));
    auto* screen = openPlayerApp({}, map({{"coachId", std::string("coach1")}}));
    seedProgram();
    auto* day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return day->findChildren<QFrame*>("exerciseGroupCard").size() == 3; }));
    // An extra wait so a late load that added the button would be caught by the check.
    QTest::qWait(200);
    EXPECT_FALSE(day->acceptsHelp());
    EXPECT_EQ(day->findChild<QPushButton*>("helpButton"), nullptr);
}

// With no program, the tab shows its state widget and its program id stays empty.
TEST_F(PlayerWorkoutTest, PlayerWithoutProgramSeesTheEmptyState) {
    auto* screen = openPlayerApp();
    auto* tab = qobject_cast<PlayerWorkoutTab*>(screen->shell()->tabWidget(Tab::Workout));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return tab->findChild<QWidget*>("workoutState")->isVisibleTo(tab); }));
    EXPECT_TRUE(tab->programId().isEmpty());
}

// Dragging tilts the card in proportion to the pointer's offset from the centre, measured in
// half-widths and half-heights: rotation about y is 0.1 times the horizontal offset and rotation
// about x is -0.1 times the vertical one. Releasing flattens the card without opening the day;
// hiding the card stops its arrows; a plain tap opens the day.
TEST_F(PlayerWorkoutTest, DragTiltsTheDayCardWithoutOpeningItAndATapOpensIt) {
    auto* screen = openPlayerApp();
    seedProgram();
    auto* tab = qobject_cast<PlayerWorkoutTab*>(screen->shell()->tabWidget(Tab::Workout));
    screen->shell()->selectTab(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return tab->cards().size() == 1; }));
    torvel::player::SportsCard3D* card = tab->cards().front();
    ASSERT_TRUE(testsupport::waitFor([&] { return card->isVisible(); }));
    // An unfinished day pulses its arrows while shown.
    EXPECT_FALSE(card->content().completed);
    EXPECT_TRUE(card->arrowsRunning());

    const QRect box = card->cardRect();
    const QPoint from = box.center();
    // Three quarters across and a quarter down the card: half-way to its right and top edges.
    const QPoint to = box.topLeft() + QPoint(box.width() * 3 / 4, box.height() / 4);
    // For the target three quarters across and a quarter down, nx is 0.5 and ny is -0.5, so both
    // rotations come to 0.05.
    const double nx = (to.x() - box.left() - box.width() / 2.0) / (box.width() / 2.0);
    const double ny = (to.y() - box.top() - box.height() / 2.0) / (box.height() / 2.0);
    QTest::mousePress(card, Qt::LeftButton, {}, from);
    EXPECT_TRUE(card->isPressed());
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = from + QPointF(to - from) * step / 4.0;
        // Each move is built by hand so it carries the left button as held.
        QMouseEvent move(QEvent::MouseMove, at, card->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(card, &move);
    }
    EXPECT_NEAR(card->rotationY(), 0.1 * nx, 1e-9);
    EXPECT_NEAR(card->rotationX(), -0.1 * ny, 1e-9);
    EXPECT_TRUE(card->isPressed());
    // The card is drawn in perspective about its centre: the centre stays, the corners move.
    const QTransform tilt = card->tiltTransform();
    EXPECT_NE(tilt.type(), QTransform::TxNone);
    // A transform that is not affine shows the tilt is a perspective projection.
    EXPECT_TRUE(tilt.isAffine() == false);
    const QPointF centre = QRectF(box).center();
    EXPECT_NEAR(tilt.map(centre).x(), centre.x(), 1e-6);
    EXPECT_NEAR(tilt.map(centre).y(), centre.y(), 1e-6);
    EXPECT_GT(QLineF(tilt.map(QPointF(box.topRight())), QPointF(box.topRight())).length(), 1.0);
    QTest::mouseRelease(card, Qt::LeftButton, {}, to);
    // Let go: flat at once, not pressed, and the day is not opened.
    EXPECT_EQ(card->rotationX(), 0.0);
    EXPECT_EQ(card->rotationY(), 0.0);
    EXPECT_FALSE(card->isPressed());
    EXPECT_TRUE(card->tiltTransform().isIdentity());
    // Waits, then finishes any transition, so a day opened by the release would be visible before
    // the check.
    QTest::qWait(50);
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->currentScreen(), screen);

    // Another tab: the hidden card stops its arrows; back again, they run.
    screen->shell()->selectTab(0);
    ASSERT_TRUE(testsupport::waitFor([&] { return !card->isVisible(); }));
    EXPECT_FALSE(card->arrowsRunning());
    screen->shell()->selectTab(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return card->isVisible(); }));
    EXPECT_TRUE(card->arrowsRunning());

    // A plain tap opens the day.
    QTest::mouseClick(card, Qt::LeftButton, {}, box.center());
    m_navigator->finishTransitions();
    EXPECT_NE(qobject_cast<PlayerActiveWorkoutScreen*>(m_navigator->currentScreen()), nullptr);
}

// Ticking all four entries at the current clock time marks the day completed with progress 1, and
// its card runs no arrows.
TEST_F(PlayerWorkoutTest, ACompletedDayShowsNoArrows) {
    auto* screen = openPlayerApp();
    const std::string program = seedProgram();
    auto days = await(cloud::Store::instance().collection("programs/" + program + "/daily_workouts").get());
    ASSERT_EQ(days.documents.size(), 1u);
    cloud::EncodableMap ticks;
    const cloud::Timestamp now{platform::toolkit::Clock::now().toSecsSinceEpoch(), 0};
    // Keys join each exercise id to its position in the day, matching how ticks are read.
    for (const char* key : {"sq_0", "lu_1", "pr_2", "ro_3"})
        ticks[cloud::EncodableValue(std::string(key))] = now;
    await(
        cloud::Store::instance().doc(days.documents.front().path).update(map({{"completionTimes", ticks}})));
    auto* tab = qobject_cast<PlayerWorkoutTab*>(screen->shell()->tabWidget(Tab::Workout));
    screen->shell()->selectTab(1);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return tab->cards().size() == 1 && tab->cards().front()->content().completed; }));
    auto* card = tab->cards().front();
    ASSERT_TRUE(testsupport::waitFor([&] { return card->isVisible(); }));
    EXPECT_DOUBLE_EQ(card->content().progress, 1.0);
    EXPECT_FALSE(card->arrowsRunning());
}

}  // namespace

namespace {

// The player's schedule, his day, his profile and his diet archive draw line icons: no picture character
// stands in for one, and the buttons that show only an icon name themselves.
TEST_F(PlayerWorkoutTest, ScheduleDayProfileAndArchiveDrawLineIconsInsteadOfPictureCharacters) {
    setDocument("users/coach1", map({{"name", std::string("Sam")}}));
    auto* screen = openPlayerApp({}, map({{"coachId", std::string("coach1")}, {"name", std::string("Ali")}}));
    auto program = await(cloud::Store::instance()
                             .collection("programs")
                             .add(map({{"playerId", m_playerId},
                                       {"title", std::string("Strength")},
                                       {"startDate", std::string("2026-03-01T00:00:00.000")}})));
    await(program.collection("daily_workouts")
              .add(map(
                  {{"dayIndex", std::int64_t(1)},
                   {"title", std::string("Legs")},
                   {"exercises", EncodableList{map({{"exerciseName", std::string("Squat")},
                                                    {"exerciseId", std::string("sq")},
                                                    {"notes", std::string("Knees out")},
                                                    {"repsPerSet", EncodableList{std::string("10")}}})}}})));
    await(cloud::Store::instance().collection("diets").add(
        map({{"playerId", m_playerId},
             {"startDate", std::string("2026-01-01T00:00:00.000")},
             {"duration", std::int64_t(30)},
             {"isActive", false},
             {"breakfast", std::string("Oats")},
             {"notes", std::string("Drink water")}})));
    PlayerActiveWorkoutScreen* day = openDay(screen);
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QPushButton*>("helpButton") != nullptr; }));
    // An empty result means no picture characters were found in any text under the day screen.
    EXPECT_EQ(torvel::testing::pictureTextsIn(day), std::string());
    for (const char* name : {"videoButton", "helpButton", "groupTick"})
        EXPECT_FALSE(day->findChild<QPushButton*>(name)->icon().isNull()) << name;
    EXPECT_FALSE(day->findChild<QPushButton*>("groupTick")->accessibleName().isEmpty());
    // Pops back to the workout tab to check its start date and glyph.
    m_navigator->pop();
    m_navigator->finishTransitions();
    QWidget* workout = screen->shell()->tabWidget(Tab::Workout);
    // The start date shows as year/month/day text beside a separate glyph label drawn as a pixmap.
    EXPECT_EQ(workout->findChild<QLabel*>("workoutStartDate")->text(), QStringLiteral("2026/03/01"));
    EXPECT_EQ(torvel::testing::pictureTextsIn(workout), std::string());
    EXPECT_FALSE(workout->findChild<QLabel*>("workoutStartDateGlyph")->pixmap().isNull());

    QTest::mouseClick(screen->shell()->findChild<QToolButton*>("navProfile"), Qt::LeftButton);
    QPushButton* diets = nullptr;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (diets = screen->shell()->findChild<QPushButton*>("archiveDiets")) != nullptr; }));
    EXPECT_EQ(torvel::testing::pictureTextsIn(screen->shell()->tabWidget(Tab::Profile)), std::string());
    // Opens the diet archive, whose history card is checked once it has been built.
    QTest::mouseClick(diets, Qt::LeftButton);
    m_navigator->finishTransitions();
    QWidget* archive = m_navigator->currentScreen();
    ASSERT_TRUE(
        testsupport::waitFor([&] { return archive->findChild<QWidget*>("historyCardHead") != nullptr; }));
    EXPECT_EQ(torvel::testing::pictureTextsIn(archive), std::string());
}

}  // namespace
