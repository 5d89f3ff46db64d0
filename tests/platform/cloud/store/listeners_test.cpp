// Live queries and documents: the first snapshot, document changes with their indexes, metadata, removal, and
// commits of another process on the same file.

#include <QProcess>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

using Type = DocumentChange::Type;

EncodableMap number(EncodableValue n) {
    return EncodableMap{{EncodableValue("n"), std::move(n)}};
}

struct Change {
    Type type;
    std::string id;
    int oldIndex;
    int newIndex;
    bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Change& change) {
    static const char* kNames[] = {"added", "modified", "removed"};
    return out << kNames[static_cast<int>(change.type)] << ' ' << change.id << ' ' << change.oldIndex << "->"
               << change.newIndex;
}

std::vector<Change> changesOf(const QuerySnapshot& snapshot) {
    std::vector<Change> changes;
    for (const auto& change : snapshot.changes) {
        changes.push_back(Change{change.type, change.document.id, change.oldIndex, change.newIndex});
    }
    return changes;
}

class QueryListener : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        seed("scores", {{"a", number(1)}, {"b", number(2)}, {"c", number(3)}});
    }

    ListenerRegistration listen(Inbox<QuerySnapshot>& inbox) {
        auto query = Query::collection("scores").where("n", FilterOp::Less, 10).orderBy("n");
        auto registration = m_store->listenQuery(query, [&inbox](const QuerySnapshot& s) { inbox.push(s); });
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
    EXPECT_EQ(changesOf(*first),
              (std::vector<Change>{
                  {Type::Added, "a", -1, 0}, {Type::Added, "b", -1, 1}, {Type::Added, "c", -1, 2}}));
    EXPECT_FALSE(first->metadata.hasPendingWrites);
    EXPECT_FALSE(first->metadata.isFromCache);
}

struct ChangeCase {
    const char* name;
    std::vector<Write> writes;
    std::vector<std::string> documents;
    std::vector<Change> changes;
};

class QueryChanges : public QueryListener, public ::testing::WithParamInterface<ChangeCase> {};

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

TEST_F(QueryListener, ListenerCanRemoveItselfFromItsCallback) {
    Inbox<QuerySnapshot> inbox;
    ListenerRegistration registration;
    std::mutex mutex;
    auto made = m_store->listenQuery(Query::collection("scores"), [&](const QuerySnapshot& snapshot) {
        std::lock_guard lock(mutex);
        inbox.push(snapshot);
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
    auto other = listen(witness);
    ASSERT_TRUE(witness.next());

    ASSERT_TRUE(m_store->set("scores/d", number(4)).ok());
    ASSERT_TRUE(inbox.next());
    ASSERT_TRUE(witness.next());
    ASSERT_TRUE(m_store->set("scores/e", number(5)).ok());
    ASSERT_TRUE(witness.next());
    EXPECT_EQ(inbox.pending(), 0u);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(registration.isActive());
}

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

class DocumentListener : public StoreTest {};

TEST_F(DocumentListener, FollowsTheDocumentThroughItsLife) {
    Inbox<DocumentListenSnapshot> inbox;
    auto registration =
        m_store->listenDocument("players/p1", [&](const DocumentListenSnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    auto missing = inbox.next();
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->document.exists);

    ASSERT_TRUE(m_store->set("players/p2", number(1)).ok());
    ASSERT_TRUE(m_store->set("players/p1", number(1)).ok());
    auto created = inbox.next();
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->document.exists);
    EXPECT_TRUE(created->document.data == number(1));

    ASSERT_TRUE(m_store->remove("players/p1").ok());
    auto deleted = inbox.next();
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->document.exists);
    EXPECT_EQ(inbox.pending(), 0u);
}

// Another process writing to the same file.
class TwoProcesses : public StoreTest {
  protected:
    static QString peer() { return QStringLiteral(STORE_PEER_PATH); }
};

TEST_F(TwoProcesses, ListenerSeesTheOtherProcessCommit) {
    Inbox<QuerySnapshot> inbox;
    auto registration =
        m_store->listenQuery(Query::collection("shared"), [&](const QuerySnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    ASSERT_TRUE(inbox.next());

    QProcess process;
    process.start(peer(), {"write", QString::fromStdString(databasePath()), "shared/fromPeer", "n", "7"});
    ASSERT_TRUE(process.waitForFinished(20000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    auto next = inbox.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(changesOf(*next), (std::vector<Change>{{Type::Added, "fromPeer", -1, 0}}));
    EXPECT_TRUE(next->documents.front().data == number(7));
}

TEST_F(TwoProcesses, OtherProcessSeesThisProcessCommit) {
    QProcess process;
    process.start(peer(), {"watch", QString::fromStdString(databasePath()), "shared/fromTest"});
    ASSERT_TRUE(process.waitForStarted(20000));
    while (!process.canReadLine())
        ASSERT_TRUE(process.waitForReadyRead(20000));
    ASSERT_EQ(process.readLine().trimmed(), "ready");
    ASSERT_TRUE(m_store->set("shared/fromTest", number(1)).ok());
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(TwoProcesses, ProcessKilledMidBatchLeavesNoTrace) {
    ASSERT_TRUE(m_store->set("crash/before", number(1)).ok());
    QProcess process;
    process.start(peer(), {"crash", QString::fromStdString(databasePath()), "400", "250"});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 3) << "the peer should have died mid-commit";

    m_store->close();
    reopen();
    auto stored = m_store->runQuery(Query::collection("crash"));
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(idsOf(*stored), (std::vector<std::string>{"before"}));
    // The file stays writable after the crash.
    ASSERT_TRUE(m_store->set("crash/after", number(2)).ok());
}

}  // namespace
}  // namespace platform::cloud::testing
