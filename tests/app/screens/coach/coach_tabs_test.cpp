// The dashboard's players tab with many players: every match is listed and reachable by scrolling at the
// window sizes coaches use, cards are built only near the view, and a live change builds again only the
// cards it touches.

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/coach_profile_screen.h"
#include "app/screens/coach/coach_tabs.h"
#include "app/screens/coach/player_profile_screen.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/count_tile.h"
#include "app/utils/kit/floating_button.h"
#include "platform/toolkit/localization.h"

#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/coach/coach_fixture.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/app/screens/coach/hostile_text.h"
#include "tests/support/spin_until.h"

namespace {

namespace toolkit = platform::toolkit;

// Base fixture for the coach dashboard tests. It seeds numbered players in the store, opens the
// dashboard on its players tab, and finds the built cards, the list's scroll bar and a card's name
// label, all by object name.
class CoachTabsTest : public CoachFixture {
  protected:
    // `count` players of the coach, p0 the oldest; names "Player N".
    void seedPlayers(int count) {
        // Writes go through one batch that is committed and replaced every 450 writes. For 300
        // players the check never fires, and the single commit after the loop writes all of them.
        cloud::WriteBatch batch = cloud::Store::instance().batch();
        for (int i = 0; i < count; ++i) {
            // Player i is stored as "players/p<i>" with name "Player i" and phone "0770" followed
            // by 1000000+i, so p7 gets "07701000007". Every fifth player, i % 5 == 0, is frozen:
            // p0, p5, p10 and so on, which is 60 of 300.
            batch.set(cloud::Store::instance().doc(playerPath(i)),
                      {{"coachId", uid()},
                       {"name", QStringLiteral("Player %1").arg(i).toStdString()},
                       {"phone", "0770" + std::to_string(1000000 + i)},
                       {"goal", "Fitness"},
                       {"joinedAt", joinedAt(i)},
                       {"isActive", i % 5 != 0}});
            // After a commit a fresh batch is taken. The commit after the loop then writes the
            // remainder, which is empty when count is a multiple of 450.
            if (batch.size() == 450) {
                await(batch.commit());
                batch = cloud::Store::instance().batch();
            }
        }
        await(batch.commit());
    }

    // Ids follow the index, and tests compare shownPlayers() against "p%1" strings built the same
    // way.
    static std::string playerPath(int i) { return "players/p" + std::to_string(i); }

    // Each player joins one minute after the previous one, counted from 2024-01-01 00:00 with no
    // zone. So p0 is the oldest, and joinedAt(61) is "2024-01-01T01:01:00.000".
    static std::string joinedAt(int i) {
        return QDateTime(QDate(2024, 1, 1), QTime(0, 0))
            .addSecs(60LL * i)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
            .toStdString();
    }

    // The coach is seeded only after the players, then the dashboard opens and tab index 1 is
    // selected. The wait ends once shownPlayers() holds the expected count.
    torvel::CoachPlayersTab* openPlayersTab(int expected) {
        seedCoach();
        auto* dashboard = openDashboard();
        dashboard->selectTab(1);
        auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
        // EXPECT rather than ASSERT here, because gtest's ASSERT macros can only be used in
        // functions that return void. A missing tab records a failure and returns null, and
        // callers then stop with their own ASSERT_NE.
        EXPECT_NE(tab, nullptr);
        if (tab == nullptr)
            return nullptr;
        // shownPlayers() lists ids in display order. The wait only checks its length, not which
        // ids it holds.
        EXPECT_TRUE(waitFor([&] { return tab->shownPlayers().size() == expected; }));
        return tab;
    }

    // Only visible "playerCard" widgets count as built. Cards that exist but are hidden are left
    // out, so the lazy-building checks measure what has actually been laid out.
    static QList<QWidget*> builtCards(torvel::CoachPlayersTab* tab) {
        QList<QWidget*> cards;
        for (auto* card : tab->findChildren<QWidget*>(QStringLiteral("playerCard"))) {
            if (card->isVisible())
                cards << card;
        }
        return cards;
    }

    // Returns the vertical bar of the "playersScroll" area. Tests drive it with setValue to make
    // the tab build cards further down.
    static QScrollBar* scrollBar(torvel::CoachPlayersTab* tab) {
        return tab->findChild<QScrollArea*>(QStringLiteral("playersScroll"))->verticalScrollBar();
    }

    // Gives an empty string when the card has no "playerName" label, so a name comparison fails
    // instead of dereferencing null.
    static QString nameOn(QWidget* card) {
        auto* label = card->findChild<QLabel*>(QStringLiteral("playerName"));
        return label != nullptr ? label->text() : QString();
    }
};

// The name becomes the test-name suffix, and the size is what the navigator is resized to before
// any data is seeded.
struct WindowCase {
    const char* name;
    QSize size;
};

class EveryPlayerByScrolling : public CoachTabsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryPlayerByScrolling, IsReachedWithCardsBuiltNearTheViewOnly) {
    constexpr int kPlayers = 300;
    // The resize comes before the tab opens, so the first layout already has the case's size. The
    // tall window therefore starts with more cards in view than the small one.
    m_navigator->resize(GetParam().size);
    seedPlayers(kPlayers);
    auto* tab = openPlayersTab(kPlayers);
    ASSERT_NE(tab, nullptr);
    // Newest first, every player listed: nothing waits behind a button.
    const QStringList listed = tab->shownPlayers();
    // p299 joined last (299 minutes after p0), so newest-first ordering puts it first and p0 last.
    EXPECT_EQ(listed.front(), QStringLiteral("p%1").arg(kPlayers - 1));
    EXPECT_EQ(listed.back(), QStringLiteral("p0"));
    // No "morePlayersButton" means the whole list is one scrolling column rather than pages.
    EXPECT_EQ(tab->findChild<QPushButton*>(QStringLiteral("morePlayersButton")), nullptr);

    // There must be at least one built card before the first-build count is taken. Otherwise a
    // zero would pass the lazy-building check trivially.
    ASSERT_TRUE(waitFor([&] { return !builtCards(tab).isEmpty(); }));
    const auto firstBuilt = builtCards(tab).size();
    // With 300 players the first build must stay under 150 cards, whichever window size applies.
    EXPECT_LT(firstBuilt, kPlayers / 2) << "cards far below the view are built ahead of need";

