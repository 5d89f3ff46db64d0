// Queries on top-level fields are served from the field index (never a scan of the collection), and every
// plan the engine picks returns exactly what the in-memory reference rules return.

#include <sqlite3.h>

#include <random>

#include "platform/cloud/store/value_key.h"
#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

// Ten teams by i modulo 10; a score that is the double i*0.5 when i is a multiple of 3 and the
// integer i modulo 97 otherwise (i = 6 gives 3.0, i = 7 gives 7); inactive and "minor" when i is a
// multiple of 4, so 300 of 400 are "major"; and two tags that can repeat (i = 0 gives
// ["k0","k0"]).
EncodableMap player(int i) {
    return EncodableMap{
        {EncodableValue("team"), EncodableValue("t" + std::to_string(i % 10))},
        {EncodableValue("score"),
         i % 3 == 0 ? EncodableValue(i * 0.5) : EncodableValue(std::int64_t{i % 97})},
        {EncodableValue("active"), EncodableValue(i % 4 != 0)},
        {EncodableValue("league"), EncodableValue(i % 4 == 0 ? "minor" : "major")},
        {EncodableValue("tags"),
         EncodableValue(EncodableList{"k" + std::to_string(i % 5), "k" + std::to_string(i % 7)})},
    };
}

// Stores players p0 to p399 in one commit.
class IndexedQueries : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::vector<Write> writes;
        for (int i = 0; i < 400; ++i)
            writes.push_back(Write::set("players/p" + std::to_string(i), player(i)));
        ASSERT_TRUE(m_store->commit(writes).ok());
    }
};

// One named query whose plan must use an index; the name becomes the test's parameter name.
struct PlanCase {
    const char* name;
    Query query;
};

class IndexPlans : public IndexedQueries, public ::testing::WithParamInterface<PlanCase> {};

// Checks the plan text: SQLite's plan says SCAN when it reads a whole table and USING when it
// searches an index.
TEST_P(IndexPlans, SearchAnIndexInsteadOfScanning) {
    // The plan checked below is the embedded engine's, so the test is skipped against the shared
    // server.
    SKIP_ON_SHARED_SERVER();
    // Run it once first: a pair index for a large equality is made on first need.
    ASSERT_TRUE(m_store->runQuery(GetParam().query).ok());
    // The count runs before the plan is read as well.
    ASSERT_TRUE(m_store->count(GetParam().query).ok());
    auto plan = m_store->explainQueryPlan(GetParam().query);
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    std::string text;
    for (const auto& line : *plan)
        text += line + "\n";
    EXPECT_EQ(text.find("SCAN"), std::string::npos) << text;
    EXPECT_NE(text.find("USING"), std::string::npos) << text;
}

const Query kPlayers = Query::collection("players");

// Joins the plan's lines into one text; when the plan fails the text is empty and the expectation
// above has already recorded the failure.
std::string planText(DocumentStore& store, const Query& query) {
    auto plan = store.explainQueryPlan(query);
    EXPECT_TRUE(plan.ok());
    std::string text;
    for (const auto& line : plan.ok() ? *plan : std::vector<std::string>{})
        text += line + "\n";
    return text;
}

// Looks for "eq_value=?" in the plan as the mark of the pair index, at a large equality and at a
// small one.
TEST_F(IndexedQueries, EqualityWithOrderUsesThePairIndexAtAnySize) {
    SKIP_ON_SHARED_SERVER();
    // 300 of 400 documents play in the major league, 40 in team t3: both pages read the pair index.
    for (const Query& query : {kPlayers.where("league", FilterOp::Equal, "major").orderBy("score").limit(5),
                               kPlayers.where("team", FilterOp::Equal, "t3").orderBy("score").limit(5)}) {
        // Running the query first makes the pair index before the plan is read.
        ASSERT_TRUE(m_store->runQuery(query).ok());
        std::string text = planText(*m_store, query);
        EXPECT_NE(text.find("eq_value=?"), std::string::npos) << text;
    }
}

// Bounds on one field make one index range: the scan reads the rows between them, with no probe per row,
// and (ordered on that field) in the query's order, so nothing is sorted afterwards.
struct RangeCase {
    const char* name;
    Query query;
};

class FoldedRanges : public IndexedQueries, public ::testing::WithParamInterface<RangeCase> {};

