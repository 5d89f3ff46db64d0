// Two processes on one store file: each sees the other's commits live, and a process killed mid-batch leaves
// no trace.

#include <QProcess>
#include <random>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

using Type = DocumentChange::Type;

// Every test here starts the peer helper as a separate process on the same database file this
// store has open, so any effect one side has on the other must pass through the file itself.
class TwoProcesses : public StoreTest {
  protected:
    // STORE_PEER_PATH fixes the peer binary's path at build time. Each test passes it a mode
    // ("write", "watch" or "crash"), then the database path, then that mode's own arguments.
    static QString peer() { return QStringLiteral(STORE_PEER_PATH); }
};

TEST_F(TwoProcesses, ListenerSeesTheOtherProcessCommit) {
    Inbox<QuerySnapshot> inbox;
    auto registration =
        m_store->listenQuery(Query::collection("shared"), [&](const QuerySnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    // The first snapshot is the listener's initial view. Taking it here means the next snapshot
    // can only come from the peer's commit.
    ASSERT_TRUE(inbox.next());

    QProcess process;
    process.start(peer(), {"write", QString::fromStdString(databasePath()), "shared/fromPeer", "n", "7"});
    ASSERT_TRUE(process.waitForFinished(20000));
    // The peer's standard error is attached to the failure, so a peer that fails explains itself
    // in the test output.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    auto next = inbox.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(changesOf(*next), (std::vector<Change>{{Type::Added, "fromPeer", -1, 0}}));
    EXPECT_TRUE(next->documents.front().data == number(7));
}

TEST_F(TwoProcesses, ListenerHearsEveryOtherProcessCommitWithoutPolling) {
    DocumentStoreOptions options;
    options.pollInterval = std::chrono::hours(1);  // only the log file's watch can bring these in time
    reopen(options);
    Inbox<QuerySnapshot> inbox;
    auto registration =
        m_store->listenQuery(Query::collection("shared"), [&](const QuerySnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    ASSERT_TRUE(inbox.next());
    for (int n = 1; n <= 3; ++n) {
        QProcess process;
        process.start(peer(), {"write", QString::fromStdString(databasePath()), "shared/fromPeer", "n",
                               QString::number(n)});
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        auto next = inbox.next();
        ASSERT_TRUE(next) << "commit " << n << " never arrived";
        ASSERT_EQ(next->documents.size(), 1u);
        EXPECT_TRUE(next->documents.front().data == number(n));
    }
}

TEST_F(TwoProcesses, OtherProcessSeesThisProcessCommit) {
    QProcess process;
    process.start(peer(), {"watch", QString::fromStdString(databasePath()), "shared/fromTest"});
    ASSERT_TRUE(process.waitForStarted(20000));
    // The test waits for a whole line from the peer before writing, so the commit below is made
    // only after the peer has answered "ready".
    while (!process.canReadLine())
        ASSERT_TRUE(process.waitForReadyRead(20000));
    ASSERT_EQ(process.readLine().trimmed(), "ready");
    ASSERT_TRUE(m_store->set("shared/fromTest", number(1)).ok());
    // The peer must exit on its own after the commit, within the timeout. Its exit code is the
    // only result the test reads from it.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(TwoProcesses, ProcessKilledMidBatchLeavesNoTrace) {
    ASSERT_TRUE(m_store->set("crash/before", number(1)).ok());
    QProcess process;
    process.start(peer(), {"crash", QString::fromStdString(databasePath()), "400", "250"});
    ASSERT_TRUE(process.waitForFinished(30000));
    // An exit code of 3 is the sign that the peer died inside its commit. Any other code means the
    // crash never happened where this test needs it.
    ASSERT_EQ(process.exitCode(), 3) << "the peer should have died mid-commit";

    // Closing and reopening makes the check read what a fresh open of the file finds, not what
    // this store still held in memory.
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
