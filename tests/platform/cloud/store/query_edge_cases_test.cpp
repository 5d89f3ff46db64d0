// Queries at their edges: NaN, refused queries and collection groups at any depth.

#include <functional>
#include <limits>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

// No documents are seeded for the invalid cases, so every refusal comes from the shape of the
// query, not from data.
const Query kEdgeItems = Query::collection("items");

// NaN equals only NaN and sorts before every other number; a range never matches it, and a range with a NaN
// operand matches nothing. Each case is checked through the query and through count().
const std::vector<std::pair<std::string, EncodableMap>>& numbers() {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Built once on first call and shared by every case. The document with id text holds a string,
    // so it sorts after all numbers, and tag u marks only half.
    static const std::vector<std::pair<std::string, EncodableMap>> items = {
        {"nan", doc({{"x", std::numeric_limits<double>::quiet_NaN()}, {"tag", "t"}})},
        {"low", doc({{"x", -kInfinity}, {"tag", "t"}})},
        {"minus", doc({{"x", -1}, {"tag", "t"}})},
        {"zero", doc({{"x", 0.0}, {"tag", "t"}})},
        {"half", doc({{"x", 1.5}, {"tag", "u"}})},
        {"high", doc({{"x", kInfinity}, {"tag", "t"}})},
        {"text", doc({{"x", "t"}, {"tag", "t"}})},
    };
    return items;
}

class NaNSemantics : public StoreTest, public ::testing::WithParamInterface<QueryCase> {
  protected:
    // Seeding in SetUp gives every case the same seven documents in a fresh store.
    void SetUp() override {
        StoreTest::SetUp();
        seed("numbers", numbers());
    }
};

TEST_P(NaNSemantics, QueryAndCountAgree) {
    Query query = GetParam().build({});
    auto result = m_store->runQuery(query);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(idsOf(*result), GetParam().expected);
    // count() must match the length of the result list, so both paths follow the same NaN rules.
    auto counted = m_store->count(query);
    ASSERT_TRUE(counted.ok()) << counted.error().message;
    EXPECT_EQ(*counted, static_cast<std::int64_t>(GetParam().expected.size()));
}

