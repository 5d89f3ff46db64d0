/*
 * Drives the player app's diet and supplement tabs against the test store under a manual clock,
 * checking which plan each tab chooses to show. Each test fixes the time, opens the app, adds plan
 * documents stamped with the fixture's player id, then waits for the tab's state or shown plan id
 * to change. After the clock moves, another plan is added so the tab gets a new result and reads
 * its time window again. LocalZone runs one test in a zone with a clock change, so the windows are
 * counted in real hours.
 */
#include <QLabel>
#include <ctime>

#include "app/models/iso_date.h"
#include "app/screens/player/player_diet_tab.h"
#include "app/screens/player/player_supplements_tab.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using torvel::PlayerPlanPage;
using torvel::player::Tab;

namespace {

// Fixed local noon used as "now" by most tests; every plan's start date is an offset from it.
const QDateTime kNow(QDate(2026, 4, 10), QTime(12, 0));

// Plans store their dates as ISO text, and a start given as a store timestamp is passed over, so
// every date written here goes through this.
std::string iso(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

class PlayerPlansTest : public PlayerFixture {
  protected:
    // Null if the shell's widget for that tab is not a PlayerPlanPage.
    PlayerPlanPage* tab(torvel::PlayerMainScreen* screen, Tab which) {
        return qobject_cast<PlayerPlanPage*>(screen->shell()->tabWidget(which));
    }
    // Overwrites any playerId with the fixture's own so the tab's query finds the plan, waits for
    // the add to finish and returns the new document's id.
    std::string addPlan(const char* collection, cloud::EncodableMap fields) {
        fields[cloud::EncodableValue(std::string("playerId"))] = m_playerId;
        return await(cloud::Store::instance().collection(collection).add(std::move(fields))).id();
    }
    // False if the page is still loading after five seconds; any other state counts as settled.
    bool settles(PlayerPlanPage* page) {
        return QTest::qWaitFor([&] { return page->state() != PlayerPlanPage::State::Loading; }, 5000);
    }
};

TEST_F(PlayerPlansTest, DietTabShowsTheNewestCurrentPlanAndPassesOverUnreadableOnes) {
    platform::toolkit::ManualClock clock(kNow);
    auto* screen = openPlayerApp();
    auto* diet = tab(screen, Tab::Diet);
    ASSERT_TRUE(settles(diet));
    EXPECT_EQ(diet->state(), PlayerPlanPage::State::Empty);

    // Started ten days ago for thirty days, so current. The plan from one day ago is newer but its
    // double duration rules it out, and the one starting in three days has not begun, which leaves
    // this one.
    const std::string older = addPlan("diets", map({{"startDate", iso(kNow.addDays(-10))},
                                                    {"duration", std::int64_t(30)},
                                                    {"meals", EncodableList(7, std::string("Eggs"))},
                                                    {"notes", std::string("Drink water")}}));
    addPlan("diets",
            map({{"startDate", iso(kNow.addDays(3))}, {"meals", EncodableList{std::string("Later")}}}));
    addPlan("diets",
            map({{"startDate", iso(kNow.addDays(-1))}, {"duration", 30.0}}));  // a real duration: rejected
    ASSERT_TRUE(testsupport::waitFor([&] { return diet->shownPlanId() == QString::fromStdString(older); }));
    // One card per list entry: the seven identical meal texts are not merged.
    EXPECT_EQ(diet->findChildren<QFrame*>("mealCard").size(), 7);
    EXPECT_NE(diet->findChild<QLabel*>("planNotes"), nullptr);
    // Only the label's last ten characters, the yyyy/MM/dd date, are compared, so any text before
    // them is ignored.
    EXPECT_EQ(diet->findChild<QLabel*>("planStartDate")->text().right(10),
              kNow.addDays(-10).toString("yyyy/MM/dd"));
}

TEST_F(PlayerPlansTest, DietWindowClosesTwoDaysAfterTheEnd) {
    platform::toolkit::ManualClock clock(kNow);
    auto* screen = openPlayerApp();
    auto* diet = tab(screen, Tab::Diet);
    // Started 31 days ago for 30 days, so it ended one day before kNow and is still inside its
    // two-day window.
    addPlan("diets", map({{"startDate", iso(kNow.addDays(-31))},
                          {"duration", std::int64_t(30)},
                          {"dinner", std::string("Fish")},
                          {"snacks", std::string("Nuts")}}));
    ASSERT_TRUE(testsupport::waitFor([&] { return diet->state() == PlayerPlanPage::State::Plan; }));
    // Dinner and snacks given as separate text fields become two meal cards.
    EXPECT_EQ(diet->findChildren<QFrame*>("mealCard").size(), 2);
    // Exactly 48 hours after the end the plan is gone; a new result re-reads the window.
    clock.set(kNow.addDays(1));
    // Serves to trigger a new result: at the moved clock the tab must drop the ended plan, and
    // this one, started 400 days back, is not shown either.
    addPlan("diets", map({{"startDate", iso(kNow.addDays(-400))}}));
    ASSERT_TRUE(testsupport::waitFor([&] { return diet->state() == PlayerPlanPage::State::Empty; }));
}

// Runs a test in a time zone of its own (local times follow it), restoring the one before.
class LocalZone {
  public:
    // Members initialise in declaration order, so both the old value and whether TZ was set are
    // captured before qputenv changes it.
    explicit LocalZone(const char* zone) : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ; without it local-time conversions would keep the
        // previous zone.
        tzset();
    }
    ~LocalZone() {
        // A TZ that was unset is unset again rather than set to the empty value qgetenv returned.
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }

  private:
    QByteArray m_before;
    bool m_had;
};

TEST_F(PlayerPlansTest, PlanWindowsCountHoursAcrossAClockChange) {
    LocalZone berlin("Europe/Berlin");
    // A ten-day plan from noon before the spring clock change ends 240 hours later, at 11:00 UTC on March 30;
    // its window stays open until 11:00 UTC on April 1.
    const QDateTime start(QDate(2026, 3, 20), QTime(12, 0), Qt::LocalTime);
    // Berlin is at UTC+1 before the change, so local noon is 11:00 UTC; the test stops here if the
    // zone did not take effect.
    ASSERT_EQ(start.toUTC().time(), QTime(11, 0));
    // Half an hour before both windows close, so both plans must still be shown.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 4, 1), QTime(10, 30), Qt::UTC));
    auto* screen = openPlayerApp();
    for (const Tab which : {Tab::Diet, Tab::Supplements}) {
        const char* collection = which == Tab::Diet ? "diets" : "supplements";
        // updatedAt is written for both collections because the supplement tab passes over plans
        // without it.
        const std::string id = addPlan(
            collection,
            map({{"startDate", iso(start)}, {"updatedAt", iso(start)}, {"duration", std::int64_t(10)}}));
        auto* page = tab(screen, which);
        EXPECT_TRUE(testsupport::waitFor([&] { return page->shownPlanId() == QString::fromStdString(id); }))
            << collection;
    }
    // At 11:00 UTC exactly, 48 hours after the end, both windows have closed.
    clock.set(QDateTime(QDate(2026, 4, 1), QTime(11, 0), Qt::UTC));
    // One new result per collection makes each tab recheck its window at the new time.
    addPlan("diets", map({{"startDate", iso(start.addDays(-400))}}));
    addPlan("supplements", map({{"startDate", iso(start.addDays(-400))}}));
    for (const Tab which : {Tab::Diet, Tab::Supplements})
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return tab(screen, which)->state() == PlayerPlanPage::State::Empty; }));
}

