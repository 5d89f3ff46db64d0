// Live queries and documents: the first snapshot, document changes with their indexes, metadata and removal.

#include <QProcess>
#include <random>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

using Type = DocumentChange::Type;

// Seeds scores a, b and c whose n is 1, 2 and 3; number(v) gives a document whose n is v, as the
// filters on n and the read of n below show.
class QueryListener : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        seed("scores", {{"a", number(1)}, {"b", number(2)}, {"c", number(3)}});
    }

    // Listens to n < 10 ordered by n; the callback captures the inbox by reference, so the inbox
    // must outlive the returned registration.
    ListenerRegistration listen(Inbox<QuerySnapshot>& inbox, QueryListenOptions options = {}) {
        auto query = Query::collection("scores").where("n", FilterOp::Less, 10).orderBy("n");
        auto registration = m_store->listenQuery(
            query, [&inbox](const QuerySnapshot& s) { inbox.push(s); }, {}, options);
        EXPECT_TRUE(registration.ok());
        return std::move(registration).value();
    }
};

TEST_F(QueryListener, FirstSnapshotAddsEveryDocumentInOrder) {
    Inbox<QuerySnapshot> inbox;
    auto registration = listen(inbox);
    auto first = inbox.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(idsOf(first->documents), (std::vector<std::string>{"a", "b", "c"}));
    // A Change reads type, id, old index, new index, with -1 where there is none: each first
    // document is added at its place in the ordered result.
    EXPECT_EQ(changesOf(*first),
              (std::vector<Change>{
                  {Type::Added, "a", -1, 0}, {Type::Added, "b", -1, 1}, {Type::Added, "c", -1, 2}}));
    EXPECT_FALSE(first->metadata.hasPendingWrites);
    EXPECT_FALSE(first->metadata.isFromCache);
}

// A listener that takes its first result from the documents alone goes without the list of additions, and
// hears every later change as any listener does.
TEST_F(QueryListener, FirstSnapshotWithoutChangesWhenAsked) {
    Inbox<QuerySnapshot> inbox;
    auto registration = listen(inbox, QueryListenOptions{.firstChanges = false});
    auto first = inbox.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(idsOf(first->documents), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(first->changes.empty());
    // From a, b, c: a is removed at old index 0, leaving b, c, and x with n 2.5 is added at index
    // 1, giving b, x, c.
    ASSERT_TRUE(m_store->commit({Write::set("scores/x", number(2.5)), Write::remove("scores/a")}).ok());
    auto next = inbox.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(idsOf(next->documents), (std::vector<std::string>{"b", "x", "c"}));
    EXPECT_EQ(changesOf(*next),
              (std::vector<Change>{{Type::Removed, "a", 0, -1}, {Type::Added, "x", -1, 1}}));
}

// A listener that keeps no documents hears the same changes, with whole documents where they change, while
// the store keeps of each member only its path and times.
TEST_F(QueryListener, ChangesStayWholeWhenTheStoreKeepsNoDocuments) {
    // The first snapshot still carries whole documents.
    Inbox<QuerySnapshot> inbox;
    auto registration = listen(inbox, QueryListenOptions{.keepDocuments = false});
    auto first = inbox.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->documents[1].data, number(2));
    // b's n goes from 2 to 5, so it moves from index 1 to 2 and the result reads a, c, b.
    ASSERT_TRUE(m_store->commit({Write::update("scores/b", number(5))}).ok());
    auto moved = inbox.next();
    ASSERT_TRUE(moved);
    EXPECT_EQ(changesOf(*moved), (std::vector<Change>{{Type::Modified, "b", 1, 2}}));
    EXPECT_EQ(moved->changes[0].document.data, number(5));
    EXPECT_EQ(moved->documents[0].path, "scores/a");
    EXPECT_TRUE(moved->documents[0].data.empty()) << "members not changed are bare";

    // Writing the same fields again is a new version; a bare member still tells it from the one it was.
    ASSERT_TRUE(m_store->commit({Write::set("scores/a", number(1))}).ok());
    auto rewritten = inbox.next();
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(changesOf(*rewritten), (std::vector<Change>{{Type::Modified, "a", 0, 0}}));
    ASSERT_TRUE(m_store->commit({Write::remove("scores/c")}).ok());
    auto removed = inbox.next();
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->changes.size(), 1u);
    EXPECT_EQ(removed->changes[0].type, Type::Removed);
    EXPECT_EQ(removed->changes[0].document.path, "scores/c");
    EXPECT_EQ(idsOf(removed->documents).size(), 2u);
}

