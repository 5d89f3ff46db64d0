// Writes: set, merge, update by dotted paths, delete, add, the sentinels, batch atomicity and its limit, how
// deep a document may nest, and that stored values keep their exact kinds.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/engine/message_codec.h"
#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

EncodableMap doc(std::initializer_list<std::pair<const char*, EncodableValue>> fields) {
    EncodableMap map;
    for (const auto& [key, value] : fields)
        map[EncodableValue(key)] = value;
    return map;
}

// Stands for "the commit's time" in expected documents.
const EncodableValue kCommitTime = Timestamp{-1, 0};

EncodableValue withCommitTime(const EncodableValue& value, Timestamp time) {
    if (value == kCommitTime)
        return time;
    if (const auto* map = value.getIf<EncodableMap>()) {
        EncodableMap out;
        for (const auto& [key, item] : *map)
            out[key] = withCommitTime(item, time);
        return out;
    }
    return value;
}

// A document of `levels` maps, one inside the other under "a", the innermost holding a: 1.
EncodableMap nestedMaps(int levels) {
    EncodableValue value(1);
    for (int i = 1; i < levels; ++i)
        value = doc({{"a", value}});
    return doc({{"a", value}});
}

// `levels` lists, one inside the other, the innermost holding 1.
EncodableValue nestedLists(int levels) {
    EncodableValue value(1);
    for (int i = 0; i < levels; ++i)
        value = EncodableList{value};
    return value;
}

// "a.a.a...": a field path of `parts` parts.
std::string dottedPath(int parts) {
    std::string path = "a";
    for (int i = 1; i < parts; ++i)
        path += ".a";
    return path;
}

struct WriteCase {
    const char* name;
    std::optional<EncodableMap> before;
    Write write;
    std::optional<EncodableMap> after;  // nullopt: the document must not exist
    const char* error = nullptr;        // expected error code; the document then stays as before
};

class WriteSemantics : public StoreTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteSemantics, TurnTheStoredDocumentIntoTheExpectedOne) {
    const WriteCase& c = GetParam();
    if (c.before)
        ASSERT_TRUE(m_store->set("things/t", *c.before).ok());
    auto committed = m_store->commit({c.write});
    auto stored = m_store->getDocument("things/t");
    ASSERT_TRUE(stored.ok());
    if (c.error) {
        ASSERT_FALSE(committed.ok());
        EXPECT_EQ(committed.error().code, c.error);
        EXPECT_EQ(stored->exists, c.before.has_value());
        if (c.before)
            EXPECT_TRUE(EncodableValue(stored->data) == EncodableValue(*c.before));
        return;
    }
    ASSERT_TRUE(committed.ok()) << committed.error().message;
    ASSERT_EQ(stored->exists, c.after.has_value());
    if (c.after) {
        EncodableValue expected = withCommitTime(EncodableValue(*c.after), *committed);
        EXPECT_TRUE(EncodableValue(stored->data) == expected);
        EXPECT_EQ(stored->updateTime, *committed);
    }
}

using field_value::arrayRemove;
using field_value::arrayUnion;
using field_value::deleteField;
using field_value::increment;
using field_value::serverTimestamp;

