// Which documents a query returns and in what order: type classes, missing fields, numeric equality,
// membership filters, cursors and limits.

#include <functional>
#include <limits>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

// One document per kind of value in "n", plus a few other fields to filter on.
const std::vector<std::pair<std::string, EncodableMap>>& catalogue() {
    static const std::vector<std::pair<std::string, EncodableMap>> items = {
        {"a", doc({{"n", 1}, {"tag", "x"}, {"flag", true}, {"arr", EncodableList{1, 2}}})},
        {"b", doc({{"n", 1.0}, {"tag", "y"}, {"flag", false}, {"arr", EncodableList{3}}})},
        {"c", doc({{"n", 2.5}, {"tag", "x"}})},
        {"d", doc({{"n", "text"}, {"tag", "z"}})},
        {"e", doc({{"n", EncodableValue()}, {"tag", "x"}})},
        {"f", doc({{"n", Timestamp{5, 0}}, {"tag", "y"}, {"flag", true}})},
        {"g", doc({{"n", Bytes{1, 2}}})},
        {"h", doc({{"n", EncodableList{1}}})},
        {"i", doc({{"n", doc({{"k", 1}})}})},
        {"j", doc({{"tag", "x"}})},
        {"k", doc({{"n", false}})},
        {"m", doc({{"n", 3}, {"tag", "z"}, {"nested", doc({{"v", 7}})}})},
    };
    return items;
}

class QuerySemantics : public StoreTest, public ::testing::WithParamInterface<QueryCase> {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        seed("items", catalogue());
        for (const auto& [id, data] : catalogue())
            m_documents[id] = *m_store->getDocument("items/" + id);
    }
    Documents m_documents;
};

const Query kItems = Query::collection("items");

TEST_P(QuerySemantics, ReturnsExpectedDocumentsInOrder) {
    auto result = m_store->runQuery(GetParam().build(m_documents));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(idsOf(*result), GetParam().expected);
}

// A query that selects fields reads only some of each stored body, yet filters, orders and pages as before,
// and what it returns of each document is what the document holds.
TEST_P(QuerySemantics, SelectingFieldsChangesNoResult) {
    for (const std::vector<std::string>& fields :
         {std::vector<std::string>{"flag"}, std::vector<std::string>{"tag", "missing"},
          std::vector<std::string>{}}) {
        auto result = m_store->runQuery(GetParam().build(m_documents).select(fields));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(idsOf(*result), GetParam().expected) << ::testing::PrintToString(fields);
        for (const auto& document : *result) {
            const EncodableMap& whole = m_documents.at(document.id).data;
            for (const auto& [key, value] : document.data) {
                auto stored = whole.find(key);
                ASSERT_NE(stored, whole.end()) << document.id;
                EXPECT_EQ(value, stored->second) << document.id;
            }
            for (const auto& field : fields)
                EXPECT_EQ(document.data.count(EncodableValue(field)), whole.count(EncodableValue(field)))
                    << document.id << " " << field;
        }
    }
}

TEST_P(QuerySemantics, CountAgreesWithTheQuery) {
    auto counted = m_store->count(GetParam().build(m_documents));
    ASSERT_TRUE(counted.ok()) << counted.error().message;
    EXPECT_EQ(*counted, static_cast<std::int64_t>(GetParam().expected.size()));
}

