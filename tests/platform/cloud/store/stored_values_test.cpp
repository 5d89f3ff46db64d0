// Stored values: exact kinds, timestamps, document times, generated ids, batch atomicity and its limit, and
// unreadable documents.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/engine/message_codec.h"
#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

using field_value::increment;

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

// Values a JSON store holds only with care: numbers at the edges of int64 and double, doubles JSON has no
// number for, texts JSON cannot hold as they are, and maps whose keys look like the shared store's own tags.
TEST_F(StoredValues, EdgeValuesComeBackExactly) {
    constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
    const std::pair<const char*, EncodableValue> values[] = {
        {"intMax", std::numeric_limits<std::int64_t>::max()},
        {"intMin", std::numeric_limits<std::int64_t>::min()},
        {"intAboveDoublePrecision", kTwoTo53 + 1},
        {"wholeDoubleBeyondInts", 1152921504606846976.0 * 16},
        {"doubleTwoTo60", 1152921504606846976.0},
        {"huge", 1e300},
        {"tiny", 5e-324},
        {"tenth", 0.1},
        {"millionAsDouble", 1e6},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minusInfinity", -std::numeric_limits<double>::infinity()},
        {"zeroByte", std::string("a\0b", 3)},
        {"markup", "\"quoted\" \\ and \n new line"},
        {"tagLookalike", doc({{"__ts__", 1}})},
        {"wrapLookalike", doc({{"__map__", doc({{"__bytes__", "x"}})}})},
        {"twoKeysWithATag", doc({{"__double__", "NaN"}, {"other", 1}})},
        {"deep", EncodableList{doc({{"at", Timestamp{1, 2}}, {"b", Bytes{}}}), EncodableList{1.0, 1}}},
    };
    EncodableMap data;
    for (const auto& [name, value] : values)
        data[EncodableValue(name)] = value;
    ASSERT_TRUE(m_store->set("edges/e", data).ok());
    auto stored = m_store->getDocument("edges/e");
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    for (const auto& [name, value] : values) {
        const EncodableValue* read = stored->field(name);
        ASSERT_NE(read, nullptr) << name;
        EXPECT_TRUE(*read == value) << name << ": a " << engine::kindName(*read) << " came back";
    }
    EXPECT_EQ(stored->data.size(), data.size());
}

// Ints beyond 2^53 and the doubles nearest them are different numbers: equal only when equal, ordered
// exactly, also on a field the shared store keeps a float8 column of.
TEST_F(StoredValues, LargeIntsCompareExactlyWithDoubles) {
    constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
    for (const char* field : {"priority", "rank"}) {
        SCOPED_TRACE(field);
        const std::string collection = std::string("big_") + field;
        std::vector<Write> writes;
        const std::pair<const char*, EncodableValue> documents[] = {
            {"a", kTwoTo53 + 1}, {"b", static_cast<double>(kTwoTo53)}, {"c", kTwoTo53}, {"d", kTwoTo53 + 2}};
        for (const auto& [id, value] : documents)
            writes.push_back(Write::set(collection + "/" + id, doc({{field, value}})));
        ASSERT_TRUE(m_store->commit(writes).ok());
        const Query all = Query::collection(collection);
        auto ids = [&](const Query& query) {
            auto result = m_store->runQuery(query);
            EXPECT_TRUE(result.ok());
            return result.ok() ? idsOf(*result) : std::vector<std::string>{};
        };
        EXPECT_EQ(ids(all.where(field, FilterOp::Equal, static_cast<double>(kTwoTo53))),
                  (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(ids(all.where(field, FilterOp::Greater, kTwoTo53)), (std::vector<std::string>{"a", "d"}));
        EXPECT_EQ(ids(all.orderBy(field, Direction::Descending).limit(1)), (std::vector<std::string>{"d"}));
        EXPECT_EQ(ids(all.orderBy(field).limit(2)), (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(ids(all.orderBy(field).limit(3)), (std::vector<std::string>{"b", "c", "a"}));
        EXPECT_EQ(ids(all.orderBy(field).startAfter({kTwoTo53}).limit(1)), (std::vector<std::string>{"a"}));
    }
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
    // Replaces a stored body behind the store's back, as damage or an older version could have left it: on
    // the shared server with a body that is not a map, or holds a tag with a value no writer makes.
    void damage(const std::string& path, int way) {
#ifdef TORVEL_STORE_ON_SHARED_SERVER
        auto connection = PgConnection::connect(SharedProject::instance().project.superuser());
        auto changed = connection->exec("UPDATE docs SET data = $1::jsonb WHERE path = $2",
                                        {way == 0 ? "[1, 2]" : R"({"at": {"__ts__": "noon"}})", path});
        EXPECT_EQ(changed.affectedRows(), 1);
#else
        overwriteBody(
            path, way == 0 ? Bytes{0x0D, 0x0E, 0x0F}
                           : engine::encodeMessage(EncodableValue(nestedMaps(engine::kMaxNestingDepth + 1))));
#endif
    }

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

    const char* const damaged[] = {"things/d0", "things/d1"};
    damage(damaged[0], 0);
    damage(damaged[1], 1);
    ASSERT_EQ(m_store->getDocument("things/d1").error().code, "data-loss");
#ifdef TORVEL_STORE_ON_SHARED_SERVER
    // On the network's server a list leaves out (and logs) what it cannot read: one damaged document, which
    // any writer of the collection could leave, must not cost everyone who reads it the whole list.
    auto listed = m_store->runQuery(Query::collection("things"));
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    EXPECT_EQ(listed->size(), 248u);
#else
    ASSERT_EQ(m_store->runQuery(Query::collection("things")).error().code, "data-loss");
#endif
    // Writes that need what the document held fail the same way, and change nothing.
    auto update = m_store->commit(
        {Write::set("things/d2", doc({{"n", -1}})), Write::update("things/d0", doc({{"n", 1}}))});
    ASSERT_FALSE(update.ok());
    EXPECT_EQ(update.error().code, "data-loss");
    EXPECT_TRUE(m_store->getDocument("things/d2")->data == doc({{"tag", "x"}, {"n", 2}}));

    auto removed = m_store->commit(
        {Write::remove("things/d0"), Write::set("things/d300", doc({{"n", 1}})), Write::remove("things/d1")});
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    for (const char* path : damaged) {
        auto read = m_store->getDocument(path);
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