// Compares each range case with the reference over every player, for the documents and for the
// count, and then checks the plan.
TEST_P(FoldedRanges, ReadOneRangeAndAgreeWithTheReference) {
    const Query& query = GetParam().query;
    auto all = m_store->runQuery(kPlayers);
    ASSERT_TRUE(all.ok());
    auto prepared = prepareQuery(query);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    auto expected = evaluateQuery(*prepared, *all);
    auto actual = m_store->runQuery(query);
    ASSERT_TRUE(actual.ok()) << actual.error().message;
    EXPECT_EQ(idsOf(*actual), idsOf(expected));
    auto counted = m_store->count(query);
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(*counted, static_cast<std::int64_t>(expected.size()));
    if (kOnSharedServer)
        return;  // the plan below is the embedded engine's
    std::string text = planText(*m_store, query);
    // SQLite names a nested query SUBQUERY and a sort step TEMP B-TREE, so neither may appear when
    // one index range serves the query in order.
    EXPECT_EQ(text.find("SUBQUERY"), std::string::npos) << text;
    EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << text;
}

// HalfOpen takes scores from 10 up to but not including 14, integers and doubles alike (p21 gives
// 10.5, p24 gives 12.0, p27 gives 13.5); EmptyBetweenClasses sets a number and a text as its
// bounds, and its expected answer comes from the reference like every other case.
const RangeCase kRangeCases[] = {
    {"HalfOpen", kPlayers.where("score", FilterOp::GreaterOrEqual, 10).where("score", FilterOp::Less, 14)},
    {"ClosedDescending", kPlayers.where("score", FilterOp::LessOrEqual, 30)
                             .where("score", FilterOp::Greater, 20.5)
                             .orderBy("score", Direction::Descending)},
    {"IntAndDoubleBounds",
     kPlayers.where("score", FilterOp::Greater, 5.5).where("score", FilterOp::LessOrEqual, std::int64_t{9})},
    {"ThreeBoundsWithLimit", kPlayers.where("score", FilterOp::Greater, 1)
                                 .where("score", FilterOp::Less, 60)
                                 .where("score", FilterOp::LessOrEqual, 40)
                                 .orderBy("score")
                                 .limit(7)},
    {"WithCursor", kPlayers.where("score", FilterOp::GreaterOrEqual, 10)
                       .where("score", FilterOp::Less, 50)
                       .orderBy("score")
                       .startAfter({20})},
    {"EmptyBetweenClasses",
     kPlayers.where("score", FilterOp::GreaterOrEqual, 10).where("score", FilterOp::Less, "t1")},
    {"Text", kPlayers.where("team", FilterOp::Greater, "t2").where("team", FilterOp::Less, "t5")},
    // Cursors bound the walk too: one value exactly (ties with it in or out as the cursor says), a value and
    // a name by the value, the name checked row by row.
    {"StartAfterATiedValue", kPlayers.orderBy("score").startAfter({20}).limit(8)},
    {"StartAtAndEndAtOneValue", kPlayers.orderBy("score").startAt({20}).endAt({20})},
    {"EndBeforeDescending", kPlayers.orderBy("score", Direction::Descending).endBefore({30}).limit(60)},
    {"LimitToLastEndAt", kPlayers.orderBy("score").endAt({40}).limitToLast(5)},
    {"ValueAndName", kPlayers.orderBy("score").startAfter({20, "p214"}).limit(6)},
    {"RangeAndCursorOnItsField", kPlayers.where("team", FilterOp::Equal, "t4")
                                     .orderBy("score")
                                     .startAfter({20})
                                     .endBefore({60})
                                     .limit(5)},
};