    QScrollBar* bar = scrollBar(tab);
    // Each poll jumps to the current maximum. As new cards are built the range can grow, so
    // repeating setValue keeps pulling further cards in until all 300 are visible. The 120000 ms
    // limit ends the wait if the count stalls.
    ASSERT_TRUE(waitFor(
        [&] {
            bar->setValue(bar->maximum());
            return builtCards(tab).size() == kPlayers;
        },
        120000));  // long only for the instrumented build: the limit stops a fill that never ends
    // The cards stand in the list's order: reading order is top to bottom, row by row.
    QList<QWidget*> cards = builtCards(tab);
    // Cards are ordered by their top-left corner in window coordinates: first by y, then by x. The
    // x order is reversed for right-to-left layouts, which yields reading order for a single
    // column or a grid.
    std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint(0, 0));
        const QPoint pb = b->mapTo(b->window(), QPoint(0, 0));
        if (pa.y() != pb.y())
            return pa.y() < pb.y();
        return a->layoutDirection() == Qt::RightToLeft ? pa.x() > pb.x() : pa.x() < pb.x();
    });
    QStringList inOrder;
    // Each card carries its player id in the "playerId" property. That turns the sorted cards into
    // an id list that can be compared with shownPlayers().
    for (auto* card : cards)
        inOrder << card->property("playerId").toString();
    EXPECT_EQ(inOrder, listed);
    // The last card can be scrolled into view.
    QWidget* last = tab->cardOf(QStringLiteral("p0"));
    ASSERT_NE(last, nullptr);
    auto* viewport = tab->findChild<QScrollArea*>(QStringLiteral("playersScroll"))->viewport();
    // The card's rectangle is mapped into the viewport's coordinates. It must lie entirely inside
    // the viewport's rect, so the last card is not clipped at the end of the range.
    const QRect shown(last->mapTo(viewport, QPoint(0, 0)), last->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << "the last card lies outside the view at the end";
}