const QueryCase kQueryCases[] = {
    {"AllByIdWithoutOrder",
     [](auto&) { return kItems; },
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "m"}},
    {"OrderFollowsTypeClasses",
     [](auto&) { return kItems.orderBy("n"); },
     {"e", "k", "a", "b", "c", "m", "f", "d", "g", "h", "i"}},
    {"OrderDescendingBreaksTiesByIdDescending",
     [](auto&) { return kItems.orderBy("tag", Direction::Descending).limit(3); },
     {"m", "d", "f"}},
    {"IntEqualsDouble", [](auto&) { return kItems.where("n", FilterOp::Equal, 1); }, {"a", "b"}},
    {"DoubleEqualsInt", [](auto&) { return kItems.where("n", FilterOp::Equal, 1.0); }, {"a", "b"}},
    {"RangeStaysWithinNumbers", [](auto&) { return kItems.where("n", FilterOp::Greater, 1); }, {"c", "m"}},
    {"RangeStaysWithinStrings", [](auto&) { return kItems.where("n", FilterOp::GreaterOrEqual, ""); }, {"d"}},
    {"RangeOnTimestamps",
     [](auto&) {
         return kItems.where("n", FilterOp::Less, Timestamp{6, 0});
     },
     {"f"}},
    {"NotEqualSkipsDocumentsLackingTheField",
     [](auto&) { return kItems.where("n", FilterOp::NotEqual, 1); },
     {"e", "k", "c", "m", "f", "d", "g", "h", "i"}},
    {"NotInSkipsDocumentsLackingTheField",
     [](auto&) { return kItems.where("tag", FilterOp::NotIn, EncodableList{"x"}); },
     {"b", "f", "d", "m"}},
    {"EqualityOnFlagNeedsTheKey", [](auto&) { return kItems.where("flag", FilterOp::Equal, false); }, {"b"}},
    {"EqualityOnNull", [](auto&) { return kItems.where("n", FilterOp::Equal, EncodableValue()); }, {"e"}},
    {"InWithTenValues",
     [](auto&) {
         return kItems.where("n", FilterOp::In,
                             EncodableList{1, 2.5, "text", EncodableValue(), false, 100, 101, 102, 103, 104});
     },
     {"a", "b", "c", "d", "e", "k"}},
    {"ArrayContainsComparesNumerically",
     [](auto&) { return kItems.where("arr", FilterOp::ArrayContains, 2.0); },
     {"a"}},
    {"ArrayContainsAnyReturnsEachDocumentOnce",
     [](auto&) {
         return kItems.where("arr", FilterOp::ArrayContainsAny, EncodableList{3, 1, 2});
     },
     {"a", "b"}},
    {"NestedFieldFilter", [](auto&) { return kItems.where("nested.v", FilterOp::Equal, 7); }, {"m"}},
    {"EqualityAndRangeOnTwoFields",
     [](auto&) { return kItems.where("tag", FilterOp::Equal, "x").where("n", FilterOp::GreaterOrEqual, 1); },
     {"a", "c"}},
    {"EqualityOnTwoFields",
     [](auto&) { return kItems.where("tag", FilterOp::Equal, "y").where("flag", FilterOp::Equal, true); },
     {"f"}},
    {"LimitToLastKeepsAscendingOrder",
     [](auto&) { return kItems.orderBy("tag").limitToLast(3); },
     {"f", "d", "m"}},
    {"LimitZero", [](auto&) { return kItems.orderBy("n").limit(0); }, {}},
    {"StartAtValue",
     [](auto&) { return kItems.orderBy("n").startAt({1}); },
     {"a", "b", "c", "m", "f", "d", "g", "h", "i"}},
    {"StartAfterValueSkipsEveryTie",
     [](auto&) { return kItems.orderBy("n").startAfter({1.0}).limit(3); },
     {"c", "m", "f"}},
    {"EndAtValue", [](auto&) { return kItems.orderBy("n").endAt({2.5}); }, {"e", "k", "a", "b", "c"}},
    {"EndBeforeValue", [](auto&) { return kItems.orderBy("n").endBefore({2.5}); }, {"e", "k", "a", "b"}},
    {"StartAfterDocumentBreaksTiesById",
     [](const Documents& d) { return kItems.orderBy("n").startAfter(d.at("a")).limit(2); },
     {"b", "c"}},
    {"EndAtDocument",
     [](const Documents& d) { return kItems.orderBy("n").endAt(d.at("a")); },
     {"e", "k", "a"}},
    {"CursorWithIdValue",
     [](auto&) {
         return kItems.orderBy("tag").startAt(EncodableList{"x", "c"}).limit(4);
     },
     {"c", "e", "j", "b"}},
    {"DescendingCursor",
     [](auto&) {
         return kItems.orderBy("n", Direction::Descending).where("n", FilterOp::Less, 3).startAt({2.5});
     },
     {"c", "b", "a"}},
    {"LimitToLastWithCursor",
     [](auto&) { return kItems.orderBy("n").endBefore({3}).limitToLast(2); },
     {"b", "c"}},
    {"PageByIdAfterCursor",
     [](auto&) { return kItems.orderBy(kDocumentIdField).startAfter(EncodableList{"c"}).limit(2); },
     {"d", "e"}},
    {"PageByIdDescending",
     [](auto&) {
         return kItems.orderBy(kDocumentIdField, Direction::Descending).startAt(EncodableList{"e"}).limit(2);
     },
     {"e", "d"}},
    {"LimitWithoutOrderTakesFirstIds", [](auto&) { return kItems.limit(3); }, {"a", "b", "c"}},
    {"LimitToLastById",
     [](auto&) { return kItems.orderBy(kDocumentIdField).endBefore(EncodableList{"m"}).limitToLast(2); },
     {"j", "k"}},
    {"FilterOnDocumentId", [](auto&) { return kItems.where(kDocumentIdField, FilterOp::Equal, "c"); }, {"c"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuerySemantics, ::testing::ValuesIn(kQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::cloud::testing
