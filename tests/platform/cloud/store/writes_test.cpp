// Writes: set, merge, update by dotted paths, delete, add, the sentinels, how deep a document may nest, and
// batches that verify what they read.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/engine/message_codec.h"
#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

// Stands for "the commit's time" in expected documents.
const EncodableValue kCommitTime = Timestamp{-1, 0};

// This replaces each kCommitTime placeholder with the real commit time, descending into maps at
// any depth, so an expected document can be compared with the stored one. Lists are returned
// untouched, so a placeholder inside a list would stay as it is.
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

// `levels` lists, one inside the other, the innermost holding 1.
EncodableValue nestedLists(int levels) {
    // For example, nestedLists(2) is [[1]] and nestedLists(0) is plain 1.
    EncodableValue value(1);
    for (int i = 0; i < levels; ++i)
        value = EncodableList{value};
    return value;
}

// "a.a.a...": a field path of `parts` parts.
std::string dottedPath(int parts) {
    std::string path = "a";
    // For example, dottedPath(3) is "a.a.a", and dottedPath(1) is "a".
    for (int i = 1; i < parts; ++i)
        path += ".a";
    return path;
}

// Each case is one row of the table: an optional starting document at things/t, one write
// committed alone, and either the document expected afterwards or an expected error code.
struct WriteCase {
    const char* name;
    // nullopt means things/t does not exist before the write.
    std::optional<EncodableMap> before;
    Write write;
    std::optional<EncodableMap> after;  // nullopt: the document must not exist
    const char* error = nullptr;        // expected error code; the document then stays as before
};

// Each entry of kWriteCases runs as its own test, named by its `name` field through the generator
// passed to INSTANTIATE_TEST_SUITE_P.
class WriteSemantics : public StoreTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteSemantics, TurnTheStoredDocumentIntoTheExpectedOne) {
    const WriteCase& c = GetParam();
    // The starting document is written with a plain set, which gets a commit time of its own
    // before the write under test.
    if (c.before)
        ASSERT_TRUE(m_store->set("things/t", *c.before).ok());
    // The write is committed as a batch of one. On success, the result holds the commit time used
    // for the placeholders and for updateTime.
    auto committed = m_store->commit({c.write});
    auto stored = m_store->getDocument("things/t");
    ASSERT_TRUE(stored.ok());
    // A refused write must leave the document exactly as before, existing or not. This shows that
    // no part of a failed batch is applied.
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
        // The commit's returned time fills in every kCommitTime and must also equal the stored
        // updateTime.
        EncodableValue expected = withCommitTime(EncodableValue(*c.after), *committed);
        EXPECT_TRUE(EncodableValue(stored->data) == expected);
        EXPECT_EQ(stored->updateTime, *committed);
    }
}

using field_value::arrayRemove;
using field_value::arrayUnion;
using field_value::belowField;
using field_value::deleteField;
using field_value::increment;
using field_value::serverTimestamp;