// Two instances, named "Windows/EveryPlayerByScrolling...Small" and "...Tall" from the case name.
INSTANTIATE_TEST_SUITE_P(Windows, EveryPlayerByScrolling,
                         ::testing::Values(WindowCase{"Small", QSize(800, 600)},
                                           WindowCase{"Tall", QSize(1600, 2200)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoachTabsTest, ALiveChangeBuildsOnlyTheCardsItTouches) {
    // 60 players fill more than a view, so part of the list stays unbuilt and scrolling is needed
    // to reach p40.
    constexpr int kPlayers = 60;
    seedPlayers(kPlayers);
    auto* tab = openPlayersTab(kPlayers);
    ASSERT_NE(tab, nullptr);
    QScrollBar* bar = scrollBar(tab);
    // Scroll well into the list, so that its place can be checked after the change.
    ASSERT_TRUE(waitFor([&] {
        bar->setValue(bar->maximum() / 2);
        return tab->cardOf(QStringLiteral("p40")) != nullptr && bar->value() > 0;
    })) << builtCards(tab).size()
        << " built, scroll " << bar->value() << "/" << bar->maximum() << " first card "
        << (tab->cardOf(tab->shownPlayers().front()) != nullptr) << " all "
        << tab->findChildren<QWidget*>(QStringLiteral("playerCard")).size() << " visible tab "
        << tab->isVisible();
    // A short pause before the scroll position is recorded, so the position the later check
    // compares against is the settled one.
    QTest::qWait(50);
    const int place = bar->value();
    // Held as QPointer, so a card deleted later reads as null instead of dangling. That lets the
    // loop below tell "deleted" apart from "replaced".
    std::map<QString, QPointer<QWidget>> before;
    for (const QString& id : tab->shownPlayers()) {
        if (QWidget* card = tab->cardOf(id))
            before[id] = card;
    }
    // More than ten cards must be built, including p50 at index 9. Otherwise the rename would
    // touch a card that was never built.
    ASSERT_GT(before.size(), 10u);
    ASSERT_TRUE(before.count(QStringLiteral("p50")));

    // Another device renames one player and adds a new one (newest, so first in the list).
    await(cloud::Store::instance().doc(playerPath(50)).update({{"name", "Renamed"}}));
    // p60 joins at 01:00, after every seeded player, so it becomes the newest entry at the front
    // of the list.
    setDocument(playerPath(kPlayers),
                {{"coachId", uid()}, {"name", "Newcomer"}, {"joinedAt", joinedAt(kPlayers)}});
    // The wait needs both changes applied: 61 players listed, and p50's card showing the new name.
    ASSERT_TRUE(waitFor([&] {
        QWidget* renamed = tab->cardOf(QStringLiteral("p50"));
        return tab->shownPlayers().size() == kPlayers + 1 && renamed != nullptr &&
               nameOn(renamed) == QStringLiteral("Renamed");
    }));
    EXPECT_EQ(tab->shownPlayers().front(), QStringLiteral("p%1").arg(kPlayers));
    // The renamed player's card must be a new widget, since its content changed.
    EXPECT_NE(tab->cardOf(QStringLiteral("p50")), before[QStringLiteral("p50")].data());
    // Every other card built before the change must be the same widget afterwards and must still
    // exist. Neither the insertion at the top nor the rename may rebuild them.
    for (const auto& [id, card] : before) {
        if (id == QStringLiteral("p50"))
            continue;
        ASSERT_FALSE(card.isNull()) << id.toStdString() << " was deleted";
        EXPECT_EQ(tab->cardOf(id), card.data()) << id.toStdString() << " was built again";
    }
    // The scroll value must equal the recorded one even though a card was inserted above the view.
    EXPECT_EQ(bar->value(), place) << "the list jumped under the reader";

    // A player leaving the coach takes only his card with him.
    await(cloud::Store::instance().doc(playerPath(49)).remove());
    // The removal is seen once cardOf no longer finds p49. The short wait after it lets queued
    // events run before the old card's pointer is checked.
    ASSERT_TRUE(waitFor([&] { return tab->cardOf(QStringLiteral("p49")) == nullptr; }));
    QTest::qWait(10);
    // p49's old card must be destroyed, while its neighbour p48 keeps the same widget.
    EXPECT_TRUE(before[QStringLiteral("p49")].isNull());
    EXPECT_EQ(tab->cardOf(QStringLiteral("p48")), before[QStringLiteral("p48")].data());
}

TEST_F(CoachTabsTest, ASearchListsEveryMatchFromTheTop) {
    constexpr int kPlayers = 120;
    seedPlayers(kPlayers);
    auto* tab = openPlayersTab(kPlayers);
    ASSERT_NE(tab, nullptr);
    // "Player 1", "Player 10".."Player 19" and "Player 100".."Player 119": 1 + 10 + 20.
    find<QLineEdit>(tab, "searchField")->setText(QStringLiteral("player 1"));
    // ASSERT right after setText, with no wait: the filtered list must already hold 31 ids.
    ASSERT_EQ(tab->shownPlayers().size(), 31);
    QScrollBar* bar = scrollBar(tab);
    // A new search shows its matches from the top, with the bar at 0.
    EXPECT_EQ(bar->value(), 0);
    // Scrolling to the end until all 31 matches are built proves that every match can be reached.
    // The message dumps the state if that never happens.
    ASSERT_TRUE(waitFor([&] {
        bar->setValue(bar->maximum());
        return builtCards(tab).size() == 31;
    })) << builtCards(tab).size()
        << " built, scroll " << bar->value() << "/" << bar->maximum() << " first card "
        << (tab->cardOf(tab->shownPlayers().front()) != nullptr) << " all "
        << tab->findChildren<QWidget*>(QStringLiteral("playerCard")).size() << " visible scroll "
        << tab->findChild<QScrollArea*>(QStringLiteral("playersScroll"))->isVisible();
    // Every built card, not just the first ones, must carry a matching name.
    for (auto* card : builtCards(tab))
        EXPECT_TRUE(nameOn(card).startsWith(QStringLiteral("Player 1"))) << nameOn(card).toStdString();
}

}  // namespace

namespace {

// ---- home tab ------------------------------------------------------------------------------------------

struct PlanRow {
    // Row label, shown nowhere but useful when reading the table.
    const char* what;
    // Fields copied into each plan document before coachId and notes are added.
    cloud::EncodableMap fields;
    // Which split figure the row adds to. Neither means it counts toward the total only.
    enum { Valid, Expired, Neither } counts;
};

// Now is 2024-03-31 12:00 local time; each row is one program, one diet and one supplement plan.
const std::vector<PlanRow>& planRows() {
    // Built once and reused. A plan ends duration days after its start, and exactly now counts as
    // expired. Without a duration, thirty days apply: 03-02 12:00:00.001 plus 30 days passes now,
    // while 03-01 12:00 plus 30 days lands exactly on 03-31 12:00. In "real days cut", 2.5 days is
    // expected to act as 2, ending at now rather than at 04-01 00:00. Missing or unreadable
    // starts, and NaN or huge durations, land in neither figure.
    static const std::vector<PlanRow> rows{
        {"ends exactly now",
         {{"startDate", "2024-03-30T12:00:00.000"}, {"duration", std::int64_t{1}}},
         PlanRow::Expired},
        {"ends a millisecond later",
         {{"startDate", "2024-03-30T12:00:00.001"}, {"duration", std::int64_t{1}}},
         PlanRow::Valid},
        {"thirty days without duration", {{"startDate", "2024-03-02T12:00:00.001"}}, PlanRow::Valid},
        {"past thirty days without duration", {{"startDate", "2024-03-01T12:00:00.000"}}, PlanRow::Expired},
        {"not begun",
         {{"startDate", "2024-05-01T00:00:00.000"}, {"duration", std::int64_t{7}}},
         PlanRow::Valid},
        {"real days cut", {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", 2.5}}, PlanRow::Expired},
        {"no start", {{"duration", std::int64_t{7}}}, PlanRow::Neither},
        {"unreadable start", {{"startDate", "next monday"}}, PlanRow::Neither},
        {"start of another kind", {{"startDate", std::int64_t{20240301}}}, PlanRow::Neither},
        {"NaN days",
         {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", std::nan("")}},
         PlanRow::Neither},
        {"days beyond any date",
         {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", 1e300}},
         PlanRow::Neither},
    };
    return rows;
}

TEST_F(CoachTabsTest, TheHomeCardsCountPlansAndPlayersByTheirRules) {
    // The manual clock fixes now at 2024-03-31 12:00 local time, the instant the rows are written
    // against.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2024, 3, 31), QTime(12, 0)));
    torvel::coach::SplitCount expected;
    for (const PlanRow& row : planRows()) {
        // Each row goes into all three plan collections, so the programs, diets and supplements
        // cards all expect the same split.
        for (const char* collection : {"programs", "diets", "supplements"}) {
            cloud::EncodableMap plan = row.fields;
            plan[cloud::EncodableValue("coachId")] = cloud::EncodableValue(uid());
            // What the rule does not read: a plan's days and meals, of some size.
            plan[cloud::EncodableValue("notes")] = cloud::EncodableValue(std::string(4000, 'n'));
            addDocument(collection, plan);
        }
        // Over the eleven rows this gives total 11, with 3 valid and 3 expired; the other 5 are in
        // the total only.
        ++expected.total;
        expected.first += row.counts == PlanRow::Valid ? 1 : 0;
        expected.second += row.counts == PlanRow::Expired ? 1 : 0;
    }
    // A valid plan of another coach, which must not reach any figure.
    addDocument("programs", {{"coachId", "otherCoach"}, {"startDate", "2024-03-30T12:00:00.001"}});
    // Five players: true, false, an absent field, the string "true", and true again. Only the two
    // boolean trues count as active, giving {5, 2, 3} below.
    for (const cloud::EncodableValue& active :
         {cloud::EncodableValue(true), cloud::EncodableValue(false), cloud::EncodableValue(),
          cloud::EncodableValue("true"), cloud::EncodableValue(true)}) {
        cloud::EncodableMap player{{"coachId", uid()}, {"joinedAt", "2024-01-01T10:00:00.000"}};
        // A null EncodableValue means the field is left out of the document entirely.
        if (!active.isNull())
            player[cloud::EncodableValue("isActive")] = active;
        addDocument("players", player);
    }
    // Another coach's active player, which must be left out of the players card.
    addDocument("players", {{"coachId", "otherCoach"}, {"isActive", true}});
    // The coach is seeded last, so the dashboard's first load already finds every document above.
    seedCoach();
    auto* dashboard = openDashboard();
    auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
    ASSERT_NE(home, nullptr);
    const QStringList cards{"playersCard", "programsCard", "dietsCard", "supplementsCard"};
    // Waits until each of the four cards has a count, then compares them all.
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(cards.begin(), cards.end(),
                           [&](const QString& card) { return home->countsOf(card).has_value(); });
    }));
    EXPECT_EQ(*home->countsOf("playersCard"), (torvel::coach::SplitCount{5, 2, 3}));
    // mid(1) skips the players card. Each plan card must match the same expected split.
    for (const QString& card : cards.mid(1))
        EXPECT_EQ(*home->countsOf(card), expected) << card.toStdString();

    // A live change is counted again by the same rule.
    addDocument("diets", {{"coachId", uid()}, {"startDate", "2024-03-31T11:00:00.000"}});
    // A diet started at 11:00 with no duration runs thirty days, so it is valid. The diets card's
    // total and first figure both rise by one.
    ASSERT_TRUE(waitFor([&] { return home->countsOf("dietsCard")->total == expected.total + 1; }));
    EXPECT_EQ(home->countsOf("dietsCard")->first, expected.first + 1);
    // The programs card stays as it was: a diet change must not recount other collections.
    EXPECT_EQ(home->countsOf("programsCard"), expected);
}

// The cards follow their documents live across the rule's boundaries: a plan that ends exactly now and one
// that ends a millisecond later swap sides when their days or start change, and leaving plans and players
// count no more.
TEST_F(CoachTabsTest, TheHomeCardsFollowPlansAndPlayersAcrossTheirBoundariesLive) {
    platform::toolkit::ManualClock clock(QDateTime(QDate(2024, 3, 31), QTime(12, 0)));
    const std::string notes(4000, 'n');  // what the rule does not read
    // The ending plan ends at 03-31 12:00, exactly now, so it is expired. The running one ends a
    // millisecond later, so it is valid, giving {2, 1, 1}. The frozen player gives players {1, 0,
    // 1}.
    setDocument(
        "programs/ending",
        {{"coachId", uid()}, {"startDate", "2024-03-30T12:00:00.000"}, {"duration", 1}, {"notes", notes}});
    setDocument(
        "programs/running",
        {{"coachId", uid()}, {"startDate", "2024-03-30T12:00:00.001"}, {"duration", 1}, {"notes", notes}});
    setDocument("players/frozen", {{"coachId", uid()}, {"isActive", false}, {"name", "Frozen"}});
    seedCoach();
    auto* dashboard = openDashboard();
    auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
    ASSERT_NE(home, nullptr);
    using Count = torvel::coach::SplitCount;
    // Waits until the programs card equals the given split. Each step below is checked through it.
    const auto programsReach = [&](const Count& expected) {
        return waitFor([&] { return home->countsOf("programsCard") == expected; });
    };
    ASSERT_TRUE(programsReach(Count{2, 1, 1}));
    ASSERT_TRUE(waitFor([&] { return home->countsOf("playersCard") == Count{1, 0, 1}; }));

    // One live write and the programs split that must follow it.
    struct Step {
        const char* what;
        std::function<QCoro::Task<>()> write;
        Count programs;
    };
    // Document handle for programs/<id>, used by the steps' writes.
    auto program = [](const char* id) { return cloud::Store::instance().doc(std::string("programs/") + id); };
    // The steps run in order, and each expected split assumes all the earlier writes.
    const std::vector<Step> steps{
        {"one more day moves the ending plan to valid",
         [&] {
             // Two days from 03-30 12:00 ends on 04-01 12:00, which is after now, so both plans
             // are valid: {2, 2, 0}.
             return program("ending").update({{"duration", 2}});
         },
         Count{2, 2, 0}},
        {"a start one millisecond earlier ends the running plan now",
         [&] {
             // Starting one millisecond earlier makes the running plan end at exactly now, so it
             // becomes expired: {2, 1, 1}.
             return program("running").update({{"startDate", "2024-03-30T12:00:00.000"}});
         },
         Count{2, 1, 1}},
        {"a field the rule does not read changes nothing",
         [&] {
             // Changing only notes must leave the split as it was.
             return program("running").update({{"notes", "short"}});
         },
         Count{2, 1, 1}},
        {"a leaving plan counts no more", [&] { return program("ending").remove(); }, Count{1, 0, 1}},
        {"a plan without start counts in the total only",
         [&] {
             // A new plan with no startDate raises the total alone: {2, 0, 1}.
             return program("undated").set({{"coachId", uid()}, {"duration", 3}});
         },
         Count{2, 0, 1}},
        {"a plan given to another coach leaves",
         [&] {
             // Moving the running plan to another coach drops it from the card: {1, 0, 0}.
             return program("running").update({{"coachId", "otherCoach"}});
         },
         Count{1, 0, 0}},
    };
    for (const Step& step : steps) {
        // The write is awaited before the wait starts, so the expectation is checked after the
        // store has the change.
        await(step.write());
        EXPECT_TRUE(programsReach(step.programs)) << step.what;
    }
    // Flipping the frozen player to active moves one from second to first: {1, 1, 0}. The programs
    // card stays {1, 0, 0}.
    await(cloud::Store::instance().doc("players/frozen").update({{"isActive", true}}));
    EXPECT_TRUE(waitFor([&] { return home->countsOf("playersCard") == Count{1, 1, 0}; }));
    EXPECT_EQ(home->countsOf("programsCard"), (Count{1, 0, 0}));
}

}  // namespace

namespace {

// ---- text from other users -----------------------------------------------------------------------------

class HostileTextsOnTheDashboard : public CoachTabsTest, public ::testing::WithParamInterface<HostileText> {};

TEST_P(HostileTextsOnTheDashboard, ShowAsTypedAndStayApartInsideSentences) {
    const QString typed = GetParam().text;
    // The same text goes into every field, as UTF-8 for the store and as QString for comparison.
    const std::string text = typed.toStdString();
    // The coach's own name, later read from the home tab's "coachName" and the profile's
    // "profileName".
    seedCoach({{"name", text}});
    // Name, goal and phone all carry the text, so every line of the player's card is checked.
    addDocument("players", {{"coachId", uid()},
                            {"name", text},
                            {"goal", text},
                            {"phone", text},
                            {"joinedAt", "2024-01-01T10:00:00.000"}});
    auto* dashboard = openDashboard();
    auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
    ASSERT_NE(home, nullptr);
    expectShownAsTyped(home, "coachName", typed);

    dashboard->selectTab(1);
    auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
    ASSERT_NE(tab, nullptr);
    // The first card is enough, since only one player exists.
    ASSERT_TRUE(waitFor([&] { return tab->findChild<QWidget*>(QStringLiteral("playerCard")) != nullptr; }));
    QWidget* card = tab->findChild<QWidget*>(QStringLiteral("playerCard"));
    for (const char* label : {"playerName", "playerSecondLine", "playerPhone"})
        expectShownAsTyped(card, label, typed);

    // The gym's own texts, for the profile's sentence about the gym.
    QPointer<QWidget> shell(dashboard);
    m_navigator->pushAndRemoveAll(new QWidget);
    m_navigator->finishTransitions();
    ASSERT_TRUE(waitFor([&] { return shell.isNull(); }));
    // The gym's brandName and phone in tenants/<kGym> take the text, for the delete-account
    // dialog's sentence.
    await(cloud::Store::instance()
              .doc(std::string("tenants/") + kGym)
              .update({{"brandName", text}, {"phone", text}}));
    auto* profile = new torvel::CoachProfileScreen();
    m_navigator->push(profile);
    // The profile loads asynchronously, so its labels are only read once it reaches the Profile
    // page.
    ASSERT_TRUE(waitFor([&] { return profile->page() == torvel::CoachProfileScreen::Page::Profile; }));
    expectShownAsTyped(profile, "profileName", typed);
    await(profile->showDeleteAccountContactDialog(QString::fromLatin1(kGym)));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (dialog = find<QWidget>(m_navigator.get(), "deleteAccountDialog")) != nullptr; }));
    // Plain-text format means any markup in the text shows literally rather than being rendered.
    EXPECT_EQ(find<QLabel>(dialog, "deleteAccountText")->textFormat(), Qt::PlainText);
    expectShownAsTyped(dialog, "gymPhone", typed);
    // The gym's name is set apart: whatever it holds ends before the rest of the sentence goes on.
    const QString sentence = find<QLabel>(dialog, "deleteAccountText")->text();
    // U+2069 is the Unicode pop-directional-isolate mark. It closes the isolated run that holds
    // the gym's name.
    const qsizetype end = sentence.indexOf(QChar(0x2069));
    ASSERT_GE(end, 0);
    // The run opens with the last left-to-right isolate (U+2066) before the close. Failing that,
    // the last right-to-left isolate (U+2067) is used.
    const qsizetype start = sentence.lastIndexOf(QChar(0x2066), end) >= 0
                                ? sentence.lastIndexOf(QChar(0x2066), end)
                                : sentence.lastIndexOf(QChar(0x2067), end);
    ASSERT_GE(start, 0);
    // Only the characters between the two marks are compared with the typed text, so the name ends
    // where the isolate closes.
    EXPECT_TRUE(showsAsTyped(sentence.mid(start + 1, end - start - 1), typed));
}