const WriteCase kWriteCases[] = {
    {"SetReplacesTheDocument", doc({{"a", 1}}), Write::set("things/t", doc({{"b", 2}})), doc({{"b", 2}})},
    {"SetMergeMergesMapsDeeply", doc({{"a", doc({{"b", 1}, {"c", 2}})}, {"d", 1}}),
     Write::set("things/t", doc({{"a", doc({{"b", 9}})}}), true),
     doc({{"a", doc({{"b", 9}, {"c", 2}})}, {"d", 1}})},
    {"SetMergeCreatesAMissingDocument", std::nullopt, Write::set("things/t", doc({{"a", 1}}), true),
     doc({{"a", 1}})},
    {"SetMergeDeletesAField", doc({{"a", 1}, {"b", 2}}),
     Write::set("things/t", doc({{"b", deleteField()}}), true), doc({{"a", 1}})},
    {"DeleteFieldInPlainSetIsRefused", doc({{"a", 1}}), Write::set("things/t", doc({{"a", deleteField()}})),
     std::nullopt, "invalid-argument"},
    {"UpdateSetsADottedPath", doc({{"a", doc({{"b", 1}, {"c", 2}})}}),
     Write::update("things/t", doc({{"a.b", 5}})), doc({{"a", doc({{"b", 5}, {"c", 2}})}})},
    {"UpdateCreatesIntermediateMaps", doc({{"x", 1}}), Write::update("things/t", doc({{"a.b.c", true}})),
     doc({{"x", 1}, {"a", doc({{"b", doc({{"c", true}})}})}})},
    {"UpdateReplacesAMapValueWhole", doc({{"a", doc({{"b", 1}, {"c", 2}})}}),
     Write::update("things/t", doc({{"a", doc({{"z", 0}})}})), doc({{"a", doc({{"z", 0}})}})},
    {"UpdateOfAMissingDocumentIsNotFound", std::nullopt, Write::update("things/t", doc({{"a", 1}})),
     std::nullopt, "not-found"},
    {"DeleteRemovesTheDocument", doc({{"a", 1}}), Write::remove("things/t"), std::nullopt},
    {"DeleteOfAMissingDocumentSucceeds", std::nullopt, Write::remove("things/t"), std::nullopt},
    {"ServerTimestampIsTheCommitTime", doc({{"a", 1}}),
     Write::update("things/t", doc({{"at", serverTimestamp()}})), doc({{"a", 1}, {"at", kCommitTime}})},
    {"ServerTimestampInsideASetMap", std::nullopt,
     Write::set("things/t", doc({{"m", doc({{"at", serverTimestamp()}})}})),
     doc({{"m", doc({{"at", kCommitTime}})}})},
    {"IncrementIntByIntStaysInt", doc({{"n", 1}}), Write::update("things/t", doc({{"n", increment(2)}})),
     doc({{"n", 3}})},
    {"IncrementIntByDoubleMakesDouble", doc({{"n", 1}}),
     Write::update("things/t", doc({{"n", increment(0.5)}})), doc({{"n", 1.5}})},
    {"IncrementDoubleByIntStaysDouble", doc({{"n", 1.5}}),
     Write::update("things/t", doc({{"n", increment(1)}})), doc({{"n", 2.5}})},
    {"IncrementOfAMissingFieldCountsFromZero", doc({{"a", 1}}),
     Write::update("things/t", doc({{"n", increment(4)}})), doc({{"a", 1}, {"n", 4}})},
    {"IncrementOfTextCountsFromZero", doc({{"n", "x"}}),
     Write::update("things/t", doc({{"n", increment(2.0)}})), doc({{"n", 2.0}})},
    {"IncrementSaturatesAtTheIntLimit", doc({{"n", INT64_MAX}}),
     Write::update("things/t", doc({{"n", increment(1)}})), doc({{"n", INT64_MAX}})},
    {"IncrementWithTextIsRefused", doc({{"n", 1}}), Write::update("things/t", doc({{"n", increment("1")}})),
     std::nullopt, "invalid-argument"},
    {"DeleteFieldByUpdate", doc({{"a", 1}, {"b", 2}}), Write::update("things/t", doc({{"b", deleteField()}})),
     doc({{"a", 1}})},
    {"DeleteNestedFieldByUpdate", doc({{"a", doc({{"b", 1}, {"c", 2}})}}),
     Write::update("things/t", doc({{"a.b", deleteField()}})), doc({{"a", doc({{"c", 2}})}})},
    {"ArrayUnionAppendsOnlyNewValues", doc({{"l", EncodableList{1, 2}}}),
     Write::update("things/t", doc({{"l", arrayUnion({2, 3, 3})}})), doc({{"l", EncodableList{1, 2, 3}}})},
    {"ArrayUnionOnAMissingField", doc({}), Write::update("things/t", doc({{"l", arrayUnion({"a"})}})),
     doc({{"l", EncodableList{"a"}}})},
    {"ArrayRemoveRemovesEveryEqualValue", doc({{"l", EncodableList{1, 2, 1.0, 3}}}),
     Write::update("things/t", doc({{"l", arrayRemove({1})}})), doc({{"l", EncodableList{2, 3}}})},
    {"ArrayRemoveOnAMissingFieldLeavesAnEmptyList", doc({}),
     Write::update("things/t", doc({{"l", arrayRemove({1})}})), doc({{"l", EncodableList{}}})},
    {"SentinelInsideAListIsRefused", std::nullopt,
     Write::set("things/t", doc({{"l", EncodableList{serverTimestamp()}}})), std::nullopt,
     "invalid-argument"},
    {"OddPathIsRefused", std::nullopt, Write::set("things", doc({{"a", 1}})), std::nullopt,
     "invalid-argument"},
    // The stored form reads back values nested at most 128 levels deep, the document itself being the first.
    {"UpdatePathOf128PartsIsKept", doc({}), Write::update("things/t", doc({{dottedPath(128).c_str(), 1}})),
     nestedMaps(128)},
    {"UpdatePathOf129PartsIsRefused", doc({{"x", 1}}),
     Write::update("things/t", doc({{dottedPath(129).c_str(), 1}})), std::nullopt, "invalid-argument"},
    {"UpdateThatNestsAMapTooDeepIsRefused", doc({{"x", 1}}),
     Write::update("things/t", doc({{dottedPath(100).c_str(), nestedMaps(29)}})), std::nullopt,
     "invalid-argument"},
    {"SetNested128DeepIsKept", std::nullopt, Write::set("things/t", nestedMaps(128)), nestedMaps(128)},
    {"SetNested129DeepIsRefused", doc({{"x", 1}}), Write::set("things/t", nestedMaps(129)), std::nullopt,
     "invalid-argument"},
    {"MergeThatNestsTooDeepIsRefused", nestedMaps(128),
     Write::set("things/t", doc({{"a", nestedMaps(128)}}), true), std::nullopt, "invalid-argument"},
    {"ListsNestedTooDeepAreRefused", std::nullopt, Write::set("things/t", doc({{"l", nestedLists(128)}})),
     std::nullopt, "invalid-argument"},
    {"VerifyOfAChangedFieldAborts", doc({{"n", 2}}), Write::verify("things/t", doc({{"n", 1}})), std::nullopt,
     "aborted"},
    {"VerifyOfAnAbsentFieldAbortsWhenOneIsThere", doc({{"n", 0}}),
     Write::verify("things/t", doc({{"n", EncodableValue()}})), std::nullopt, "aborted"},
    {"VerifyOfAMissingDocumentAbortsForAValue", std::nullopt, Write::verify("things/t", doc({{"n", 0}})),
     std::nullopt, "aborted"},
    {"VerifyOfANestedFieldAborts", doc({{"a", doc({{"b", "x"}})}}),
     Write::verify("things/t", doc({{"a.b", "y"}})), std::nullopt, "aborted"},
    {"VerifyWithASentinelIsRefused", doc({{"n", 1}}), Write::verify("things/t", doc({{"n", increment(1)}})),
     std::nullopt, "invalid-argument"},
    {"ListsNestedToTheLimitAreKept", std::nullopt, Write::set("things/t", doc({{"l", nestedLists(127)}})),
     doc({{"l", nestedLists(127)}})},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteSemantics, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

class VerifiedBatch : public StoreTest {};

// A batch that verifies what it read is applied while the values hold, and not at all once one changed.
TEST_F(VerifiedBatch, AppliesOnlyWhileTheVerifiedValuesHold) {
    ASSERT_TRUE(m_store->set("gyms/g", doc({{"used", 4}, {"max", 5}, {"inner", doc({{"k", "v"}})}})).ok());
    auto stamp = m_store->getDocument("gyms/g")->updateTime;
    // A check that holds writes nothing of its own: the document keeps its time.
    ASSERT_TRUE(m_store
                    ->commit({Write::verify(
                        "gyms/g", doc({{"used", 4}, {"inner.k", "v"}, {"gone", EncodableValue()}}))})
                    .ok());
    EXPECT_EQ(m_store->getDocument("gyms/g")->updateTime, stamp);

    auto verified = [&](std::int64_t used, const char* id) {
        return m_store->commit({Write::verify("gyms/g", doc({{"used", used}})),
                                Write::set(std::string("programs/") + id, doc({{"n", 1}})),
                                Write::update("gyms/g", doc({{"used", increment(1)}}))});
    };
    // Two savers read used = 4; the first commits, the second finds the count moved on and writes nothing.
    ASSERT_TRUE(verified(4, "first").ok());
    auto second = verified(4, "second");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, "aborted");
    EXPECT_TRUE(m_store->getDocument("programs/first")->exists);
    EXPECT_FALSE(m_store->getDocument("programs/second")->exists);
    EXPECT_TRUE(m_store->getDocument("gyms/g")->data[EncodableValue("used")] == EncodableValue(5));
    // A check of a missing document for absent fields holds.
    EXPECT_TRUE(m_store->commit({Write::verify("gyms/none", doc({{"used", EncodableValue()}}))}).ok());
}