// The rows pin down edge rules. Increment saturates at INT64_MAX instead of wrapping. A missing or
// text field is incremented from zero: increment(4) on a missing field gives 4. arrayUnion adds
// only values not yet present, so {2,3,3} on [1,2] gives [1,2,3]. arrayRemove treats 1.0 as equal
// to 1, so removing 1 from [1,2,1.0,3] leaves [2,3]. An absent field to verify is written as a
// null EncodableValue. Depth counts the update path and its value together, so a 100-part path
// holding nestedMaps(29) is refused. Under field l, 127 nested lists are kept and 128 refused.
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
    // A limit check: the counter (0 when missing) below its limit (the fallback when missing). One that
    // holds is the batch's below.
    {"LimitCheckAtTheLimitFails", doc({{"used", 5}, {"max", 5.0}}),
     Write::verify("things/t", doc({{"used", belowField("max", 100)}})), std::nullopt, "failed-precondition"},
    {"LimitCheckFallbackIsALimitToo", doc({{"used", 1}}),
     Write::verify("things/t", doc({{"used", belowField("max", 1)}})), std::nullopt, "failed-precondition"},
    {"LimitCheckOfTextFails", doc({{"used", "1"}, {"max", 5}}),
     Write::verify("things/t", doc({{"used", belowField("max", 100)}})), std::nullopt, "failed-precondition"},
    {"LimitCheckWithoutAFieldPathIsRefused", doc({{"used", 1}}),
     Write::verify("things/t", doc({{"used", belowField("", 100)}})), std::nullopt, "invalid-argument"},
    {"LimitOutsideACheckIsRefused", doc({{"used", 1}}),
     Write::update("things/t", doc({{"used", belowField("max", 100)}})), std::nullopt, "invalid-argument"},
    // Text the stored form cannot read back is refused, never stored (the document would become unreadable).
    {"TextThatIsNotUtf8IsRefused", doc({{"x", 1}}), Write::set("things/t", doc({{"name", "Ali\xff"}})),
     std::nullopt, "invalid-argument"},
    {"AKeyThatIsNotUtf8IsRefused", doc({{"x", 1}}), Write::set("things/t", doc({{"\xc0\xaf", 1}}), true),
     std::nullopt, "invalid-argument"},
    {"AnUnpairedSurrogateInsideAListIsRefused", doc({{"x", 1}}),
     Write::update("things/t", doc({{"l", arrayUnion({"\xed\xa0\x80"})}})), std::nullopt, "invalid-argument"},
    {"ArabicAndFourByteTextIsKept", std::nullopt,
     Write::set("things/t", doc({{"name", "\xd8\xb9\xd9\x84\xd9\x8a \xf0\x9f\x92\xaa"}})),
     doc({{"name", "\xd8\xb9\xd9\x84\xd9\x8a \xf0\x9f\x92\xaa"}})},
    {"ListsNestedToTheLimitAreKept", std::nullopt, Write::set("things/t", doc({{"l", nestedLists(127)}})),
     doc({{"l", nestedLists(127)}})},
};

// gtest turns each name into a test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WriteSemantics, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SaveTimes : public StoreTest {};