TEST_F(PlayerPlansTest, SupplementsTabNeedsDateTextsAndShowsEveryItem) {
    platform::toolkit::ManualClock clock(kNow);
    auto* screen = openPlayerApp();
    auto* supplements = tab(screen, Tab::Supplements);
    ASSERT_TRUE(settles(supplements));
    // The second item has an empty name yet still gets its own card, as the count of two below
    // expects.
    const EncodableList items{map({{"name", std::string("Creatine")},
                                   {"dose", std::string("5 g")},
                                   {"timing", std::string("After training")}}),
                              map({{"name", std::string("")}})};
    const std::string good = addPlan(
        "supplements",
        map({{"startDate", iso(kNow.addDays(-5))}, {"updatedAt", iso(kNow.addDays(-5))}, {"items", items}}));
    // Newer, but its start is a store timestamp: passed over.
    addPlan("supplements", map({{"startDate", cloud::Timestamp{kNow.toSecsSinceEpoch(), 0}},
                                {"updatedAt", iso(kNow)},
                                {"items", items}}));
    // Newer, without updatedAt: passed over.
    addPlan("supplements", map({{"startDate", iso(kNow.addDays(-1))}, {"items", items}}));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return supplements->shownPlanId() == QString::fromStdString(good); }));
    EXPECT_EQ(supplements->findChildren<QFrame*>("supplementCard").size(), 2);
    // No notes field was given, so no notes label is created.
    EXPECT_EQ(supplements->findChild<QLabel*>("planNotes"), nullptr);
}

}  // namespace