const Query kNumbers = Query::collection("numbers");
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where a case filters on x with an inequality, results come in x order. Equality and In add no
// field order, so their matches come in document id order.
const QueryCase kNaNCases[] = {
    {"OrderPutsNaNFirst",
     [](auto&) { return kNumbers.orderBy("x"); },
     {"nan", "low", "minus", "zero", "half", "high", "text"}},
    {"EqualityMatchesOnlyNaN", [](auto&) { return kNumbers.where("x", FilterOp::Equal, kNaN); }, {"nan"}},
    {"NegativeNaNPayloadEqualsNaN",
     [](auto&) {
         // A negated signalling NaN differs from the stored quiet NaN in sign and payload bits,
         // yet it still matches. NaN equality goes by value class, not by bits.
         return kNumbers.where("x", FilterOp::Equal, -std::numeric_limits<double>::signaling_NaN());
     },
     {"nan"}},
    {"InMatchesNaN",
     [](auto&) {
         // The result order is half, then nan: with no field order, ids sort alphabetically. In
         // NaN order, nan would come first.
         return kNumbers.where("x", FilterOp::In, EncodableList{kNaN, 1.5});
     },
     {"half", "nan"}},
    {"NotEqualToNaNKeepsEveryOtherValue",
     [](auto&) { return kNumbers.where("x", FilterOp::NotEqual, kNaN); },
     {"low", "minus", "zero", "half", "high", "text"}},
    {"LessThanSkipsNaN",
     [](auto&) { return kNumbers.where("x", FilterOp::Less, 1); },
     {"low", "minus", "zero"}},
    {"AtMostSkipsNaN",
     [](auto&) { return kNumbers.where("x", FilterOp::LessOrEqual, 0); },
     {"low", "minus", "zero"}},
    {"AtLeastMinusInfinitySkipsNaN",
     [](auto&) {
         // Minus infinity as the bound still skips NaN. It also skips text, because a numeric
         // range never matches a string.
         return kNumbers.where("x", FilterOp::GreaterOrEqual, -std::numeric_limits<double>::infinity());
     },
     {"low", "minus", "zero", "half", "high"}},
    {"RangeOrderedDescendingSkipsNaN",
     [](auto&) {
         // The limit of 5 is larger than the three matches, so the descending order alone decides
         // the output.
         return kNumbers.where("x", FilterOp::Less, 1).orderBy("x", Direction::Descending).limit(5);
     },
     {"zero", "minus", "low"}},
    {"RangeWithEqualitySkipsNaN",
     [](auto&) { return kNumbers.where("tag", FilterOp::Equal, "t").where("x", FilterOp::Less, 1); },
     {"low", "minus", "zero"}},
    {"LessThanNaNMatchesNothing", [](auto&) { return kNumbers.where("x", FilterOp::Less, kNaN); }, {}},
    {"AtMostNaNMatchesNothing", [](auto&) { return kNumbers.where("x", FilterOp::LessOrEqual, kNaN); }, {}},
    {"GreaterThanNaNMatchesNothing", [](auto&) { return kNumbers.where("x", FilterOp::Greater, kNaN); }, {}},
    {"AtLeastNaNMatchesNothing",
     [](auto&) { return kNumbers.where("x", FilterOp::GreaterOrEqual, kNaN); },
     {}},
    {"NaNRangeWithEqualityMatchesNothing",
     [](auto&) { return kNumbers.where("tag", FilterOp::Equal, "t").where("x", FilterOp::Greater, kNaN); },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NaNSemantics, ::testing::ValuesIn(kNaNCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
    const char* name;
    Query query;
};

class InvalidQueries : public StoreTest, public ::testing::WithParamInterface<InvalidCase> {};

// The same query goes through runQuery and through count(), and both must refuse it with the same
// code.
TEST_P(InvalidQueries, AreRefusedAsInvalidArgument) {
    auto result = m_store->runQuery(GetParam().query);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "invalid-argument");
    auto counted = m_store->count(GetParam().query);
    ASSERT_FALSE(counted.ok());
    EXPECT_EQ(counted.error().code, "invalid-argument");
}

// Returns the integers 0 to count - 1. Eleven of them is refused by each of the three list
// operators below.
EncodableList values(int count) {
    EncodableList list;
    for (int i = 0; i < count; ++i)
        list.push_back(i);
    return list;
}

// These cases cover a scalar where a list is needed, limitToLast with no order, a cursor of three
// values against one orderBy, an even-segment document path used as a collection, an empty segment
// between two dots, and a server-timestamp sentinel in a filter.
const InvalidCase kInvalidCases[] = {
    {"InWithElevenValues", kEdgeItems.where("n", FilterOp::In, values(11))},
    {"NotInWithElevenValues", kEdgeItems.where("n", FilterOp::NotIn, values(11))},
    {"ArrayContainsAnyWithElevenValues", kEdgeItems.where("n", FilterOp::ArrayContainsAny, values(11))},
    {"InWithoutValues", kEdgeItems.where("n", FilterOp::In, EncodableList{})},
    {"InWithoutList", kEdgeItems.where("n", FilterOp::In, 1)},
    {"LimitToLastWithoutOrder", kEdgeItems.limitToLast(1)},
    {"CursorLongerThanOrder", kEdgeItems.orderBy("n").startAt({1, "a", 3})},
    {"DocumentPathAsCollection", Query::collection("items/a")},
    {"EmptyFieldSegment", kEdgeItems.where("a..b", FilterOp::Equal, 1)},
    {"SentinelInFilter", kEdgeItems.where("n", FilterOp::Equal, field_value::serverTimestamp())},
};

INSTANTIATE_TEST_SUITE_P(Cases, InvalidQueries, ::testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CollectionGroups : public StoreTest {};

// The group matches collections whose last segment is exactly measurements, at depth two and at
// depth four. measurementsArchive shares only a prefix and is left out.
TEST_F(CollectionGroups, FindEveryCollectionWithTheIdAtAnyDepth) {
    seed("players", {{"p1", doc({{"name", "Ann"}})}});
    seed("players/p1/measurements", {{"m1", doc({{"kg", 70}})}, {"m2", doc({{"kg", 71}})}});
    seed("players/p2/measurements", {{"m3", doc({{"kg", 80}})}});
    seed("gyms/g1/players/p9/measurements", {{"m4", doc({{"kg", 60}})}});
    seed("measurementsArchive", {{"x", doc({{"kg", 65}})}});

    auto group = m_store->runQuery(Query::collectionGroup("measurements").orderBy("kg"));
    ASSERT_TRUE(group.ok()) << group.error().message;
    // Sorted by kg, the order is m4 60, m1 70, m2 71, m3 80.
    EXPECT_EQ(idsOf(*group), (std::vector<std::string>{"m4", "m1", "m2", "m3"}));

    // A plain collection query sees only its own collection, not the rest of the group.
    auto one = m_store->runQuery(Query::collection("players/p1/measurements"));
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(idsOf(*one), (std::vector<std::string>{"m1", "m2"}));

    // Of the group's values, only 70, 71 and 80 are above 65, which gives 3. The 65 in
    // measurementsArchive is outside the group and also not above 65.
    auto counted = m_store->count(Query::collectionGroup("measurements").where("kg", FilterOp::Greater, 65));
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(*counted, 3);
}

}  // namespace
}  // namespace platform::cloud::testing