// Saves made one after another each take a time of their own, later than the one before, even within one tick
// of the clock: the look-up of a player's last program (the newest `createdAt` first, one) finds the last
// one saved.
TEST_F(SaveTimes, EachSaveIsLaterThanTheOneBeforeEvenWhileTheClockStandsStill) {
    DocumentStoreOptions options;
    // The clock returns the same instant on every call. Any order between the two saves must
    // therefore come from the store making each commit time later than the previous one.
    options.clock = [] { return Timestamp{1'700'000'000, 0}; };
    reopen(options);
    // "older" is committed first, so it must end up with the smaller updateTime.
    for (const std::string id : {"older", "newer"}) {
        auto saved = m_store->commit({Write::set(
            "programs/" + id, doc({{"playerId", "player-1"}, {"createdAt", serverTimestamp()}}))});
        ASSERT_TRUE(saved.ok()) << saved.error().message;
    }
    // The query matches playerId, sorts by createdAt from newest to oldest and keeps one result,
    // as the look-up described above does.
    auto last = m_store->runQuery(Query::collection("programs")
                                      .where("playerId", FilterOp::Equal, "player-1")
                                      .orderBy("createdAt", Direction::Descending)
                                      .limit(1));
    ASSERT_TRUE(last.ok()) << last.error().message;
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ(last->front().id, "newer");
    auto older = m_store->getDocument("programs/older");
    auto newer = m_store->getDocument("programs/newer");
    ASSERT_TRUE(older.ok() && newer.ok());
    // This checks the order directly as well as through the query, because a tie in createdAt
    // could also let the query return "newer".
    EXPECT_LT(older->updateTime, newer->updateTime);
}

class VerifiedBatch : public StoreTest {};

// A batch that verifies what it read is applied while the values hold, and not at all once one changed.
TEST_F(VerifiedBatch, AppliesOnlyWhileTheVerifiedValuesHold) {
    ASSERT_TRUE(m_store->set("gyms/g", doc({{"used", 4}, {"max", 5}, {"inner", doc({{"k", "v"}})}})).ok());
    // The time saved here lets the test prove that a verify which holds does not touch the
    // document.
    auto stamp = m_store->getDocument("gyms/g")->updateTime;
    // A check that holds writes nothing of its own: the document keeps its time.
    ASSERT_TRUE(m_store
                    ->commit({Write::verify(
                        "gyms/g", doc({{"used", 4}, {"inner.k", "v"}, {"gone", EncodableValue()}}))})
                    .ok());
    EXPECT_EQ(m_store->getDocument("gyms/g")->updateTime, stamp);

    // Each batch checks that used still equals the value its caller read, creates a program
    // document, then increments used. Either all three writes apply or none do.
    auto verified = [&](std::int64_t used, const char* id) {
        return m_store->commit({Write::verify("gyms/g", doc({{"used", used}})),
                                Write::set(std::string("programs/") + id, doc({{"n", 1}})),
                                Write::update("gyms/g", doc({{"used", increment(1)}}))});
    };
    // Two savers read used = 4; the first commits, the second finds the count moved on and writes nothing.
    ASSERT_TRUE(verified(4, "first").ok());
    // The first batch moved used from 4 to 5. Verifying 4 now fails with "aborted", and neither
    // the program document nor the increment lands.
    auto second = verified(4, "second");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, "aborted");
    EXPECT_TRUE(m_store->getDocument("programs/first")->exists);
    EXPECT_FALSE(m_store->getDocument("programs/second")->exists);
    // used is 5, not 6: only the first batch's increment was applied.
    EXPECT_TRUE(m_store->getDocument("gyms/g")->data[EncodableValue("used")] == EncodableValue(5));
    // A check of a missing document for absent fields holds.
    EXPECT_TRUE(m_store->commit({Write::verify("gyms/none", doc({{"used", EncodableValue()}}))}).ok());
}

// Savers that check the limit rather than the count they read all land until the limit, each counted, however
// they interleave; the one past the limit writes nothing.
TEST_F(VerifiedBatch, ALimitCheckCountsEverySaveUpToTheLimit) {
    ASSERT_TRUE(m_store->set("gyms/g", doc({{"max", 3}})).ok());
    // This batch checks that used is below max, with a fallback of 100 when max is missing,
    // instead of checking an exact count. With max 3, used goes from missing (counted as 0) to 1,
    // then 2, then 3. The fourth batch sees 3, which is not below 3, and fails.
    auto limited = [&](const char* id) {
        return m_store->commit({Write::verify("gyms/g", doc({{"used", belowField("max", 100)}})),
                                Write::set(std::string("programs/") + id, doc({{"n", 1}})),
                                Write::update("gyms/g", doc({{"used", increment(1)}}))});
    };
    for (const char* id : {"first", "second", "third"})
        ASSERT_TRUE(limited(id).ok()) << id;
    auto past = limited("fourth");
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().code, "failed-precondition");
    EXPECT_FALSE(m_store->getDocument("programs/fourth")->exists);
    // The failed fourth batch left the count at 3.
    EXPECT_TRUE(m_store->getDocument("gyms/g")->data[EncodableValue("used")] == EncodableValue(3));
    // A check that holds writes nothing of its own; missing fields count as 0 and as the fallback.
    ASSERT_TRUE(m_store->set("gyms/bare", doc({{"x", 1}})).ok());
    auto stamp = m_store->getDocument("gyms/bare")->updateTime;
    // Neither a.used nor a.max exists, so used counts as 0 and the limit as the fallback 1. The
    // check 0 < 1 holds.
    ASSERT_TRUE(
        m_store->commit({Write::verify("gyms/bare", doc({{"a.used", belowField("a.max", 1)}}))}).ok());
    EXPECT_EQ(m_store->getDocument("gyms/bare")->updateTime, stamp);
}

}  // namespace
}  // namespace platform::cloud::testing
