/*
 * Tests the document-store client through the store plug-in: values written and read back,
 * sentinel and dotted-path updates, filtered and paged queries with counts, atomic batches, field
 * selection, and live listeners on queries and single documents. Each fixture test adds the
 * plug-in, then drives the shared `Store::instance()` with awaited tasks. Listener tests pump the
 * event loop with `spinUntil` until a given number of snapshots has arrived. One test writes
 * through `m_backend` directly, so that a change arrives from outside the client. The
 * `QuerySnapshotValues` test calls `querySnapshotFromValue` with hand-built encoded maps, checking
 * how changes are applied to a kept document list.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"
#include "tests/support/spin_until.h"

using namespace cloud;
using testsupport::spinUntil;

namespace {

class CloudStoreTest : public CloudFixture {
  protected:
    // Only the store plug-in is added here, bound to the fixture's host side and `m_backend`.
    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(hostSide(), m_backend));
    }

    // Turns a task's outcome into a string: empty when it completes, the `CloudError` code when it
    // throws one. Any other exception type propagates and fails the test.
    std::string codeOf(QCoro::Task<>&& task) {
        try {
            await(std::move(task));
            return "";
        } catch (const CloudError& e) {
            return e.code();
        }
    }

    // A reference to the process-wide Store singleton, used by every test of this fixture.
    Store& store = Store::instance();
};

// Age is stored as an int64 and `tenantId` as a string, the fields the queries filter and order
// on.
EncodableMap player(const char* name, std::int64_t age, const char* tenant) {
    return EncodableMap{{EncodableValue("name"), EncodableValue(name)},
                        {EncodableValue("age"), EncodableValue(age)},
                        {EncodableValue("tenantId"), EncodableValue(tenant)}};
}

// Keeps snapshot order. `as<std::string>` assumes every document has a string `name`, which holds
// for documents made by `player()`.
std::vector<std::string> names(const QuerySnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& document : snapshot.documents)
        out.push_back(document.get("name").as<std::string>());
    return out;
}

}  // namespace

TEST_F(CloudStoreTest, WritesAndReadsKeepEveryValueKind) {
    // Covers an int, a double, a null, a timestamp and a nested map holding a non-ASCII string, so
    // the equality on `read.data` proves each kind survives encoding.
    EncodableMap data{
        {EncodableValue("int"), EncodableValue(30)},
        {EncodableValue("double"), EncodableValue(30.0)},
        {EncodableValue("null"), EncodableValue()},
        {EncodableValue("when"), EncodableValue(Timestamp{1765700000, 5})},
        {EncodableValue("nested"), EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue("ب")}})}};
    await(store.doc("tenants/gym1").set(data));
    DocumentSnapshot read = await(store.doc("tenants/gym1").get());
    ASSERT_TRUE(read.exists);
    EXPECT_EQ(read.id, "gym1");
    EXPECT_EQ(read.data, data);
    // The int 30 and the double 30.0 must come back as distinct kinds, even though they are
    // numerically equal.
    EXPECT_TRUE(read.get("int").is<std::int64_t>());
    EXPECT_TRUE(read.get("double").is<double>());
    // `has` tells a field present with a null value apart from an absent field.
    EXPECT_TRUE(read.has("null"));
    EXPECT_FALSE(read.has("missing"));
    EXPECT_EQ(read.get("nested.a"), EncodableValue("ب"));
    // A missing document reads as `exists == false`, not as an error.
    EXPECT_FALSE(await(store.doc("tenants/none").get()).exists);
}

TEST_F(CloudStoreTest, SentinelsAndDottedUpdatesApplyInTheStore) {
    await(store.doc("tenants/gym1")
              .set(EncodableMap{{EncodableValue("usedWorkouts"), EncodableValue(2)},
                                {EncodableValue("colors"), EncodableValue(EncodableMap{})}}));
    // One update mixes an increment sentinel, a dotted key that sets `primary` inside the existing
    // `colors` map, and a server-timestamp sentinel.
    EncodableMap update{{EncodableValue("usedWorkouts"), FieldValue::increment(std::int64_t{1})},
                        {EncodableValue("colors.primary"), EncodableValue("0xff2196f3")},
                        {EncodableValue("updatedAt"), FieldValue::serverTimestamp()}};
    await(store.doc("tenants/gym1").update(update));
    DocumentSnapshot read = await(store.doc("tenants/gym1").get());
    EXPECT_EQ(read.get("usedWorkouts"), EncodableValue(3)) << "an int incremented by an int stays an int";
    EXPECT_EQ(read.get("colors.primary"), EncodableValue("0xff2196f3"));
    EXPECT_TRUE(read.get("updatedAt").is<Timestamp>());
    // `update` on a missing document fails with not-found rather than creating the document.
    EXPECT_EQ(codeOf(store.doc("tenants/missing").update(update)), "not-found");
}

TEST_F(CloudStoreTest, QueriesFilterOrderPageAndCount) {
    // Tenant g1 holds Ali 25, Omar 31 and Huda 22; Sara 28 belongs to g2.
    WriteBatch batch = store.batch();
    batch.set(store.doc("players/p1"), player("Ali", 25, "g1"));
    batch.set(store.doc("players/p2"), player("Omar", 31, "g1"));
    batch.set(store.doc("players/p3"), player("Sara", 28, "g2"));
    batch.set(store.doc("players/p4"), player("Huda", 22, "g1"));
    await(batch.commit());

    Query gym = store.collection("players").where("tenantId", Op::Equal, EncodableValue("g1"));
    // Passing `true` orders by age descending: g1 gives Omar 31, Ali 25, Huda 22, and `limit(2)`
    // keeps the first two.
    QuerySnapshot firstPage = await(gym.orderBy("age", true).limit(2).get());
    EXPECT_EQ(names(firstPage), (std::vector<std::string>{"Omar", "Ali"}));
    // Starting after page one's last document (Ali, 25) leaves only Huda 22.
    QuerySnapshot nextPage =
        await(gym.orderBy("age", true).startAfterDocument(firstPage.documents.back()).limit(2).get());
    EXPECT_EQ(names(nextPage), (std::vector<std::string>{"Huda"}));
    // g1's ages 25, 31 and 22 against the double bound 25.0: Ali and Omar match, so the count is
    // 2.
    EXPECT_EQ(await(gym.where("age", Op::GreaterOrEqual, EncodableValue(25.0)).count()), 2)
        << "1 == 1.0 across kinds";
    // This query has no tenant filter, so Sara from g2 and Ali from g1 both match.
    QuerySnapshot members = await(store.collection("players")
                                      .where("name", Op::In, EncodableValue(EncodableList{"Sara", "Ali"}))
                                      .get());
    EXPECT_EQ(members.size(), 2u);
}

TEST_F(CloudStoreTest, BatchesAreAllOrNothingAndCappedAt500Writes) {
    // 501 writes exceed the 500 cap. The commit is refused, and the zero count shows that none of
    // the writes landed.
    WriteBatch tooLarge = store.batch();
    for (int i = 0; i < 501; ++i)
        tooLarge.set(store.doc("ads/a" + std::to_string(i)), {});
    EXPECT_EQ(codeOf(tooLarge.commit()), "invalid-argument");
    EXPECT_EQ(await(store.collection("ads").count()), 0);

    // The set comes first, but the later update of a missing document fails the whole batch, so
    // the set is not applied either.
    WriteBatch failing = store.batch();
    failing.set(store.doc("ads/kept"), {});
    failing.update(store.doc("ads/missing"), EncodableMap{{EncodableValue("x"), EncodableValue(1)}});
    EXPECT_EQ(codeOf(failing.commit()), "not-found");
    EXPECT_FALSE(await(store.doc("ads/kept").get()).exists) << "nothing of a failed batch is applied";
}

TEST_F(CloudStoreTest, LiveQueryDeliversChangesUntilItsContextGoes) {
    // The listener is tied to this object; destroying it must end the registration.
    auto context = std::make_unique<QObject>();
    std::vector<QuerySnapshot> snapshots;
    ListenerRegistration registration =
        store.collection("players")
            .where("tenantId", Op::Equal, EncodableValue("g1"))
            .listen(context.get(), [&](const QuerySnapshot& snapshot) { snapshots.push_back(snapshot); });
    // The first snapshot arrives even when nothing matches, as an empty list.
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 1; }));
    EXPECT_TRUE(snapshots[0].empty());

    await(store.doc("players/p1").set(player("Ali", 25, "g1")));
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 2; }));
    ASSERT_EQ(snapshots[1].changes.size(), 1u);
    EXPECT_EQ(snapshots[1].changes[0].type, DocumentChange::Type::Added);
    EXPECT_EQ(snapshots[1].changes[0].newIndex, 0);

    // p9 is in g2, so it yields no snapshot; the third snapshot is therefore p1's removal, from
    // index 0.
    await(store.doc("players/p9").set(player("Other", 40, "g2")));  // outside the query
    await(store.doc("players/p1").remove());
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 3; }));
    EXPECT_EQ(snapshots[2].changes[0].type, DocumentChange::Type::Removed);
    EXPECT_EQ(snapshots[2].changes[0].oldIndex, 0);

    // `processEvents` lets any queued delivery run, so the unchanged count shows that nothing was
    // delivered after the context died.
    context.reset();  // the screen went away
    EXPECT_FALSE(registration.active());
    await(store.doc("players/p2").set(player("Late", 20, "g1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshots.size(), 3u);
}

// After its first snapshot a listener hears only the changes; the list it hands out, built from them, stays
// what a fresh read of the query returns, and every change still carries its document.
TEST_F(CloudStoreTest, LiveQueryBuiltFromChangesMatchesAFreshRead) {
    // Ascending by age, with ages `20 + name[0] % 7`: 'A' (65) gives 22, 'B' (66) gives 23, 'C'
    // (67) gives 24.
    Query query =
        store.collection("players").where("tenantId", Op::Equal, EncodableValue("g1")).orderBy("age");
    for (const char* name : {"Ali", "Badr", "Cala"})
        await(store.doc(std::string("players/") + name).set(player(name, 20 + name[0] % 7, "g1")));
    std::vector<QuerySnapshot> snapshots;
    ListenerRegistration registration =
        query.listen(nullptr, [&](const QuerySnapshot& snapshot) { snapshots.push_back(snapshot); });
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 1; }));
    // The first snapshot lists three added changes, each of which carries the document at its
    // position.
    ASSERT_EQ(snapshots[0].changes.size(), 3u);
    EXPECT_EQ(snapshots[0].changes[2].document.id, snapshots[0].documents[2].id);

    struct Step {
        const char* path;
        std::int64_t age;  // -1 removes the document
        const char* tenant;
    };
    // Each step changes exactly one document's place in the result: Dana 21 joins at the front,
    // Ali moves to the end, Badr is removed, Cala leaves by switching to g2, Eli joins, and Ali
    // moves to the front. One change per snapshot is therefore expected.
    const Step steps[] = {{"players/Dana", 21, "g1"}, {"players/Ali", 40, "g1"}, {"players/Badr", -1, "g1"},
                          {"players/Cala", 10, "g2"}, {"players/Eli", 30, "g1"}, {"players/Ali", 1, "g1"}};
    for (const Step& step : steps) {
        std::size_t before = snapshots.size();
        if (step.age < 0)
            await(store.doc(step.path).remove());
        else
            await(store.doc(step.path).set(player(step.path + 8, step.age, step.tenant)));
        ASSERT_TRUE(spinUntil([&] { return snapshots.size() == before + 1; })) << step.path;
        const QuerySnapshot& latest = snapshots.back();
        QuerySnapshot fresh = await(query.get());
        EXPECT_EQ(names(latest), names(fresh)) << step.path;
        // Compares data position by position, so a modified document must carry its new values and
        // not only keep its place.
        for (std::size_t i = 0; i < fresh.documents.size() && i < latest.documents.size(); ++i)
            EXPECT_TRUE(latest.documents[i].data == fresh.documents[i].data) << step.path;
        ASSERT_EQ(latest.changes.size(), 1u) << step.path;
        EXPECT_EQ(latest.changes[0].document.path, step.path);
    }
    // Index 3 is the snapshot after the third step (index 0 is the initial one), which is Badr's
    // removal.
    const auto& removal = snapshots[3].changes[0];
    EXPECT_EQ(removal.type, DocumentChange::Type::Removed);
    EXPECT_EQ(removal.document.get("name").as<std::string>(), "Badr") << "a removal names what left";
}

// A listener hands its kept list to each snapshot rather than copying it. An event that arrives while a
// callback runs a nested event loop is still applied to the right list, and the list kept afterwards is the
// newest one.
TEST_F(CloudStoreTest, ALiveQueryStaysRightWhenItsCallbackRunsAnEventLoop) {
    // Starts with Ali 22 and Badr 23.
    const Query query =
        store.collection("players").where("tenantId", Op::Equal, EncodableValue("g1")).orderBy("age");
    for (const char* name : {"Ali", "Badr"})
        await(store.doc(std::string("players/") + name).set(player(name, 20 + name[0] % 7, "g1")));
    std::vector<std::vector<std::string>> seen;
    bool nested = false;
    // On the second snapshot only, the callback writes Cala through the backend and runs a nested
    // event loop until a third snapshot has been delivered inside it.
    ListenerRegistration registration = query.listen(nullptr, [&](const QuerySnapshot& snapshot) {
        seen.push_back(names(snapshot));
        if (seen.size() != 2)
            return;
        // Inside the second snapshot's callback another change arrives and is delivered.
        const auto before = seen.size();
        // Written through `m_backend->documents()` rather than the client, so the change arrives
        // as a backend event while the callback is still running.
        ASSERT_TRUE(m_backend->documents().set("players/Cala", player("Cala", 10, "g1")).ok());
        nested = spinUntil([&] { return seen.size() > before; });
        // After the nested delivery, the outer snapshot must still show its own list of Ali, Badr
        // and Dana.
        EXPECT_EQ(names(snapshot), seen[1]) << "the outer snapshot keeps its own list";
    });
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    // Dana 30 triggers the second snapshot, and Cala 10 the nested third.
    await(store.doc("players/Dana").set(player("Dana", 30, "g1")));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }));
    EXPECT_TRUE(nested);
    await(store.doc("players/Ali").set(player("Ali", 40, "g1")));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 4; }));
    const QuerySnapshot fresh = await(query.get());
    EXPECT_EQ(seen.back(), names(fresh));
    // By age: Cala 10, Badr 23, Dana 30, Ali 40.
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"Cala", "Badr", "Dana", "Ali"}));
}

// The listening half's side of the protocol: an event without the list applies its changes to the kept one.
TEST(QuerySnapshotValues, ChangesApplyToTheKeptList) {
    // Builds the encoded form of a document snapshot, with path, id, exists and a data map holding
    // `n`.
    auto document = [](const char* id, std::int64_t n) {
        return EncodableValue(
            EncodableMap{{EncodableValue("path"), EncodableValue(std::string("c/") + id)},
                         {EncodableValue("id"), EncodableValue(id)},
                         {EncodableValue("exists"), EncodableValue(true)},
                         {EncodableValue("data"),
                          EncodableValue(EncodableMap{{EncodableValue("n"), EncodableValue(n)}})}});
    };
    // A null `doc` leaves out the "document" key, so the receiving side has to take the document
    // from its kept list.
    auto change = [](const char* type, std::int64_t oldIndex, std::int64_t newIndex, EncodableValue doc) {
        EncodableMap entry{{EncodableValue("type"), EncodableValue(type)},
                           {EncodableValue("oldIndex"), EncodableValue(oldIndex)},
                           {EncodableValue("newIndex"), EncodableValue(newIndex)}};
        if (!doc.isNull())
            entry[EncodableValue("document")] = std::move(doc);
        return EncodableValue(std::move(entry));
    };
    std::vector<DocumentSnapshot> kept;
    // The first event carries the full documents list, and its changes name only positions;
    // `querySnapshotFromValue` fills their documents from that list and stores the list in `kept`.
    EncodableValue first(
        EncodableMap{{EncodableValue("documents"),
                      EncodableValue(EncodableList{document("a", 1), document("b", 2), document("c", 3)})},
                     {EncodableValue("changes"),
                      EncodableValue(EncodableList{change("added", -1, 0, {}), change("added", -1, 1, {}),
                                                   change("added", -1, 2, {})})}});
    QuerySnapshot one = querySnapshotFromValue(first, &kept);
    ASSERT_EQ(one.changes.size(), 3u);
    EXPECT_EQ(one.changes[1].document.id, "b");
    ASSERT_EQ(kept.size(), 3u);

    // b leaves, d joins first, c changes and moves to the front.
    EncodableValue later(EncodableMap{
        {EncodableValue("changes"),
         EncodableValue(EncodableList{change("removed", 1, -1, {}), change("added", -1, 0, document("d", 0)),
                                      change("modified", 2, 0, document("c", -1))})}});
    // There is no documents key, so the changes apply in order to kept [a,b,c]: removing index 1
    // gives [a,c], adding d at 0 gives [d,a,c], and moving c from 2 to 0 gives [c,d,a].
    QuerySnapshot two = querySnapshotFromValue(later, &kept);
    std::vector<std::string> ids;
    for (const auto& doc : two.documents)
        ids.push_back(doc.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "d", "a"}));
    // The removal carried no document, so it is filled from the kept list.
    EXPECT_EQ(two.changes[0].document.id, "b") << "the removed document comes from the kept list";
    EXPECT_EQ(two.documents[0].get("n").as<std::int64_t>(), -1);
    // `kept` now holds the new three-document list.
    EXPECT_EQ(kept.size(), 3u);
}

// The first snapshot shows a document that does not exist yet; the later removal must not be
// delivered after `remove()`.
TEST_F(CloudStoreTest, DocumentListenerFollowsOneDocument) {
    std::vector<DocumentSnapshot> seen;
    ListenerRegistration registration =
        store.doc("users/c1").listen(nullptr, [&](const DocumentSnapshot& snapshot) {
            seen.push_back(snapshot);
        });
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    EXPECT_FALSE(seen[0].exists);
    await(store.doc("users/c1").set(EncodableMap{{EncodableValue("isActive"), EncodableValue(false)}}));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].get("isActive"), EncodableValue(false));
    // Ends the registration explicitly, since this listener has no context object.
    registration.remove();
    await(store.doc("users/c1").remove());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

// Eleven values exceed the limit of ten for `Op::In`; the refusal surfaces when `get` is awaited.
TEST_F(CloudStoreTest, MembershipFiltersRefuseMoreThanTenValues) {
    EncodableList eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(EncodableValue(std::to_string(i)));
    try {
        await(store.collection("players").where("coachId", Op::In, EncodableValue(eleven)).get());
        FAIL() << "eleven values were accepted";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
    }
}

// A query that selects fields carries only those of each document, in reads and in live snapshots (first
// and later), while its filters and orders still see the whole document.
TEST_F(CloudStoreTest, SelectedFieldsAloneTravel) {
    await(store.doc("players/p1").set(player("Ali", 25, "g1")));
    await(store.doc("players/p2").set(player("Badr", 31, "g1")));
    await(store.doc("players/p3").set(player("Cala", 40, "g2")));
    // Selects only `name` plus a field no document has, while the query filters on `tenantId` and
    // orders on `age`, neither of which is selected.
    const Query query = store.collection("players")
                            .where("tenantId", Op::Equal, EncodableValue("g1"))
                            .orderBy("age", true)
                            .select({"name", "missing"});
    // Badr 31 comes first in descending age; the unmatched `missing` field adds nothing to the
    // data.
    const EncodableMap onlyName{{EncodableValue("name"), EncodableValue("Badr")}};
    const QuerySnapshot read = await(query.get());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.documents[0].data, onlyName);
    EXPECT_EQ(read.documents[1].id, "p1");
    EXPECT_EQ(read.documents[1].data.size(), 1u);

    std::vector<QuerySnapshot> snapshots;
    ListenerRegistration registration =
        query.listen(nullptr, [&](const QuerySnapshot& snapshot) { snapshots.push_back(snapshot); });
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 1; }));
    EXPECT_EQ(snapshots[0].documents[0].data, onlyName);
    // Raising p1 to 50 moves it to the front, although `age` is not in the data the snapshot
    // carries.
    await(store.doc("players/p1").update({{EncodableValue("age"), EncodableValue(std::int64_t{50})}}));
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 2; }));
    ASSERT_EQ(snapshots[1].documents.size(), 2u);
    EXPECT_EQ(snapshots[1].documents[0].id, "p1");  // ordered by the age that did not travel
    EXPECT_EQ(snapshots[1].documents[0].data,
              (EncodableMap{{EncodableValue("name"), EncodableValue("Ali")}}));
}