class StoredValues : public StoreTest {};

TEST_F(StoredValues, KeepTheirExactKinds) {
    EncodableMap data = doc({{"int", 1},
                             {"double", 1.0},
                             {"negativeZero", -0.0},
                             {"null", EncodableValue()},
                             {"text", "مرحبا"},
                             {"bytes", Bytes{0, 255, 0}},
                             {"time", Timestamp{-5, 999'999'999}},
                             {"big", INT64_MIN},
                             {"list", EncodableList{1, 1.0, EncodableValue()}},
                             {"map", doc({{"inner", doc({{"deep", false}})}})}});
    ASSERT_TRUE(m_store->set("kinds/k", data).ok());
    m_store->close();
    reopen();
    auto stored = m_store->getDocument("kinds/k");
    ASSERT_TRUE(stored.ok());
    ASSERT_TRUE(stored->exists);
    EXPECT_TRUE(EncodableValue(stored->data) == EncodableValue(data));
    EXPECT_TRUE(stored->data.at(EncodableValue("int")).is<std::int64_t>());
    EXPECT_TRUE(stored->data.at(EncodableValue("double")).is<double>());
    EXPECT_TRUE(std::signbit(stored->data.at(EncodableValue("negativeZero")).as<double>()));
    EXPECT_EQ(stored->field("missing"), nullptr);
    ASSERT_NE(stored->field("null"), nullptr);
    EXPECT_TRUE(stored->field("null")->isNull());
}