// One instance per hostile text, named by its name field.
INSTANTIATE_TEST_SUITE_P(Texts, HostileTextsOnTheDashboard, ::testing::ValuesIn(hostileTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ---- closed while waiting ------------------------------------------------------------------------------

struct DashboardClosingCase {
    // Becomes part of the test name, together with Answered or Failed.
    const char* name;
    // Opens the screen on top of the one under it and starts what waits on the store.
    std::function<QWidget*(CoachTabsTest&)> openAndStart;
};

// Parameters are a closing case and whether the held store calls are answered (true) or failed
// (false).
class DashboardScreensClosedWhileWaiting
    : public CoachTabsTest,
      public ::testing::WithParamInterface<std::tuple<DashboardClosingCase, bool>> {
  public:
    using CoachTabsTest::openDashboard;
    using CoachTabsTest::waitFor;

    // Public access to the navigator, so the case lambdas can push screens after casting the
    // fixture.
    platform::toolkit::Navigator& navigator() { return *m_navigator; }

    // Null until holdStore runs, and the test asserts it was set.
    std::unique_ptr<HeldCalls> m_held;

    // Wraps the messenger's cloud store channel in HeldCalls. The callback given to it drops every
    // CloudStorePlugin from m_plugins and adds a new one on the messenger's host side with the
    // same backend.
    void holdStore() {
        m_held = std::make_unique<HeldCalls>(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
    }
};

TEST_P(DashboardScreensClosedWhileWaiting, ShowNothingAndCloseNothingElse) {
    // c opens the screen and starts a store call; answered picks answer() or fail() for the held
    // calls.
    const auto& [c, answered] = GetParam();
    seedCoach();
    // One player gives the players tab a card with an "activeSwitch" to click.
    addDocument("players", {{"coachId", uid()}, {"name", "Ahmed"}, {"joinedAt", "2024-01-01T10:00:00.000"}});
    // A plain screen under the tested one. After the pop it must be current again, so the pop
    // closed nothing else.
    auto* base = new QWidget;
    m_navigator->push(base);
    m_navigator->finishTransitions();
    QPointer<QWidget> screen = c.openAndStart(*this);
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(m_held != nullptr);
    // At least one store call must be held. Otherwise closing the screen would test nothing.
    ASSERT_TRUE(waitFor([&] { return m_held->count() > 0; })) << "nothing waited on the store";

    // The screen is popped and destroyed before the held calls are released. Their replies then
    // arrive after it is gone.
    m_navigator->pop();
    m_navigator->finishTransitions();
    ASSERT_TRUE(waitFor([&] { return screen.isNull(); }));
    if (answered)
        m_held->answer();
    else
        m_held->fail();
    // 300 ms lets any reply handling run, including anything that might pop screens or show a
    // message.
    QTest::qWait(300);
    // Neither an answer nor a failure may close the base screen or leave a message on screen.
    EXPECT_EQ(m_navigator->currentScreen(), base);
    EXPECT_EQ(messageText(), QString());
}

const std::vector<DashboardClosingCase>& dashboardClosingCases() {
    static const std::vector<DashboardClosingCase> cases{
        {"PlayersTabFreeze",
         [](CoachTabsTest& base) -> QWidget* {
             // The cast holds because these cases are only used by
             // DashboardScreensClosedWhileWaiting.
             auto& t = static_cast<DashboardScreensClosedWhileWaiting&>(base);
             auto* dashboard = t.openDashboard();
             dashboard->selectTab(1);
             auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
             QCheckBox* toggle = nullptr;
             // The wait's result is not checked. If no switch appears, toggle stays null, nothing
             // is clicked, and the test fails at the held-count assertion.
             t.waitFor([&] { return (toggle = tab->findChild<QCheckBox*>(QStringLiteral("activeSwitch"))); });
             // The first loads get 100 ms before holding starts.
             QTest::qWait(100);
             // Holding starts just before the click, so the store call the toggle makes is the one
             // held.
             t.holdStore();
             if (toggle != nullptr)
                 toggle->click();
             return dashboard;
         }},
        {"CoachProfileSave",
         [](CoachTabsTest& base) -> QWidget* {
             auto& t = static_cast<DashboardScreensClosedWhileWaiting&>(base);
             auto* profile = new torvel::CoachProfileScreen();
             t.navigator().push(profile);
             // The save is only started once the profile page has loaded.
             t.waitFor([&] { return profile->page() == torvel::CoachProfileScreen::Page::Profile; });
             QTest::qWait(100);
             t.holdStore();
             // saveProfile is called directly with a name and phone, so its store write is held.
             profile->saveProfile(QStringLiteral("Karim"), QStringLiteral("0770"));
             return profile;
         }},
    };
    return cases;
}

// Two cases times answered or failed gives four tests, named for example
// "PlayersTabFreezeAnswered".
INSTANTIATE_TEST_SUITE_P(Screens, DashboardScreensClosedWhileWaiting,
                         ::testing::Combine(::testing::ValuesIn(dashboardClosingCases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Answered" : "Failed");
                         });

}  // namespace

namespace {

// The coach's count cards stand on the gym's card colour, as the owner's do, and their numbers read on it,
// for a light and a dark brand alike.
TEST_F(CoachTabsTest, TheHomeCardsStandOnTheGymsCardColour) {
    // A dark and a light card colour, each with the same primary colour, in one test.
    for (const char* card : {"0xff1b1b1b", "0xfffff8e1"}) {
        seedCoach({}, {{"cardColor", card}, {"primaryColor", "0xff212121"}});
        auto* dashboard = openDashboard();
        auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
        ASSERT_NE(home, nullptr);
        // The tiles are grabbed only after the players card has counts. The 50 ms pause after that
        // lets them paint.
        ASSERT_TRUE(waitFor([&] { return home->countsOf(QStringLiteral("playersCard")).has_value(); }));
        QTest::qWait(50);
        // The expected ground is the card colour parsed with the same helper, with an invalid
        // QColor as fallback.
        const QColor expected = torvel::coach::hexToColor(QString::fromLatin1(card), QColor());
        for (auto* tile : home->cards()) {
            const QImage picture = tile->grab().toImage();
            // Inside the border, beside the content.
            const QColor background = picture.pixelColor(picture.width() / 2, 4);
            // rgb() drops alpha, so only the colour channels are compared.
            EXPECT_EQ(background.rgb(), expected.rgb()) << tile->objectName().toStdString() << " on " << card;
            // ensurePolished applies the style before the palette is read, so the number's colour
            // is the one it is drawn with.
            tile->valueLabel()->ensurePolished();
            const QColor number = tile->valueLabel()->palette().color(QPalette::WindowText);
            // The number's colour must reach 4.5:1 against the card colour.
            EXPECT_GE(torvel::kit::contrastRatio(number, expected), 4.5) << tile->objectName().toStdString();
        }
        // Replacing the whole stack closes this dashboard before the next colour's coach is
        // seeded.
        m_navigator->pushAndRemoveAll(new QWidget);
        m_navigator->finishTransitions();
    }
}

struct CardColourCase {
    const char* name;
    const char* card;
};

class SplitFiguresOnTheCardColour : public CoachTabsTest,
                                    public ::testing::WithParamInterface<CardColourCase> {};

// The green and red figures under a card's number read at 4.5:1 on their chips, whatever colour the gym
// gave its cards: light hues, white, cream and dark alike.
TEST_P(SplitFiguresOnTheCardColour, ReachFourAndAHalfToOne) {
    // One active and one frozen player, so both chips on the players card show a figure: {2, 1,
    // 1}.
    addDocument("players", {{"coachId", uid()}, {"isActive", true}, {"joinedAt", "2024-01-01T10:00:00.000"}});
    addDocument("players",
                {{"coachId", uid()}, {"isActive", false}, {"joinedAt", "2024-01-02T10:00:00.000"}});
    seedCoach({}, {{"cardColor", GetParam().card}});
    m_navigator->resize(800, 600);
    auto* dashboard = openDashboard();
    auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
    ASSERT_NE(home, nullptr);
    // spinUntil instead of waitFor, with the exact players split as its condition.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return home->countsOf(QStringLiteral("playersCard")) == torvel::coach::SplitCount{2, 1, 1};
    }));
    int checked = 0;
    // Every tile and both chips are checked. Chips that are missing or hidden are skipped.
    for (auto* tile : home->cards()) {
        const QImage picture = tile->grab().toImage();
        for (const char* name : {"activeCount", "frozenCount"}) {
            auto* chip = tile->findChild<QLabel*>(QString::fromLatin1(name));
            if (chip == nullptr || !chip->isVisible())
                continue;
            chip->ensurePolished();
            const QColor ink = chip->palette().color(QPalette::WindowText);
            // The chip's wash as it shows on the card, beside the text.
            const QColor wash = picture.pixelColor(chip->mapTo(tile, QPoint(3, chip->height() / 2)));
            EXPECT_GE(torvel::kit::contrastRatio(ink, wash), 4.5)
                << tile->objectName().toStdString() << " " << name << ": " << ink.name().toStdString()
                << " on " << wash.name().toStdString();
            ++checked;
        }
    }
    // At least two chips must be checked, so the loop cannot pass by skipping everything.
    EXPECT_GE(checked, 2);
}

// Nine card colours, from light hues through white and cream to dark and navy.
INSTANTIATE_TEST_SUITE_P(
    Gyms, SplitFiguresOnTheCardColour,
    ::testing::Values(CardColourCase{"Orange", "0xffff9800"}, CardColourCase{"DeepOrange", "0xffff5722"},
                      CardColourCase{"Amber", "0xffffc107"}, CardColourCase{"LightBlue", "0xff03a9f4"},
                      CardColourCase{"LightGreen", "0xff8bc34a"}, CardColourCase{"White", "0xffffffff"},
                      CardColourCase{"Cream", "0xfffff8e1"}, CardColourCase{"Dark", "0xff1b1b1b"},
                      CardColourCase{"Navy", "0xff0d47a1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each figure under a card's number says what it counts, in the user's language: players are active or
// frozen, plans running or expired.
// The library's header: its title and its count read at 4.5:1 on the gym's colour, the default blue and a
// light one alike.
TEST_F(CoachTabsTest, TheLibraryHeaderReadsOnTheGymsColour) {
    // One exercise, so the library tab shows its "allExercisesCard" header and "exerciseTotal"
    // count.
    addDocument("exercises", {{"coachId", uid()}, {"name", "Press"}, {"targetMuscle", "chest"}});
    for (const char* primary : {"", "0xff2196f3", "0xff03a9f4"}) {
        // The empty entry seeds the coach without any primary colour. The other two set it
        // explicitly.
        if (*primary == '\0')
            seedCoach();
        else
            seedCoach({}, {{"primaryColor", primary}});
        m_navigator->resize(800, 600);
        auto* dashboard = openDashboard();
        // Tab index 2 is the library.
        dashboard->selectTab(2);
        QWidget* header = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (header = dashboard->findChild<QWidget*>(QStringLiteral("allExercisesCard"))) != nullptr &&
                   header->isVisible();
        })) << primary;
        const QImage picture = header->grab().toImage();
        // The ground is sampled four pixels in from the left at half height.
        const QColor ground = picture.pixelColor(4, header->height() / 2);
        auto* count = header->findChild<QLabel*>(QStringLiteral("exerciseTotal"));
        ASSERT_NE(count, nullptr);
        count->ensurePolished();
        // Every non-empty label in the header is checked, not only the count.
        for (auto* text : header->findChildren<QLabel*>()) {
            if (text->text().isEmpty())
                continue;
            text->ensurePolished();
            // The label's colour is passed through laidOver with the ground before the ratio is
            // taken.
            const QColor ink = torvel::kit::laidOver(text->palette().color(QPalette::WindowText), ground);
            EXPECT_GE(torvel::kit::contrastRatio(ink, ground), 4.5)
                << primary << " " << text->text().toStdString() << ": " << ink.name().toStdString() << " on "
                << ground.name().toStdString();
        }
        // Pops the dashboard before the next colour's pass.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(CoachTabsTest, TheSplitFiguresSayWhatTheyCountInBothLanguages) {
    // The locale in force before the test, set back at the end.
    const QString before = m_localization->locale();
    // Two active players and one frozen one give players {3, 2, 1}. No plans exist, so the plan
    // cards show zeros.
    addDocument("players", {{"coachId", uid()}, {"isActive", true}, {"joinedAt", "2024-01-01T10:00:00.000"}});
    addDocument("players", {{"coachId", uid()}, {"isActive", true}, {"joinedAt", "2024-01-02T10:00:00.000"}});
    addDocument("players",
                {{"coachId", uid()}, {"isActive", false}, {"joinedAt", "2024-01-03T10:00:00.000"}});
    seedCoach();
    m_navigator->resize(800, 600);
    auto* dashboard = openDashboard();
    // The dashboard builds its home anew in the other language.
    const auto shownHome = [&]() -> torvel::CoachHomeTab* {
        // Returns the first visible home tab, or null while none is visible.
        for (auto* home : dashboard->findChildren<torvel::CoachHomeTab*>()) {
            if (home->isVisible())
                return home;
        }
        return nullptr;
    };
    struct Expected {
        const char* locale;
        const char* card;
        QString active;
        QString inactive;
    };
    // The English rows come first, then the Arabic ones. Setting the same locale again for the
    // next row only adds another wait.
    for (const Expected& e :
         {Expected{"en", "playersCard", QStringLiteral("2 Active"), QStringLiteral("1 Frozen")},
          Expected{"en", "programsCard", QStringLiteral("0 Active"), QStringLiteral("0 Expired")},
          Expected{"en", "dietsCard", QStringLiteral("0 Active"), QStringLiteral("0 Expired")},
          Expected{"ar", "playersCard", QStringLiteral("2 نشط"), QStringLiteral("1 مجمّد")},
          Expected{"ar", "programsCard", QStringLiteral("0 ساري"), QStringLiteral("0 منتهي")},
          Expected{"ar", "supplementsCard", QStringLiteral("0 ساري"), QStringLiteral("0 منتهي")}}) {
        m_localization->setLocale(QString::fromLatin1(e.locale));
        // The wait needs a visible home with the players split, so the chips read are from the
        // rebuilt home.
        ASSERT_TRUE(testsupport::spinUntil([&] {
            return shownHome() != nullptr &&
                   shownHome()->countsOf(QStringLiteral("playersCard")) == torvel::coach::SplitCount{3, 2, 1};
        })) << e.locale;
        auto* tile = shownHome()->findChild<QWidget*>(QString::fromLatin1(e.card));
        ASSERT_NE(tile, nullptr) << e.card;
        auto* active = tile->findChild<QLabel*>(QStringLiteral("activeCount"));
        auto* inactive = tile->findChild<QLabel*>(QStringLiteral("frozenCount"));
        ASSERT_TRUE(active != nullptr && inactive != nullptr) << e.card;
        // Both chips must be visible even when their figure is 0.
        EXPECT_TRUE(active->isVisible() && inactive->isVisible()) << e.card;
        EXPECT_EQ(active->text(), e.active) << e.locale << " " << e.card;
        EXPECT_EQ(inactive->text(), e.inactive) << e.locale << " " << e.card;
    }
    m_localization->setLocale(before);
}

// The welcome lines stand on the gym's page colour: whatever text colours the gym chose, they read on it.
TEST_F(CoachTabsTest, TheWelcomeLinesReadOnLightAndDarkPages) {
    // A page colour with the gym's text and sub-text colours.
    struct Page {
        const char* background;
        const char* text;
        const char* subText;
    };
    // The first page sets dark greys on black, and the last sets white and near-white on white.
    // Used as given, those colours would not read, so the labels' shown colours must differ from
    // them.
    for (const Page& page :
         {Page{"0xff000000", "0xff212121", "0xff424242"}, Page{"0xfff5f5f5", "0xff000000", "0xff9e9e9e"},
          Page{"0xffffffff", "0xffffffff", "0xfff5f5f5"}}) {
        seedCoach(
            {},
            {{"backgroundColor", page.background}, {"textColor", page.text}, {"subTextColor", page.subText}});
        auto* dashboard = openDashboard();
        auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
        ASSERT_NE(home, nullptr);
        // Parsed with the same helper as the gym's colours, with an invalid QColor as fallback.
        const QColor background = torvel::coach::hexToColor(QString::fromLatin1(page.background), QColor());
        for (const char* name : {"coachName", "welcomeSubtitle"}) {
            auto* label = home->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            label->ensurePolished();
            // The label's colour after polishing, which is what the 4.5:1 check reads.
            const QColor ink = label->palette().color(QPalette::WindowText);
            EXPECT_GE(torvel::kit::contrastRatio(ink, background), 4.5) << name << " on " << page.background;
        }
        // Replacing the whole stack closes this dashboard before the next page is seeded.
        m_navigator->pushAndRemoveAll(new QWidget);
        m_navigator->finishTransitions();
    }
}

}  // namespace

namespace {

// Every page the coach reaches about one player wears his home's bar, in the gym's colour: through the
// player card, the card's edit button, the profile's photo, tool, nutrition and training history cards, a
// program's schedule, the add button and the exercise library; the program builder stays blue.
TEST_F(CoachTabsTest, PlayerPagesWearTheHomeBar) {
    // One player, p0, to open from the players tab.
    seedPlayers(1);
    seedCoach({}, {{"primaryColor", "0xffc2185b"}});
    // The home bar's colour is the gym's primary passed through readableUnderWhite. Every player
    // page's bar is compared with this value.
    const QColor home = torvel::kit::readableUnderWhite(QColor(0xc2, 0x18, 0x5b));
    auto* dashboard = openDashboard();
    auto* homeBar = dashboard->findChild<torvel::AppBar*>();
    ASSERT_NE(homeBar, nullptr);
    // The test waits for the home bar to take this colour before opening any player page.
    ASSERT_TRUE(waitFor([&] { return homeBar->background() == home; }));
    dashboard->selectTab(1);
    auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->cardOf(QStringLiteral("p0")) != nullptr; }));

    // After finishing transitions, returns the background of the first AppBar on the top screen.
    // It gives an invalid QColor when there is no screen or no bar.
    const auto barOf = [&] {
        m_navigator->finishTransitions();
        QWidget* top = m_navigator->currentScreen();
        auto* bar = top != nullptr ? top->findChild<torvel::AppBar*>() : nullptr;
        return bar != nullptr ? bar->background() : QColor();
    };
    const auto back = [&] {
        m_navigator->pop();
        m_navigator->finishTransitions();
    };
    // An ASSERT inside a lambda only leaves the lambda. A null widget records a failure, skips the
    // click, and the test goes on.
    const auto click = [](QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };

    click(tab->cardOf(QStringLiteral("p0")));
    // A click on the card must open the player's profile as the top screen.
    auto* profile = qobject_cast<torvel::PlayerProfileScreen*>(m_navigator->currentScreen());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(barOf(), home) << "profile";
    // The nutrition pages give no colour of their own: they wear the profile's bar.
    for (const char* card : {"photosButton", "toolsButton", "assignDietButton", "dietLogButton",
                             "assignSupplementsButton", "supplementsLogButton"}) {
        auto* button = profile->findChild<QPushButton*>(QString::fromLatin1(card));
        click(button);
        ASSERT_NE(m_navigator->currentScreen(), profile) << card;
        EXPECT_EQ(barOf(), home) << card;
        back();
    }
    // Nor do the training history and a program's schedule opened from it.
    addDocument("programs", {{"coachId", uid()},
                             {"playerId", "p0"},
                             {"title", "Strength"},
                             {"startDate", "2024-03-30T12:00:00.001"}});
    click(profile->findChild<QPushButton*>(QStringLiteral("programArchiveButton")));
    QWidget* history = m_navigator->currentScreen();
    ASSERT_NE(history, profile) << "history";
    EXPECT_EQ(barOf(), home) << "history";
    QWidget* program = nullptr;
    // Keeps the last matching child, so whichever program card is found opens the schedule.
    ASSERT_TRUE(waitFor([&] {
        for (auto* card : history->findChildren<QWidget*>())
            if (card->objectName().startsWith(QStringLiteral("programCard_")))
                program = card;
        return program != nullptr;
    }));
    click(program);
    ASSERT_NE(m_navigator->currentScreen(), history) << "schedule";
    EXPECT_EQ(barOf(), home) << "schedule";
    // The first back leaves the schedule and the second leaves the history, returning to the
    // profile.
    back();
    back();
    // The program builder has a colour of its own.
    click(profile->findChild<QPushButton*>(QStringLiteral("newCourseButton")));
    ASSERT_NE(m_navigator->currentScreen(), profile) << "builder";
    // The builder's bar is expected in blue(700) through readableUnderWhite, not in the gym's
    // colour.
    EXPECT_EQ(barOf(), torvel::kit::readableUnderWhite(torvel::kit::blue(700))) << "builder";
    // The first back closes the builder and the second closes the profile, back to the dashboard.
    back();
    back();

    // The card's own edit button opens the add-player form for that player.
    click(tab->cardOf(QStringLiteral("p0"))->findChild<QToolButton*>(QStringLiteral("editPlayerButton")));
    ASSERT_NE(qobject_cast<torvel::AddPlayerScreen*>(m_navigator->currentScreen()), nullptr);
    EXPECT_EQ(barOf(), home) << "edit form";
    back();

    // The dashboard's floating button opens an empty add-player form.
    click(dashboard->findChild<torvel::kit::FloatingButton*>());
    ASSERT_NE(qobject_cast<torvel::AddPlayerScreen*>(m_navigator->currentScreen()), nullptr);
    EXPECT_EQ(barOf(), home) << "new player form";
    back();

    // The exercise library, from its tab.
    addDocument("exercises", {{"coachId", uid()}, {"name", "Press"}, {"targetMuscle", "chest"}});
    // After the exercise is added, tab index 2 shows the library header, and clicking it opens the
    // library.
    dashboard->selectTab(2);
    QWidget* all = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (all = dashboard->findChild<QWidget*>(QStringLiteral("allExercisesCard"))) != nullptr;
    }));
    click(all);
    ASSERT_NE(m_navigator->currentScreen(), dashboard) << "library";
    EXPECT_EQ(barOf(), home) << "library";
}

}  // namespace
