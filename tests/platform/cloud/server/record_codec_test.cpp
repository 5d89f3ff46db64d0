// The store's records through the server's protocol and back: every kind of value keeps its kind and its
// bits, and a request no desktop of ours would send is refused whole, as "invalid-argument".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/record_codec.h"
#include "tests/support/document_fields.h"

namespace platform::cloud::rpc {
namespace {

using testsupport::fields;

// Kind and bits alike: compareValues() orders doubles by their bits, so NaN, -0 and 0 stay apart.
void expectSame(const EncodableValue& decoded, const EncodableValue& original) {
    // index() is the variant's alternative. A value sent as int and decoded as double, such as 1
    // against 1.0, fails here even where the two compare as equal.
    EXPECT_EQ(decoded.index(), original.index())
        << kindName(decoded) << " came back for " << kindName(original);
    EXPECT_EQ(compareValues(decoded, original), 0);
}

// Wraps the int 1 in the given number of lists: with levels 2 the result is [[1]].
EncodableValue nestedLists(int levels) {
    EncodableValue value(1);
    for (int i = 0; i < levels; ++i)
        value = EncodableList{value};
    return value;
}

struct ValueCase {
    const char* name;
    EncodableValue value;
};

// Each case holds a value whose kind or bits a codec could lose. Examples are int against double,
// NaN and -0.0, text that is not UTF-8 or holds a zero byte, a timestamp before the epoch, map
// keys that are not text, and the field sentinels that writes carry. The deepest case sits exactly
// at kMaxDocumentNesting, while CraftedValue goes past kMaxValueDepth.
const ValueCase kValues[] = {
    {"Null", EncodableValue()},
    {"False", false},
    {"IntZero", 0},
    {"IntStaysInt", std::int64_t{1}},
    {"DoubleStaysDouble", 1.0},
    {"IntExtremes",
     EncodableList{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
    {"Infinities",
     EncodableList{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}},
    {"NegativeZero", -0.0},
    {"EmptyText", ""},
    {"ArabicAndFourByteText", "\xd8\xb9\xd9\x84\xd9\x8a \xf0\x9f\x92\xaa"},
    {"TextThatIsNotUtf8", "Ali\xff"},
    {"TextWithAZeroByte", std::string("a\0b", 3)},
    {"Bytes", Bytes{0, 255, 0, 1}},
    {"EmptyBytes", Bytes{}},
    {"Timestamp", Timestamp{1'700'000'000, 999'999'999}},
    {"TimestampBeforeTheEpoch", Timestamp{-5, 1}},
    {"EmptyListAndMap", EncodableList{EncodableList{}, EncodableMap{}}},
    {"NullApartFromMissing", fields({{"a", EncodableValue()}, {"b", 1}})},
    {"MapKeysOfOtherKinds", EncodableMap{{1, "one"}, {2.5, "half"}, {EncodableValue(), "null"}}},
    {"NestedMapsAndLists", fields({{"a", EncodableList{fields({{"b", EncodableList{1, 2.0, "x"}}})}}})},
    {"ListsAsDeepAsTheStoreKeeps", nestedLists(kMaxDocumentNesting)},
    {"ServerTimestamp", field_value::serverTimestamp()},
    {"IncrementByInt", field_value::increment(EncodableValue(2))},
    {"IncrementByDouble", field_value::increment(EncodableValue(0.5))},
    {"DeleteField", field_value::deleteField()},
    {"ArrayUnion", field_value::arrayUnion({1, "a", EncodableValue()})},
    {"ArrayRemove", field_value::arrayRemove({fields({{"k", 1}})})},
};

class ValueRoundTrip : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRoundTrip, ComesBackAsItWent) {
    torvel::rpc::Value encoded;
    // encodeValue fills the message passed by reference.
    encodeValue(GetParam().value, encoded);
    // Through the bytes, parsed as the calls parse them.
    torvel::rpc::Value received;
    // Serializing and parsing again checks what survives the wire, not only the in-memory message.
    ASSERT_TRUE(parseMessage(serializeMessage(encoded), received));
    auto decoded = decodeValue(received);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    expectSame(*decoded, GetParam().value);
}

// The name lambda makes each case's name its test name, so the names must be unique and must hold
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ValueRoundTrip, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordRoundTrip, DocumentsKeepTheirTimesAndTellAMissingOneApart) {
    // stored has data and both times; missing has exists false and empty fields. Both must come
    // back unchanged, so a missing document never decodes as an existing empty one.
    DocumentSnapshot stored{"players/p1/measurements/m1",
                            "m1",
                            true,
                            fields({{"w", 71.5}, {"n", 3}}),
                            Timestamp{10, 20},
                            Timestamp{30, 40}};
    DocumentSnapshot missing{"players/p2", "p2", false, {}, {}, {}};
    for (const auto& document : {stored, missing}) {
        torvel::rpc::Document encoded;
        encodeDocument(document, encoded);
        auto decoded = decodeDocument(encoded);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->path, document.path);
        EXPECT_EQ(decoded->id, document.id);
        EXPECT_EQ(decoded->exists, document.exists);
        // The field maps are wrapped in EncodableValue so that expectSame checks kinds and bits
        // across the whole map.
        expectSame(EncodableValue(decoded->data), EncodableValue(document.data));
        EXPECT_EQ(decoded->createTime, document.createTime);
        EXPECT_EQ(decoded->updateTime, document.updateTime);
    }
}

TEST(RecordRoundTrip, QueriesKeepEveryPartAndTellAbsentPartsFromEmptyOnes) {
    // The query uses every part a prepared query has: equality, In with a list, a timestamp bound,
    // a descending order, both cursors, limitToLast and a field selection.
    auto prepared = prepareQuery(Query::collection("players")
                                     .where("tenantId", FilterOp::Equal, "g1")
                                     .where("coachId", FilterOp::In, EncodableList{"c1", "c2"})
                                     .where("joinedAt", FilterOp::GreaterOrEqual, Timestamp{5, 0})
                                     .orderBy("joinedAt", Direction::Descending)
                                     .startAfter(EncodableList{Timestamp{9, 0}})
                                     .endAt(EncodableList{Timestamp{6, 0}})
                                     .limitToLast(20)
                                     .select({"name"}));
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    // This copy has limit 0, start keys and fields set but empty, and end keys absent. The codec
    // must keep "present and empty" apart from "absent".
    PreparedQuery empty = *prepared;
    empty.limit = 0;
    empty.startKeys = std::vector<std::string>{};
    empty.endKeys.reset();
    empty.fields = std::vector<std::string>{};
    // A collection group query with a NotEqual filter covers the group flag and a source with no
    // parent.
    auto group =
        prepareQuery(Query::collectionGroup("daily_workouts").where("done", FilterOp::NotEqual, true));
    ASSERT_TRUE(group.ok());
    for (const auto& query : {*prepared, empty, *group}) {
        torvel::rpc::PreparedQuery encoded;
        encodeQuery(query, encoded);
        // Through the bytes: the cursors' order keys are bytes, not text.
        torvel::rpc::PreparedQuery received;
        ASSERT_TRUE(parseMessage(serializeMessage(encoded), received));
        auto decoded = decodeQuery(received);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        // The decoded query must still pass the same check the server applies to requests.
        EXPECT_TRUE(checkPreparedQuery(*decoded).ok());
        EXPECT_EQ(decoded->group, query.group);
        EXPECT_EQ(decoded->source, query.source);
        EXPECT_EQ(decoded->sourceParent, query.sourceParent);
        ASSERT_EQ(decoded->filters.size(), query.filters.size());
        for (std::size_t i = 0; i < query.filters.size(); ++i) {
            EXPECT_EQ(decoded->filters[i].field, query.filters[i].field);
            EXPECT_EQ(decoded->filters[i].op, query.filters[i].op);
            expectSame(decoded->filters[i].value, query.filters[i].value);
        }
        ASSERT_EQ(decoded->orderBys.size(), query.orderBys.size());
        for (std::size_t i = 0; i < query.orderBys.size(); ++i) {
            EXPECT_EQ(decoded->orderBys[i].field, query.orderBys[i].field);
            EXPECT_EQ(decoded->orderBys[i].direction, query.orderBys[i].direction);
        }
        EXPECT_EQ(decoded->limit, query.limit);
        EXPECT_EQ(decoded->reverseResult, query.reverseResult);
        EXPECT_EQ(decoded->startKeys, query.startKeys);
        EXPECT_EQ(decoded->startInclusive, query.startInclusive);
        // endKeys is optional here, so EXPECT_EQ compares whether a value is present as well as
        // the contents.
        EXPECT_EQ(decoded->endKeys, query.endKeys);
        EXPECT_EQ(decoded->endInclusive, query.endInclusive);
        EXPECT_EQ(decoded->fields, query.fields);
    }
}

TEST(RecordRoundTrip, WritesOfEveryKind) {
    // One write of each kind: a set with merge true, an update with a dotted path and an increment
    // sentinel, a remove with no data, and a verify with a null field.
    const std::vector<Write> writes = {
        Write::set("a/b", fields({{"x", 1}}), true),
        Write::update("a/b", fields({{"c.d", field_value::increment(EncodableValue(1))}})),
        Write::remove("a/b"),
        Write::verify("a/b", fields({{"n", EncodableValue()}})),
    };
    for (const auto& write : writes) {
        torvel::rpc::Write encoded;
        encodeWrite(write, encoded);
        auto decoded = decodeWrite(encoded);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->kind, write.kind);
        EXPECT_EQ(decoded->path, write.path);
        EXPECT_EQ(decoded->merge, write.merge);
        expectSame(EncodableValue(decoded->data), EncodableValue(write.data));
    }
}

TEST(RecordRoundTrip, ChangeBatchesAndCommitOutcomes) {
    ChangeBatch batch{42, {"a/b", "c/d"}, false};
    torvel::rpc::ChangesSinceReply changes;
    encodeChanges(batch, changes);
    // decodeChanges returns the batch directly and has no failure path.
    ChangeBatch back = decodeChanges(changes);
    EXPECT_EQ(back.lastSequence, 42);
    EXPECT_EQ(back.paths, batch.paths);
    EXPECT_FALSE(back.complete);

    torvel::rpc::CommitReply applied;
    encodeCommit(CommitResult{Timestamp{7, 8}, {"a/b"}}, applied);
    auto commit = decodeCommit(applied);
    ASSERT_TRUE(commit.ok());
    // A commit result that is present decodes to an optional that holds a value.
    ASSERT_TRUE(commit->has_value());
    EXPECT_EQ((*commit)->commitTime, (Timestamp{7, 8}));
    EXPECT_EQ((*commit)->changedPaths, std::vector<std::string>{"a/b"});

    torvel::rpc::CommitReply before;
    encodeCommit(std::nullopt, before);
    auto again = decodeCommit(before);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value()) << "a batch applied before reads as applied now";
}

// Values a crafted request may carry.
struct CraftedCase {
    const char* name;
    std::function<void(torvel::rpc::Value&)> craft;
};

// Builds the wire form directly, without EncodableValue, so the nesting can go past what a desktop
// would encode. The int 1 ends up inside the given number of lists.
torvel::rpc::Value deepLists(int levels) {
    torvel::rpc::Value value;
    value.set_int_value(1);
    for (int i = 0; i < levels; ++i) {
        torvel::rpc::Value outer;
        *outer.mutable_list_value()->add_values() = std::move(value);
        value = std::move(outer);
    }
    return value;
}

// Each case leaves a message in a shape that encodeValue would not produce, and decoding must
// refuse it.
const CraftedCase kCrafted[] = {
    {"ValueOfNoKind", [](torvel::rpc::Value&) {}},
    {"ValueOfNoKindInsideAList", [](torvel::rpc::Value& v) { v.mutable_list_value()->add_values(); }},
    {"MapEntryWithoutKey",
     [](torvel::rpc::Value& v) { v.mutable_map_value()->add_entries()->mutable_value()->set_int_value(1); }},
    {"MapEntryWithoutValue",
     [](torvel::rpc::Value& v) {
         v.mutable_map_value()->add_entries()->mutable_key()->set_string_value("k");
     }},
    {"MapHoldingAKeyTwice",
     [](torvel::rpc::Value& v) {
         // Two entries share the key "k" but hold different values. Decoding must refuse the map
         // rather than keep one of them.
         for (int i = 0; i < 2; ++i) {
             auto* entry = v.mutable_map_value()->add_entries();
             entry->mutable_key()->set_string_value("k");
             entry->mutable_value()->set_int_value(i);
         }
     }},
    {"UnknownSentinel",
     [](torvel::rpc::Value& v) {
         // The cast forces a sentinel kind that the decoder does not accept.
         v.mutable_sentinel_value()->set_kind(static_cast<torvel::rpc::Sentinel::Kind>(17));
     }},
    {"NegativeNanoseconds", [](torvel::rpc::Value& v) { v.mutable_timestamp_value()->set_nanoseconds(-1); }},
    {"NanosecondsOfAWholeSecond",
     [](torvel::rpc::Value& v) { v.mutable_timestamp_value()->set_nanoseconds(1'000'000'000); }},
    {"ListsNestedDeeperThanAnyDocument", [](torvel::rpc::Value& v) { v = deepLists(kMaxValueDepth + 1); }},
};

class CraftedValue : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedValue, IsRefusedWhole) {
    torvel::rpc::Value value;
    // craft starts from a default Value with no kind set, and the ValueOfNoKind case relies on
    // exactly that.
    GetParam().craft(value);
    auto decoded = decodeValue(value);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().code, "invalid-argument");

    // Inside a write, the write is refused as well.
    torvel::rpc::Write write;
    write.set_path("a/b");
    // The crafted value becomes the value of the write's only field, so refusal must reach down
    // from the field to the whole write.
    auto* entry = write.mutable_data()->add_entries();
    entry->mutable_key()->set_string_value("field");
    *entry->mutable_value() = value;
    auto refused = decodeWrite(write);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "invalid-argument");
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedValue, ::testing::ValuesIn(kCrafted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CraftedRecords, UnknownKindsOfWriteAndFilterAreRefused) {
    torvel::rpc::Write write;
    write.set_path("a/b");
    // The cast forces a write kind that the decoder does not handle.
    write.set_kind(static_cast<torvel::rpc::Write::Kind>(9));
    auto decodedWrite = decodeWrite(write);
    ASSERT_FALSE(decodedWrite.ok());
    EXPECT_EQ(decodedWrite.error().code, "invalid-argument");

    torvel::rpc::PreparedQuery query;
    query.set_source("players");
    auto* filter = query.add_filters();
    filter->set_field("x");
    // In the same way, a filter operator outside the known ones makes the whole query fail to
    // decode.
    filter->set_op(static_cast<torvel::rpc::Filter::Op>(99));
    filter->mutable_value()->set_int_value(1);
    auto decodedQuery = decodeQuery(query);
    ASSERT_FALSE(decodedQuery.ok());
    EXPECT_EQ(decodedQuery.error().code, "invalid-argument");
}

// Prepared queries the desktop would never send, checked again on the server.
struct QueryCheckCase {
    const char* name;
    // spoil changes one part of a prepared query that has already passed the check.
    std::function<void(PreparedQuery&)> spoil;
};

// Each case breaks one rule that checkPreparedQuery keeps. For example, the base query's parent is
// "tenants/g1", so replacing it with "tenants/g2" no longer matches its source path.
const QueryCheckCase kSpoiledQueries[] = {
    {"CollectionPathOfADocument", [](PreparedQuery& q) { q.source = "players/p1"; }},
    {"ParentThatIsNotTheCollections", [](PreparedQuery& q) { q.sourceParent = "tenants/g2"; }},
    {"GroupIdWithASlash",
     [](PreparedQuery& q) {
         // A group query's source is a bare collection id, so the slash is the fault. Clearing
         // sourceParent keeps the query otherwise shaped as a group query.
         q.group = true;
         q.source = "a/b";
         q.sourceParent.clear();
     }},
    {"NoOrder", [](PreparedQuery& q) { q.orderBys.clear(); }},
    {"OrderWithoutTheName", [](PreparedQuery& q) { q.orderBys.pop_back(); }},
    {"FieldPathWithAnEmptyPart",
     [](PreparedQuery& q) {
         // The field path holds an empty part between the two dots.
         q.filters.push_back(Filter{"a..b", FilterOp::Equal, 1});
     }},
    {"MembershipWithoutAList",
     [](PreparedQuery& q) {
         q.filters.push_back(Filter{"a", FilterOp::In, 1});
     }},
    {"MembershipOfElevenValues",
     [](PreparedQuery& q) {
         // The NotIn list holds eleven copies of 1, more than the check allows.
         q.filters.push_back(Filter{"a", FilterOp::NotIn, EncodableList(11, EncodableValue(1))});
     }},
    {"SentinelInAFilter",
     [](PreparedQuery& q) {
         // Sentinels belong in writes. As a filter value, the check refuses them.
         q.filters.push_back(Filter{"a", FilterOp::Equal, field_value::serverTimestamp()});
     }},
    {"DocumentNameFilterOnABareId",
     [](PreparedQuery& q) {
         // The document-name field is compared with a bare id, "p1", instead of a document path.
         q.filters.push_back(Filter{kDocumentIdField, FilterOp::Equal, "p1"});
     }},
    {"NegativeLimit", [](PreparedQuery& q) { q.limit = -1; }},
    {"CursorLongerThanTheOrder", [](PreparedQuery& q) { q.startKeys = std::vector<std::string>(3, "k"); }},
};

class SpoiledQuery : public ::testing::TestWithParam<QueryCheckCase> {};

TEST_P(SpoiledQuery, IsRefusedOnTheServer) {
    auto prepared = prepareQuery(Query::collection("tenants/g1/players").orderBy("age"));
    ASSERT_TRUE(prepared.ok());
    // Checking that the untouched query passes first makes sure each refusal comes from the
    // spoiled part alone.
    ASSERT_TRUE(checkPreparedQuery(*prepared).ok());
    PreparedQuery query = *prepared;
    GetParam().spoil(query);
    auto checked = checkPreparedQuery(query);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().code, "invalid-argument");
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoiledQuery, ::testing::ValuesIn(kSpoiledQueries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::cloud::rpc