// Each case is named after its name field in the test report.
INSTANTIATE_TEST_SUITE_P(Cases, FoldedRanges, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last two cases use "major", which matches 300 of the 400 players, so they check the pair
// index on a large equality.
const PlanCase kPlanCases[] = {
    {"Equality", kPlayers.where("team", FilterOp::Equal, "t3")},
    {"EqualityOnTwoFields",
     kPlayers.where("team", FilterOp::Equal, "t3").where("active", FilterOp::Equal, true)},
    {"EqualityRangeOrderLimit", kPlayers.where("team", FilterOp::Equal, "t3")
                                    .where("score", FilterOp::Greater, 10)
                                    .orderBy("score")
                                    .limit(5)},
    {"OrderAndLimitWithCursor", kPlayers.orderBy("score").startAfter({20}).limit(5)},
    {"ArrayContains", kPlayers.where("tags", FilterOp::ArrayContains, "k3")},
    {"In", kPlayers.where("team", FilterOp::In, EncodableList{"t1", "t2"})},
    {"CollectionGroupEquality", Query::collectionGroup("players").where("team", FilterOp::Equal, "t1")},
    {"LargeEqualityOrderLimit", kPlayers.where("league", FilterOp::Equal, "major").orderBy("score").limit(5)},
    {"LargeEqualityRangeCount",
     kPlayers.where("league", FilterOp::Equal, "major").where("score", FilterOp::Less, 9)},
};

INSTANTIATE_TEST_SUITE_P(Cases, IndexPlans, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A field has index rows only once a query of its collection id names it, and collection-group queries read
// an index keyed by collection id that exists only for the ids queried as a group: each is made on the first
// such query from the documents already stored, then kept by every commit.
class GroupQueries : public StoreTest {
  protected:
    // Four parents at different depths, all with the collection id "measurements", so a group
    // query over that id covers all of them.
    static constexpr const char* kParents[] = {"measurements", "players/p1/measurements",
                                               "players/p2/measurements", "gyms/g1/players/p9/measurements"};

    void SetUp() override {
        StoreTest::SetUp();
        std::vector<Write> writes;
        // i modulo 4 chooses the parent, so each of the four collections holds 30 of the 120
        // documents.
        for (int i = 0; i < 120; ++i)
            writes.push_back(Write::set(std::string(kParents[i % 4]) + "/m" + std::to_string(i), player(i)));
        // Same fields under other collection ids: never part of the group.
        writes.push_back(Write::set("measurementsArchive/x", player(3)));
        // Another collection id under a player, the same as measurementsArchive at the top:
        // neither may show up in the group.
        writes.push_back(Write::set("players/p1/notes/m1", player(3)));
        ASSERT_TRUE(m_store->commit(writes).ok());
    }

    // Every document of the group, read collection by collection.
    std::vector<DocumentSnapshot> everyMeasurement() {
        // Reads the reference parent by parent, so it never depends on the group index under test.
        std::vector<DocumentSnapshot> all;
        for (const char* parent : kParents) {
            auto documents = m_store->runQuery(Query::collection(parent));
            EXPECT_TRUE(documents.ok());
            for (auto& document : documents.ok() ? *documents : std::vector<DocumentSnapshot>{})
                all.push_back(std::move(document));
        }
        return all;
    }

    // Checks the query's documents and count against the reference over every measurement; the
    // label says at which step a mismatch happened.
    void expectReferenceAnswer(const Query& query, const char* when) {
        auto prepared = prepareQuery(query);
        ASSERT_TRUE(prepared.ok()) << prepared.error().message;
        auto expected = evaluateQuery(*prepared, everyMeasurement());
        auto actual = m_store->runQuery(query);
        ASSERT_TRUE(actual.ok()) << actual.error().message;
        EXPECT_EQ(idsOf(*actual), idsOf(expected)) << when;
        auto counted = m_store->count(query);
        ASSERT_TRUE(counted.ok()) << counted.error().message;
        EXPECT_EQ(*counted, static_cast<std::int64_t>(expected.size())) << when;
    }
};

struct GroupCase {
    const char* name;
    Query query;
};

class GroupShapes : public GroupQueries, public ::testing::WithParamInterface<GroupCase> {};

// Runs each case before and after one commit that removes, rewrites and adds documents, so indexes
// made by the first run must follow the commit.
TEST_P(GroupShapes, AgreeWithTheReferenceBeforeAndAfterWrites) {
    expectReferenceAnswer(GetParam().query, "on the first run");
    std::vector<Write> writes;
    // Removes m0, m7, ... m119, 18 documents across all four parents.
    for (int i = 0; i < 120; i += 7)
        writes.push_back(Write::remove(std::string(kParents[i % 4]) + "/m" + std::to_string(i)));
    // Writes m1, m6, m11, ... with only score and team and the extra flag set; m21, m56 and m91
    // are also in the removals above, in the same commit.
    for (int i = 1; i < 120; i += 5) {
        writes.push_back(Write::set(std::string(kParents[i % 4]) + "/m" + std::to_string(i),
                                    EncodableMap{{EncodableValue("score"), EncodableValue(i % 13)},
                                                 {EncodableValue("team"), EncodableValue("t9")}},
                                    true));
    }
    // Adds m200 to m229 as full players, so the second run meets documents the first run never
    // indexed.
    for (int i = 200; i < 230; ++i)
        writes.push_back(Write::set(std::string(kParents[i % 4]) + "/m" + std::to_string(i), player(i)));
    ASSERT_TRUE(m_store->commit(writes).ok());
    expectReferenceAnswer(GetParam().query, "after writes");
}

const Query kMeasurements = Query::collectionGroup("measurements");

// t9 matches the twelve players with i modulo 10 equal to 9 at first, and the rewritten documents
// after the commit.
const GroupCase kGroupCases[] = {
    {"Equality", kMeasurements.where("team", FilterOp::Equal, "t9")},
    {"Range", kMeasurements.where("score", FilterOp::GreaterOrEqual, 5).where("score", FilterOp::Less, 11)},
    {"OrderLimitCursor", kMeasurements.orderBy("score", Direction::Descending).startAfter({40}).limit(9)},
    {"EqualityOrderLimit", kMeasurements.where("league", FilterOp::Equal, "major").orderBy("score").limit(6)},
    {"ArrayContainsAny", kMeasurements.where("tags", FilterOp::ArrayContainsAny, EncodableList{"k1", "k6"})},
    {"InWithRange", kMeasurements.where("team", FilterOp::In, EncodableList{"t1", "t9"})
                        .where("score", FilterOp::Greater, 3)},
    {"Everything", kMeasurements},
};

INSTANTIATE_TEST_SUITE_P(Cases, GroupShapes, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts index rows directly in the database to show which fields and collection ids a query has
// made rows for.
TEST_F(GroupQueries, OnlyFieldsAndGroupsAQueryNamedPayForIndexRows) {
    SKIP_ON_SHARED_SERVER();
    // Opens the store's database file on its own connection and counts rows of the named table for
    // one collection id and one field.
    auto rows = [&](const std::string& table, const char* collectionId, const char* field) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::string sql = "SELECT count(*) FROM " + table + " WHERE collection_id=? AND field=?";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        sqlite3_bind_text(statement, 1, collectionId, -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, field, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
        int count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    };
    // No query has named team yet, so it has no rows.
    EXPECT_EQ(rows("field_index", "measurements", "team"), 0);
    // A plain collection query under one parent makes rows for every document with the collection
    // id "measurements": 120, not the 30 of that parent.
    expectReferenceAnswer(Query::collection("players/p1/measurements").where("team", FilterOp::Equal, "t1"),
                          "first query naming the field");
    EXPECT_EQ(rows("field_index", "measurements", "team"), 120)
        << "made from every stored document of the id";
    EXPECT_EQ(rows("field_index", "measurements", "score"), 0);
    // A plain collection query makes no group-index rows.
    EXPECT_EQ(rows("group_index", "measurements", "team"), 0);
    // An equality with an order, served by the pair index, which makes no per-field rows for
    // either field as checked below.
    expectReferenceAnswer(Query::collection("players/p1/measurements")
                              .where("league", FilterOp::Equal, "major")
                              .orderBy("score"),
                          "a page the pair index serves");
    // A page with a cursor and a limit, checked against the reference over players/p2/measurements
    // alone.
    auto page = Query::collection("players/p2/measurements")
                    .where("league", FilterOp::Equal, "major")
                    .orderBy("score")
                    .startAfter({20})
                    .limit(4);
    auto prepared = prepareQuery(page);
    ASSERT_TRUE(prepared.ok());
    auto all = m_store->runQuery(Query::collection("players/p2/measurements"));
    ASSERT_TRUE(all.ok());
    auto paged = m_store->runQuery(page);
    ASSERT_TRUE(paged.ok());
    EXPECT_EQ(idsOf(*paged), idsOf(evaluateQuery(*prepared, *all)));
    EXPECT_EQ(rows("field_index", "measurements", "league"), 0) << "the pair index holds both fields";
    EXPECT_EQ(rows("field_index", "measurements", "score"), 0);

    // The first group query over "measurements" makes group rows for team, one per document.
    expectReferenceAnswer(kMeasurements.where("team", FilterOp::Equal, "t1"), "first group query");
    EXPECT_EQ(rows("group_index", "measurements", "team"), 120);
    expectReferenceAnswer(kMeasurements.where("tags", FilterOp::ArrayContains, "k6"), "a list named later");
    // Each document gives one row for the whole list and one per distinct element: two when i
    // modulo 5 equals i modulo 7 (i = 0 to 4, 35 to 39, 70 to 74, 105 to 109), three otherwise, so
    // 20*2 + 100*3 = 340.
    int tagRows = 0;  // the list itself and each distinct element
    for (int i = 0; i < 120; ++i)
        tagRows += i % 5 == i % 7 ? 2 : 3;
    EXPECT_EQ(rows("group_index", "measurements", "tags"), tagRows);
    EXPECT_EQ(rows("field_index", "measurements", "tags"), tagRows);

    // player(5) has the tags k0 and k5, so a stored measurement adds three tag rows and one team
    // row; the document under "notes" adds none, since no query named that id.
    ASSERT_TRUE(m_store->set("players/p2/measurements/new", player(5)).ok());
    ASSERT_TRUE(m_store->set("players/p2/notes/new", player(5)).ok());
    EXPECT_EQ(rows("field_index", "measurements", "team"), 121);
    EXPECT_EQ(rows("group_index", "measurements", "tags"), tagRows + 3);
    EXPECT_EQ(rows("field_index", "measurements", "score"), 0);
    EXPECT_EQ(rows("field_index", "notes", "team"), 0);
    expectReferenceAnswer(kMeasurements.where("tags", FilterOp::ArrayContains, "k5"), "after writes");
}

// Random queries over the same documents: the store's answer against the in-memory rules over everything.
TEST_F(IndexedQueries, AgreeWithTheReferenceRulesOnRandomQueries) {
    // Random queries against the reference, with the plans read to show that some of them go
    // through the pair index.
    auto all = m_store->runQuery(kPlayers);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 400u);
    int pairedRounds = 0;
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const FilterOp ops[] = {FilterOp::Equal,           FilterOp::NotEqual, FilterOp::Less,
                            FilterOp::GreaterOrEqual,  FilterOp::In,       FilterOp::ArrayContains,
                            FilterOp::ArrayContainsAny};
    // Every 50th round commits 40 writes and reads the reference again; paths go up to p449, so
    // sets may create players and removes may miss.
    for (int round = 0; round < 300; ++round) {
        if (round % 50 == 49) {
            // Change the collection under indexes made by earlier rounds, then re-read the reference.
            std::vector<Write> writes;
            for (int w = 0; w < 40; ++w) {
                std::string path = "players/p" + std::to_string(pick(450));
                switch (pick(3)) {
                    case 0:
                        writes.push_back(Write::remove(path));
                        break;
                    case 1:
                        writes.push_back(Write::set(path, player(pick(1000))));
                        break;
                    default:
                        // Writes only a score with the extra flag set, leaving the document's
                        // other fields to the store's handling of that flag.
                        writes.push_back(Write::set(
                            path, EncodableMap{{EncodableValue("score"), EncodableValue(pick(90))}}, true));
                }
            }
            ASSERT_TRUE(m_store->commit(writes).ok());
            all = m_store->runQuery(kPlayers);
            ASSERT_TRUE(all.ok());
        }
        Query query = kPlayers;
        int filters = pick(3);
        for (int f = 0; f < filters; ++f) {
            FilterOp op = ops[pick(7)];
            switch (op) {
                case FilterOp::ArrayContains:
                    query = query.where("tags", op, "k" + std::to_string(pick(7)));
                    break;
                case FilterOp::ArrayContainsAny:
                    // Any of two tags, one of them always k1, so the two values may be the same.
                    query = query.where("tags", op, EncodableList{"k" + std::to_string(pick(7)), "k1"});
                    break;
                case FilterOp::In:
                    query = query.where("team", op, EncodableList{"t" + std::to_string(pick(10)), "t4"});
                    break;
                default:
                    // One in four of these draws is a league equality whatever operator was
                    // picked, which gives the pair index a chance.
                    if (pick(4) == 0) {
                        query = query.where("league", FilterOp::Equal, pick(3) ? "major" : "minor");
                    } else if (pick(2)) {
                        // Score filters use the same value as an integer or as a double, from 0 to
                        // 89, since both should match alike.
                        query = query.where(
                            "score", op, pick(2) ? EncodableValue(pick(90)) : EncodableValue(pick(90) * 1.0));
                    } else {
                        // Text bounds on team are kept to less-than, greater-or-equal or equality.
                        query = query.where(
                            "team",
                            op == FilterOp::Less || op == FilterOp::GreaterOrEqual ? op : FilterOp::Equal,
                            "t" + std::to_string(pick(10)));
                    }
            }
        }
        if (pick(2))
            query = query.orderBy(pick(2) ? "score" : "team",
                                  pick(2) ? Direction::Ascending : Direction::Descending);
        // The cursor may be text on a score order or sit on a query without order; the rules
        // reject the second, and the round is skipped.
        if (pick(3) == 0)
            query = query.startAfter({pick(2) ? EncodableValue(pick(60)) : EncodableValue("t5")});
        if (pick(2))
            query = query.limit(1 + pick(30));

        auto prepared = prepareQuery(query);
        if (!prepared.ok())
            continue;  // e.g. a cursor on a query without order
        auto expected = evaluateQuery(*prepared, *all);
        auto actual = m_store->runQuery(query);
        // The plan is read before the asserts, so a round that fails is still counted if it used
        // the pair index.
        if (auto plan = m_store->explainQueryPlan(query); plan.ok()) {
            for (const auto& line : *plan)
                pairedRounds += line.find("eq_value=?") != std::string::npos;
        }
        ASSERT_TRUE(actual.ok()) << actual.error().message;
        ASSERT_EQ(idsOf(*actual), idsOf(expected)) << "round " << round;
        auto counted = m_store->count(query);
        ASSERT_TRUE(counted.ok());
        ASSERT_EQ(*counted, static_cast<std::int64_t>(expected.size())) << "round " << round;
    }
    // Only the embedded engine's plans hold that text.
    if (!kOnSharedServer)
        EXPECT_GT(pairedRounds, 0) << "no round went through the pair index";
}

// The order of value keys is the store's order of values.
struct KeyOrderCase {
    const char* name;
    EncodableValue lower;
    EncodableValue higher;
};

class ValueKeys : public ::testing::TestWithParam<KeyOrderCase> {};

// Value keys must compare as the values do, so an index range over keys returns values in the
// store's order.
TEST_P(ValueKeys, SortLikeTheValues) {
    EXPECT_LT(encodeValueKey(GetParam().lower), encodeValueKey(GetParam().higher));
}

// The cases chain into one order of classes: null, bools, numbers (NaN first), timestamps, text,
// bytes, lists, maps; within a class, 2^53 and 2^53 + 1 stay apart although one double cannot hold
// both, INT64_MAX (about 9.22e18) stays below 1e19, a zero byte inside text sorts below 0x01, and
// a list holding a map still sorts before an empty map.
const KeyOrderCase kKeyOrders[] = {
    {"NullBeforeFalse", EncodableValue(), false},
    {"TrueBeforeNumbers", true, -1e300},
    {"NaNBeforeEveryNumber", std::nan(""), -INFINITY},
    {"NegativeBeforePositive", -1, 0.5},
    {"IntBeforeLargerDouble", 1, 1.5},
    {"BigIntsKeepTheirOrder", std::int64_t{9007199254740992}, std::int64_t{9007199254740993}},
    {"LargestIntBelowLargerDouble", INT64_MAX, 1e19},
    {"NumbersBeforeTimestamps", 1e300, Timestamp{-100, 0}},
    {"TimestampsByNanoseconds", Timestamp{1, 1}, Timestamp{1, 2}},
    {"TimestampsBeforeText", Timestamp{1'000'000'000, 0}, ""},
    {"TextPrefixFirst", "ab", "abc"},
    {"TextWithZeroByte", std::string("a\0", 2), "a\x01"},
    {"TextBeforeBytes", "zzz", Bytes{}},
    {"BytesBeforeLists", Bytes{255}, EncodableList{}},
    {"ShorterListFirst", EncodableList{1}, EncodableList{1, 0}},
    {"ListsBeforeMaps", EncodableList{EncodableMap{}}, EncodableMap{}},
};

// Each case is named after its name field in the test report.
INSTANTIATE_TEST_SUITE_P(Cases, ValueKeys, ::testing::ValuesIn(kKeyOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// 1 and 1.0, 0.0 and -0.0, and 2^60 as an integer and as a double, which it holds exactly, share a
// key; 2^53 + 1 as an integer and 2^53 as a double differ, so no key rounds an integer to a
// double.
TEST(ValueKeysEquality, NumbersOfEqualValueShareAKey) {
    EXPECT_EQ(encodeValueKey(1), encodeValueKey(1.0));
    EXPECT_EQ(encodeValueKey(0.0), encodeValueKey(-0.0));
    EXPECT_EQ(encodeValueKey(std::int64_t{1} << 60),
              encodeValueKey(static_cast<double>(std::int64_t{1} << 60)));
    EXPECT_NE(encodeValueKey(std::int64_t{9007199254740993}), encodeValueKey(9007199254740992.0));
}

}  // namespace
}  // namespace platform::cloud::testing