struct ChangeCase {
    const char* name;
    std::vector<Write> writes;
    std::vector<std::string> documents;
    std::vector<Change> changes;
};

class QueryChanges : public QueryListener, public ::testing::WithParamInterface<ChangeCase> {};

// After the first snapshot, one commit must give one snapshot with the expected order, changes and
// default metadata.
TEST_P(QueryChanges, ReportEachChangeWithItsIndexes) {
    Inbox<QuerySnapshot> inbox;
    auto registration = listen(inbox);
    ASSERT_TRUE(inbox.next());
    ASSERT_TRUE(m_store->commit(GetParam().writes).ok());
    auto next = inbox.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(idsOf(next->documents), GetParam().documents);
    EXPECT_EQ(changesOf(*next), GetParam().changes);
    EXPECT_EQ(next->metadata, SnapshotMetadata{});
}

// Each change's indexes hold against the list as the changes before it left it: in
// RemovalsComeBeforeAdditions, a, b, c loses a at 0 (b, c), gains y at 0 (y, b, c), and c moves
// from 2 to 1, giving y, c, b.
const ChangeCase kChangeCases[] = {
    {"AddedInTheMiddle",
     {Write::set("scores/x", number(2.5))},
     {"a", "b", "x", "c"},
     {{Type::Added, "x", -1, 2}}},
    {"RemovedFirst", {Write::remove("scores/a")}, {"b", "c"}, {{Type::Removed, "a", 0, -1}}},
    {"ModifiedAndMoved",
     {Write::update("scores/a", number(5))},
     {"b", "c", "a"},
     {{Type::Modified, "a", 0, 2}}},
    {"ModifiedInPlace",
     {Write::update("scores/b", EncodableMap{{EncodableValue("note"), EncodableValue("x")}})},
     {"a", "b", "c"},
     {{Type::Modified, "b", 1, 1}}},
    {"LeavesTheResultByItsFilter",
     {Write::update("scores/c", number(20))},
     {"a", "b"},
     {{Type::Removed, "c", 2, -1}}},
    {"RemovalsComeBeforeAdditions",
     {Write::remove("scores/a"), Write::set("scores/y", number(0)), Write::update("scores/c", number(1.5))},
     {"y", "c", "b"},
     {{Type::Removed, "a", 0, -1}, {Type::Added, "y", -1, 0}, {Type::Modified, "c", 2, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, QueryChanges, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A commit that lands while the listeners hear of an earlier one (here made by the listener heard first)
// shows in the next snapshot, never mixed into the snapshot of the earlier commit.
TEST_F(QueryListener, EachSnapshotShowsTheStoreAsOneCommitLeftIt) {
    bool fired = false;  // touched on the store's thread only
    Inbox<DocumentListenSnapshot> flags;
    // On the first snapshot in which the flag exists, commits again from inside the callback: it
    // adds y with n 0 and moves c to 0.5.
    auto trigger = m_store->listenDocument("flags/go", [&](const DocumentListenSnapshot& s) {
        if (s.document.exists && !fired) {
            fired = true;
            EXPECT_TRUE(
                m_store->commit({Write::set("scores/y", number(0)), Write::update("scores/c", number(0.5))})
                    .ok());
        }
        flags.push(s);
    });
    ASSERT_TRUE(trigger.ok());
    ASSERT_TRUE(flags.next());
    Inbox<QuerySnapshot> inbox;
    auto registration = listen(inbox);  // heard after the flag's listener, which registered first
    ASSERT_TRUE(inbox.next());

    // This commit moves c to 1.5, so the first snapshot reads a, c, b; the nested commit then
    // gives y at 0, and c moves from 2 to 1 in the list y, a, c, b, giving y, c, a, b.
    ASSERT_TRUE(
        m_store->commit({Write::set("flags/go", number(1)), Write::update("scores/c", number(1.5))}).ok());
    auto first = inbox.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(idsOf(first->documents), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(changesOf(*first), (std::vector<Change>{{Type::Modified, "c", 2, 1}}));
    auto second = inbox.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(idsOf(second->documents), (std::vector<std::string>{"y", "c", "a", "b"}));
    EXPECT_EQ(changesOf(*second),
              (std::vector<Change>{{Type::Added, "y", -1, 0}, {Type::Modified, "c", 2, 1}}));
}

// A count listener hears only when the number changes: 3, then 4 after d; e lies outside n < 10
// and b stays inside, so neither is heard, and removing a gives 3.
TEST_F(QueryListener, CountListenerHearsOnlyChangesOfTheCount) {
    Inbox<std::int64_t> counts;
    auto registration = m_store->listenCount(Query::collection("scores").where("n", FilterOp::Less, 10),
                                             [&counts](std::int64_t n) { counts.push(n); });
    ASSERT_TRUE(registration.ok());
    EXPECT_EQ(counts.next(), 3);
    ASSERT_TRUE(m_store->set("scores/d", number(4)).ok());
    EXPECT_EQ(counts.next(), 4);
    ASSERT_TRUE(m_store->set("scores/e", number(20)).ok());  // outside the query
    ASSERT_TRUE(m_store->set("scores/b", number(5)).ok());   // inside, but the count stays
    ASSERT_TRUE(m_store->remove("scores/a").ok());
    EXPECT_EQ(counts.next(), 3);
    EXPECT_EQ(counts.pending(), 0u);
}

// A commit to another collection and one whose document fails the filter give no snapshot, so the
// next one is for d, added at index 3.
TEST_F(QueryListener, CommitsThatDoNotChangeTheResultAreNotReported) {
    Inbox<QuerySnapshot> inbox;
    auto registration = listen(inbox);
    ASSERT_TRUE(inbox.next());
    ASSERT_TRUE(m_store->set("other/z", number(1)).ok());
    ASSERT_TRUE(m_store->set("scores/big", number(50)).ok());  // outside the filter
    ASSERT_TRUE(m_store->set("scores/d", number(4)).ok());
    auto next = inbox.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(changesOf(*next), (std::vector<Change>{{Type::Added, "d", -1, 3}}));
    EXPECT_EQ(inbox.pending(), 0u);
}

TEST_F(QueryListener, RemovedListenerHearsNothingMore) {
    Inbox<QuerySnapshot> removed;
    Inbox<QuerySnapshot> kept;
    auto first = listen(removed);
    auto second = listen(kept);
    ASSERT_TRUE(removed.next());
    ASSERT_TRUE(kept.next());
    first.remove();
    EXPECT_FALSE(first.isActive());
    ASSERT_TRUE(m_store->set("scores/d", number(4)).ok());
    // The kept listener hearing the commit means the store has dispatched it.
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(removed.pending(), 0u);
}

// The callback may run on the store's thread before the registration is assigned here, so the
// mutex orders the assignment with the callback's use of it.
TEST_F(QueryListener, ListenerCanRemoveItselfFromItsCallback) {
    Inbox<QuerySnapshot> inbox;
    ListenerRegistration registration;
    std::mutex mutex;
    auto made = m_store->listenQuery(Query::collection("scores"), [&](const QuerySnapshot& snapshot) {
        std::lock_guard lock(mutex);
        inbox.push(snapshot);
        // The first snapshot has three documents, so only the snapshot after d is added makes the
        // listener remove itself.
        if (snapshot.documents.size() > 3)
            registration.remove();
    });
    ASSERT_TRUE(made.ok());
    {
        std::lock_guard lock(mutex);
        registration = std::move(made).value();
    }
    ASSERT_TRUE(inbox.next());
    Inbox<QuerySnapshot> witness;
    // The witness is registered later and hears each commit after the first listener, so its
    // snapshots mark when the first one has had its turn.
    auto other = listen(witness);
    ASSERT_TRUE(witness.next());

    ASSERT_TRUE(m_store->set("scores/d", number(4)).ok());
    ASSERT_TRUE(inbox.next());
    ASSERT_TRUE(witness.next());
    ASSERT_TRUE(m_store->set("scores/e", number(5)).ok());
    ASSERT_TRUE(witness.next());
    // After e, the removed listener has nothing waiting.
    EXPECT_EQ(inbox.pending(), 0u);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(registration.isActive());
}

// The group spans any depth: m2 with n 3 under gyms/g/players/p2 comes before m1 with n 5, within
// the limit of two.
TEST_F(QueryListener, CollectionGroupListenerHearsNestedCollections) {
    Inbox<QuerySnapshot> inbox;
    auto registration = m_store->listenQuery(Query::collectionGroup("measurements").orderBy("n").limit(2),
                                             [&](const QuerySnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    auto first = inbox.next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->documents.empty());
    ASSERT_TRUE(m_store->set("players/p1/measurements/m1", number(5)).ok());
    auto one = inbox.next();
    ASSERT_TRUE(one);
    EXPECT_EQ(changesOf(*one), (std::vector<Change>{{Type::Added, "m1", -1, 0}}));
    ASSERT_TRUE(m_store->set("gyms/g/players/p2/measurements/m2", number(3)).ok());
    auto two = inbox.next();
    ASSERT_TRUE(two);
    EXPECT_EQ(idsOf(two->documents), (std::vector<std::string>{"m2", "m1"}));
    EXPECT_EQ(changesOf(*two), (std::vector<Change>{{Type::Added, "m2", -1, 0}}));
}

// Random commits under live queries of every shape (filters, orders, cursors, limits, limit-to-last): after
// each commit every listener's latest snapshot holds what running its query now returns, and replaying the
// reported changes on the previous snapshot gives the new one, index by index.
TEST_F(QueryListener, SnapshotsFollowRandomCommitsExactly) {
    const Query live = Query::collection("live");
    // Eight query shapes, including a limit of zero, which should give an empty result.
    const std::vector<Query> queries = {
        live,
        live.where("team", FilterOp::Equal, "t1").orderBy("score"),
        live.orderBy("score").limit(5),
        live.orderBy("score", Direction::Descending).startAfter({10}).limit(4),
        live.where("score", FilterOp::GreaterOrEqual, 5).where("score", FilterOp::Less, 20).limit(6),
        live.orderBy("score").limitToLast(3),
        live.where("team", FilterOp::In, EncodableList{"t2", "t3"})
            .orderBy("score", Direction::Descending)
            .limit(3),
        live.where("team", FilterOp::Equal, "t0").limit(0),
    };
    // Per listener, a list rebuilt from the reported changes alone, the latest documents as sent,
    // and any mismatch, recorded as text because the callback runs on the store's thread; the
    // mutex guards them against the test thread.
    struct Follower {
        std::mutex mutex;
        std::vector<DocumentSnapshot> replayed;
        std::vector<DocumentSnapshot> latest;
        std::vector<std::string> faults;
    };
    // Held by pointer so each follower keeps its address while the vector grows, as the callbacks
    // keep references to it.
    std::vector<std::unique_ptr<Follower>> followers;
    std::vector<ListenerRegistration> registrations;
    for (const auto& query : queries) {
        auto& follower = *followers.emplace_back(std::make_unique<Follower>());
        auto registration = m_store->listenQuery(query, [&follower](const QuerySnapshot& snapshot) {
            std::lock_guard lock(follower.mutex);
            auto& list = follower.replayed;
            // Replays each change in order: a change that is not an addition must find its
            // document at its old index, is erased there, and, unless removed, is inserted at its
            // new index.
            for (const auto& change : snapshot.changes) {
                bool known = change.oldIndex >= 0 && change.oldIndex < static_cast<int>(list.size()) &&
                             list[change.oldIndex].path == change.document.path;
                if (change.type != Type::Added && !known) {
                    follower.faults.push_back("no " + change.document.id + " at " +
                                              std::to_string(change.oldIndex));
                    // After a mismatch the rest of the snapshot is not replayed and latest is left
                    // as it was.
                    return;
                }
                if (change.type != Type::Added)
                    list.erase(list.begin() + change.oldIndex);
                if (change.type != Type::Removed) {
                    if (change.newIndex < 0 || change.newIndex > static_cast<int>(list.size())) {
                        follower.faults.push_back("bad index for " + change.document.id);
                        return;
                    }
                    list.insert(list.begin() + change.newIndex, change.document);
                }
            }
            // The replayed list must equal the snapshot in paths and data, index by index.
            bool same = list.size() == snapshot.documents.size();
            for (std::size_t i = 0; same && i < list.size(); ++i)
                same =
                    list[i].path == snapshot.documents[i].path && list[i].data == snapshot.documents[i].data;
            if (!same)
                follower.faults.push_back("replayed changes differ from the snapshot");
            follower.latest = snapshot.documents;
        });
        ASSERT_TRUE(registration.ok());
        registrations.push_back(std::move(registration).value());
    }
    // Registered last, so it hears of a commit after every query listener has.
    Inbox<DocumentListenSnapshot> marks;
    // Document listeners hear in order of registration here, so once the mark is heard every query
    // listener has heard the commit.
    auto markRegistration =
        m_store->listenDocument("marks/m", [&marks](const DocumentListenSnapshot& s) { marks.push(s); });
    ASSERT_TRUE(markRegistration.ok());
    ASSERT_TRUE(marks.next());

    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 250; ++round) {
        std::vector<Write> writes;
        // One to four writes a round among 30 paths, each a remove, a write of only a score with
        // the extra flag, or a team with a score five times in six.
        for (int w = pick(4); w >= 0; --w) {
            std::string path = "live/d" + std::to_string(pick(30));
            switch (pick(4)) {
                case 0:
                    writes.push_back(Write::remove(path));
                    break;
                case 1:
                    writes.push_back(
                        Write::set(path, {{EncodableValue("score"), EncodableValue(pick(30))}}, true));
                    break;
                default: {
                    EncodableMap data{
                        {EncodableValue("team"), EncodableValue("t" + std::to_string(pick(4)))}};
                    if (pick(6))
                        data[EncodableValue("score")] = EncodableValue(pick(30));
                    writes.push_back(Write::set(path, data));
                }
            }
        }
        // Each commit also writes the round's number into the mark.
        writes.push_back(Write::set("marks/m", number(round)));
        ASSERT_TRUE(m_store->commit(writes).ok());
        std::optional<DocumentListenSnapshot> mark;
        // Drops mark snapshots of earlier rounds until this round's arrives; if none comes, the
        // assert below fails.
        while ((mark = marks.next()) && mark->document.field("n")->as<std::int64_t>() != round) {
        }
        ASSERT_TRUE(mark) << "round " << round;
        // No commit lands between the mark and these reads, so running the query now gives what
        // the latest snapshot must hold.
        for (std::size_t q = 0; q < queries.size(); ++q) {
            auto expected = m_store->runQuery(queries[q]);
            ASSERT_TRUE(expected.ok());
            std::lock_guard lock(followers[q]->mutex);
            ASSERT_EQ(followers[q]->faults, std::vector<std::string>{})
                << "query " << q << ", round " << round;
            ASSERT_EQ(idsOf(followers[q]->latest), idsOf(*expected)) << "query " << q << ", round " << round;
            for (std::size_t i = 0; i < expected->size(); ++i)
                ASSERT_EQ(followers[q]->latest[i].data, (*expected)[i].data)
                    << "query " << q << ", round " << round;
        }
    }
}

class DocumentListener : public StoreTest {};

// The first snapshot reports that the document is missing.
TEST_F(DocumentListener, FollowsTheDocumentThroughItsLife) {
    Inbox<DocumentListenSnapshot> inbox;
    auto registration =
        m_store->listenDocument("players/p1", [&](const DocumentListenSnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    auto missing = inbox.next();
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->document.exists);

    // Writing p2 first gives no snapshot, so the next one must be p1's creation.
    ASSERT_TRUE(m_store->set("players/p2", number(1)).ok());
    ASSERT_TRUE(m_store->set("players/p1", number(1)).ok());
    auto created = inbox.next();
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->document.exists);
    EXPECT_TRUE(created->document.data == number(1));

    // Removing the document sends one more snapshot, in which it no longer exists, and nothing
    // else waits.
    ASSERT_TRUE(m_store->remove("players/p1").ok());
    auto deleted = inbox.next();
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->document.exists);
    EXPECT_EQ(inbox.pending(), 0u);
}

}  // namespace
}  // namespace platform::cloud::testing