TEST_F(StoredValues, TimestampsBeyondTheMillisecondRangeConvertWithoutOverflow) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        Timestamp stored;
        std::int64_t milliseconds;
    } cases[] = {
        {Timestamp{kMax, 999'999'999}, kMax},
        {Timestamp{kMax / 1000, 0}, kMax / 1000 * 1000},
        {Timestamp{kMax / 1000, 999'999'999}, kMax},
        {Timestamp{kMax / 1000 + 1, 0}, kMax},
        {Timestamp{kMin, 0}, kMin},
        {Timestamp{kMin / 1000, 0}, kMin / 1000 * 1000},
        {Timestamp{kMin / 1000 - 1, 0}, kMin},
        {Timestamp{kMin / 1000 - 1, 999'999'999}, kMin / 1000 * 1000 - 1},
        {Timestamp{-1, 500'000'000}, -500},
        {Timestamp{1'700'000'000, 123'456'789}, 1'700'000'000'123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.seconds) + "s " + std::to_string(c.stored.nanoseconds) + "ns");
        ASSERT_TRUE(m_store->set("times/t", doc({{"at", c.stored}})).ok());
        auto stored = m_store->getDocument("times/t");
        ASSERT_TRUE(stored.ok());
        const auto& at = stored->data.at(EncodableValue("at")).as<Timestamp>();
        EXPECT_EQ(at, c.stored) << "the stored value is kept exactly";
        EXPECT_EQ(at.toMilliseconds(), c.milliseconds);
    }
}

TEST_F(StoredValues, DocumentTimesTrackCreationAndLastUpdate) {
    auto first = m_store->commit({Write::set("t/a", doc({{"v", 1}}))});
    auto second = m_store->commit({Write::update("t/a", doc({{"v", 2}}))});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_LT(*first, *second);
    auto stored = m_store->getDocument("t/a");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->createTime, *first);
    EXPECT_EQ(stored->updateTime, *second);

    auto missing = m_store->getDocument("t/none");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->exists);
    EXPECT_EQ(missing->id, "none");
}

TEST_F(StoredValues, CommitTimesNeverGoBackwards) {
    reopen(DocumentStoreOptions{[] { return Timestamp{100, 0}; }});
    auto first = m_store->commit({Write::set("t/a", doc({{"v", 1}}))});
    auto second = m_store->commit({Write::set("t/b", doc({{"v", 1}}))});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_LT(*first, *second);
}

