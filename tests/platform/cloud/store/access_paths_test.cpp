// The fields the screens filter and order on (gyms' e-mails, members by gym and join date, advertisements by
// priority, ...), with their usual types and the odd documents that hold another type or lack the field:
// random queries of every shape (equality, membership, ranges, orders, cursors by value and by document,
// limits from either end, counts) against the in-memory rules over every document.

#include <cmath>
#include <limits>
#include <random>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

// Mostly the types the screens write; now and then another type, null, NaN, or no value at all.
EncodableMap member(int i, std::mt19937& random) {
    // Draws a number from 0 to n-1 from the shared generator, so every call moves the sequence on
    // and the documents depend on the order of calls as well as the seed; n must be positive.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    EncodableMap data;
    auto put = [&](const char* field, EncodableValue value) {
        data[EncodableValue(field)] = std::move(value);
    };
    // Of twelve outcomes, one leaves tenantId out, one stores the number 7 in place of text, and
    // the other ten store one of "g0" to "g3".
    switch (pick(12)) {
        case 0:
            break;
        case 1:
            put("tenantId", 7);
            break;
        default:
            put("tenantId", "g" + std::to_string(pick(4)));
    }
    // Nine in ten documents get a coachId, and one in nine of those holds null in place of
    // "c0".."c4", so filters meet both a missing field and an explicit null.
    if (pick(10))
        put("coachId", pick(9) ? EncodableValue("c" + std::to_string(pick(5))) : EncodableValue());
    // Of fourteen outcomes, one leaves joinedAt out, one stores a number from 0 to 39, one a
    // Timestamp, and eleven a date text such as "2026-02-13T10:00:00.000".
    switch (pick(14)) {
        case 0:
            break;
        case 1:
            put("joinedAt", pick(40));
            break;
        case 2:
            // Five possible seconds with zero nanoseconds, so several documents share a Timestamp
            // value.
            put("joinedAt", Timestamp{1'700'000'000 + pick(5), 0});
            break;
        default:
            put("joinedAt",
                "2026-0" + std::to_string(1 + pick(3)) + "-1" + std::to_string(pick(4)) + "T10:00:00.000");
    }
    // Seven in eight documents get isActive; one in five of those holds the text "yes" in place of
    // a bool, and true is twice as likely as false.
    if (pick(8))
        put("isActive", pick(5) ? EncodableValue(pick(3) != 0) : EncodableValue("yes"));
    // Of sixteen outcomes, one leaves priority out, and one each gives "high", NaN, an infinity,
    // or a half value from 0.5 to 5.5; the other eleven give an integer from 0 to 5.
    switch (pick(16)) {
        case 0:
            break;
        case 1:
            put("priority", "high");
            break;
        case 2:
            put("priority", std::numeric_limits<double>::quiet_NaN());
            break;
        case 3:
            put("priority",
                pick(2) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
            break;
        case 4:
            put("priority", pick(6) + 0.5);
            break;
        default:
            put("priority", pick(6));
    }
    put("email", "m" + std::to_string(i % 37) + "@gym.test");
    return data;
}

// Gives filter and cursor values from the same spaces as member(), sometimes of another type, so
// comparisons across types are tried too.
EncodableValue someValue(const std::string& field, std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    if (field == "tenantId")
        return pick(6) ? EncodableValue("g" + std::to_string(pick(4))) : EncodableValue(7);
    if (field == "coachId")
        return pick(8) ? EncodableValue("c" + std::to_string(pick(5))) : EncodableValue();
    // The date text here stops before the time, so it is a prefix of the stored texts:
    // "2026-02-13" sorts just below the stored "2026-02-13T10:00:00.000".
    if (field == "joinedAt") {
        return pick(6)
                   ? EncodableValue("2026-0" + std::to_string(1 + pick(3)) + "-1" + std::to_string(pick(4)))
                   : EncodableValue(pick(40));
    }
    if (field == "isActive")
        return pick(6) ? EncodableValue(pick(2) != 0) : EncodableValue("yes");
    if (field == "priority") {
        // Of eight outcomes, one gives infinity, one "high", one a half value and five an integer
        // from 0 to 5; NaN is never drawn as a query value.
        switch (pick(8)) {
            case 0:
                return std::numeric_limits<double>::infinity();
            case 1:
                return "high";
            case 2:
                return pick(6) + 0.5;
            default:
                return pick(6);
        }
    }
    // Every other field, e-mail included, gets one of the 37 e-mails member() can write.
    return "m" + std::to_string(pick(37)) + "@gym.test";
}

// Stores 300 top-level members and 40 more under gyms/g1, all in the same commit.
class AccessPaths : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The fixed seed makes the same documents on each run, so a failing round can be replayed.
        std::mt19937 random(3);
        std::vector<Write> writes;
        for (int i = 0; i < 300; ++i)
            writes.push_back(Write::set("members/m" + std::to_string(i), member(i, random)));
        // These share the collection id "members", so only the collection-group queries below
        // reach them.
        for (int i = 0; i < 40; ++i)
            writes.push_back(Write::set("gyms/g1/members/n" + std::to_string(i), member(i, random)));
        ASSERT_TRUE(m_store->commit(writes).ok());
    }
};

TEST_F(AccessPaths, AgreeWithTheReferenceRulesOnRandomQueries) {
    // Six fields and seven operators; the draws below pick from them with pick(6) and pick(7),
    // which must keep matching these counts.
    const char* const fields[] = {"tenantId", "coachId", "joinedAt", "isActive", "priority", "email"};
    const FilterOp ops[] = {FilterOp::Equal, FilterOp::Less,     FilterOp::GreaterOrEqual, FilterOp::Greater,
                            FilterOp::In,    FilterOp::NotEqual, FilterOp::LessOrEqual};
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Reads the reference documents through plain collection queries: group false gives the
    // top-level members only, true adds the nested ones.
    auto everything = [&](bool group) {
        std::vector<DocumentSnapshot> all;
        for (const char* parent : {"members", "gyms/g1/members"}) {
            if (!group && std::string(parent) != "members")
                continue;
            auto documents = m_store->runQuery(Query::collection(parent));
            EXPECT_TRUE(documents.ok());
            // When a read fails the loop walks an empty list; the failure is already recorded by
            // the expectation above.
            for (auto& document : documents.ok() ? *documents : std::vector<DocumentSnapshot>{})
                all.push_back(std::move(document));
        }
        return all;
    };
    auto all = everything(false);
    auto grouped = everything(true);
    ASSERT_EQ(all.size(), 300u);
    // Every 200th round (199, 399, 599, 799) commits 30 random writes and reads the references
    // again, so the later rounds query data changed after the store's indexes already existed.
    for (int round = 0; round < 800; ++round) {
        if (round % 200 == 199) {
            std::vector<Write> writes;
            for (int w = 0; w < 30; ++w) {
                // Paths go up to m319, past the 300 stored, so some writes create documents and
                // some removes hit ones that are absent.
                std::string path = "members/m" + std::to_string(pick(320));
                if (pick(3) == 0)
                    writes.push_back(Write::remove(path));
                else
                    writes.push_back(Write::set(path, member(pick(1000), random)));
            }
            ASSERT_TRUE(m_store->commit(writes).ok());
            all = everything(false);
            grouped = everything(true);
        }
        // One query in six is a collection-group query over both parents.
        bool group = pick(6) == 0;
        Query query = group ? Query::collectionGroup("members") : Query::collection("members");
        // Zero, one or two filters, each on any field with any operator, so many shapes are
        // invalid and are skipped below.
        for (int f = pick(3); f > 0; --f) {
            std::string field = fields[pick(6)];
            FilterOp op = ops[pick(7)];
            if (op == FilterOp::In) {
                EncodableList values;
                for (int v = 1 + pick(3); v > 0; --v)
                    values.push_back(someValue(field, random));
                query = query.where(field, op, values);
            } else {
                query = query.where(field, op, someValue(field, random));
            }
        }
        std::string ordered;
        // Two in three queries get an order, three in four of those on a field and the rest on the
        // document id.
        if (pick(3)) {
            ordered = pick(4) ? fields[pick(6)] : kDocumentIdField;
            query = query.orderBy(ordered, pick(2) ? Direction::Ascending : Direction::Descending);
        }
        // The reference set has to match the query's scope, or group queries would miss the 40
        // nested documents.
        const auto& source = group ? grouped : all;
        // Cursors are added only to ordered queries, half of the time.
        if (!ordered.empty() && pick(2)) {
            int cursor = pick(5);
            const DocumentSnapshot& at =
                source[static_cast<std::size_t>(pick(static_cast<int>(source.size())))];
            EncodableList values;
            // By document id, a group query's cursor takes the full path and a collection query's
            // the bare id.
            if (ordered == kDocumentIdField)
                values.push_back(group ? EncodableValue(at.path) : EncodableValue(at.id));
            else if (at.field(ordered) && pick(3))
                values.push_back(*at.field(ordered));  // ties with the cursor's value are the edge
            else
                values.push_back(someValue(ordered, random));
            // A cursor made from a document is chosen only when that document holds the ordered
            // field.
            bool byDocument = at.field(ordered) != nullptr && pick(2);
            // Values 3 and 4 both fall to the default, so endBefore is drawn twice as often as the
            // other three cursors.
            switch (cursor) {
                case 0:
                    query = byDocument ? query.startAfter(at) : query.startAfter(values);
                    break;
                case 1:
                    query = byDocument ? query.startAt(at) : query.startAt(values);
                    break;
                case 2:
                    query = byDocument ? query.endAt(at) : query.endAt(values);
                    break;
                default:
                    query = byDocument ? query.endBefore(at) : query.endBefore(values);
            }
        }
        // Two in three queries get a limit from 0 to 24, zero included; limitToLast is drawn only
        // for ordered queries.
        if (pick(3)) {
            int count = pick(25);
            query = !ordered.empty() && pick(3) == 0 ? query.limitToLast(count) : query.limit(count);
        }

        // Shapes the rules reject are skipped, so only accepted queries are compared.
        auto prepared = prepareQuery(query);
        if (!prepared.ok())
            continue;
        auto expected = evaluateQuery(*prepared, source);
        auto actual = m_store->runQuery(query);
        ASSERT_TRUE(actual.ok()) << actual.error().message << " in round " << round;
        // Ids are compared as lists, so the store's order must match the reference's too, not only
        // the set.
        ASSERT_EQ(idsOf(*actual), idsOf(expected)) << "round " << round;
        auto counted = m_store->count(query);
        ASSERT_TRUE(counted.ok()) << counted.error().message;
        // The count must agree with the number of documents the reference returns, limits
        // included.
        ASSERT_EQ(*counted, static_cast<std::int64_t>(expected.size())) << "round " << round;
    }
}

}  // namespace
}  // namespace platform::cloud::testing