TEST_F(StoredValues, AddGeneratesATwentyCharacterId) {
    auto id = m_store->add("players", doc({{"name", "Ann"}}));
    ASSERT_TRUE(id.ok()) << id.error().message;
    EXPECT_EQ(id->size(), 20u);
    EXPECT_TRUE(std::all_of(id->begin(), id->end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    auto stored = m_store->getDocument("players/" + *id);
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored->exists);
    auto other = m_store->add("players", doc({}));
    ASSERT_TRUE(other.ok());
    EXPECT_NE(*id, *other);
}

// A batch of the given size whose last write (if `failLast`) updates a missing document.
std::vector<Write> batch(int size, bool failLast) {
    std::vector<Write> writes;
    for (int i = 0; i < size; ++i)
        writes.push_back(Write::set("batch/d" + std::to_string(i), doc({{"i", i}})));
    if (failLast)
        writes.back() = Write::update("batch/missing", doc({{"i", 0}}));
    return writes;
}

struct BatchCase {
    const char* name;
    int size;
    bool failLast;
    const char* error;  // nullptr when the batch must succeed
};

class Batches : public StoreTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Batches, ApplyAllWritesOrNone) {
    const BatchCase& c = GetParam();
    auto result = m_store->commit(batch(c.size, c.failLast));
    auto stored = m_store->count(Query::collection("batch"));
    ASSERT_TRUE(stored.ok());
    if (c.error) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.error);
        EXPECT_EQ(*stored, 0);
    } else {
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*stored, c.size);
    }
}

const BatchCase kBatchCases[] = {
    {"FiveHundredWritesCommit", 500, false, nullptr},
    {"FiveHundredAndFirstWriteFailsTheBatch", 501, false, "invalid-argument"},
    {"FailingLastWriteUndoesTheOthers", 300, true, "not-found"},
    {"EmptyBatchCommits", 0, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, Batches, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Batches, LaterWritesSeeEarlierOnesOfTheSameBatch) {
    auto result =
        m_store->commit({Write::set("b/x", doc({{"n", 1}})), Write::update("b/x", doc({{"n", increment(1)}})),
                         Write::set("b/y", doc({{"n", 1}})), Write::remove("b/y")});
    ASSERT_TRUE(result.ok()) << result.error().message;
    auto x = m_store->getDocument("b/x");
    auto y = m_store->getDocument("b/y");
    ASSERT_TRUE(x.ok() && y.ok());
    EXPECT_TRUE(x->data.at(EncodableValue("n")) == EncodableValue(2));
    EXPECT_FALSE(y->exists);
}

class UnreadableDocuments : public StoreTest {
  protected:
    // Replaces a stored body behind the store's back, as damage or an older version could have left it.
    void overwriteBody(const std::string& path, const Bytes& body) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE documents SET body=? WHERE path=?", -1, &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_blob(statement, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

TEST_F(UnreadableDocuments, CanStillBeDeleted) {
    // Enough documents of one tag that counting by tag and range goes through a pair index, which then holds
    // rows of the documents damaged below.
    std::vector<Write> writes;
    for (int i = 0; i < 250; ++i)
        writes.push_back(Write::set("things/d" + std::to_string(i), doc({{"tag", "x"}, {"n", i}})));
    ASSERT_TRUE(m_store->commit(writes).ok());
    const Query tagged = Query::collection("things").where("tag", FilterOp::Equal, "x");
    const Query taggedInRange = tagged.where("n", FilterOp::GreaterOrEqual, 0);
    ASSERT_EQ(*m_store->count(taggedInRange), 250);

    const struct {
        const char* path;
        Bytes body;
    } damaged[] = {
        {"things/d0", Bytes{0x0D, 0x0E, 0x0F}},
        {"things/d1", engine::encodeMessage(EncodableValue(nestedMaps(engine::kMaxNestingDepth + 1)))},
    };
    for (const auto& d : damaged)
        overwriteBody(d.path, d.body);
    ASSERT_EQ(m_store->getDocument("things/d1").error().code, "data-loss");
    ASSERT_EQ(m_store->runQuery(Query::collection("things")).error().code, "data-loss");

    auto removed = m_store->commit(
        {Write::remove("things/d0"), Write::set("things/d300", doc({{"n", 1}})), Write::remove("things/d1")});
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    for (const auto& d : damaged) {
        auto read = m_store->getDocument(d.path);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_FALSE(read->exists);
    }
    auto all = m_store->runQuery(Query::collection("things"));
    ASSERT_TRUE(all.ok()) << all.error().message;
    EXPECT_EQ(all->size(), 249u);
    // The counts come from the field and pair indexes alone: no row of the deleted documents is left there.
    EXPECT_EQ(*m_store->count(tagged), 248);
    EXPECT_EQ(*m_store->count(taggedInRange), 248);
}

}  // namespace
}  // namespace platform::cloud::testing
