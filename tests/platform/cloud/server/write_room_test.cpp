// The room an account and a gym have for documents in commit at once, kept by the database for every server
// of the network: a commit past it is refused for now, on whichever server it comes; the room a commit took
// comes back when its call ends, however it ends; and a desktop keeps a save refused this way queued and
// sends it later, never listing it as not saved.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/platform/cloud/server/documents_server.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

using testsupport::eventually;
using testsupport::fields;

const QString kRoomPassword = QStringLiteral("room-pass-1");

class WriteRoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two servers of one network. A call that waits for a lock waits as long as the test may.
        const server::ConnectionPoolOptions patient{.size = 4,
                                                    .statementTimeout = testsupport::kPatience,
                                                    .lockTimeout = testsupport::kPatience,
                                                    .idleInTransactionTimeout = testsupport::kPatience};
        m_first = std::make_unique<servertest::DocumentsServer>(m_project, server::DocumentsServiceOptions{},
                                                                patient);
        m_second = std::make_unique<servertest::DocumentsServer>(m_project, server::DocumentsServiceOptions{},
                                                                 patient);
        add("super", "super@torvel.example", "super");
        add("ownerA", "owner@gyma.example", "owner", "gymA");
        add("coachA", "coach@gyma.example", "coach", "gymA");
        add("coachB", "coach@gymb.example", "coach", "gymB");
        for (const std::string gym : {"gymA", "gymB"})
            ASSERT_TRUE(
                backend("super", *m_first)->commit({Write::set("tenants/" + gym, fields({}))}, {}).ok());
    }

    void add(const std::string& name, const QString& email, const QString& kind,
             const std::string& gym = {}) {
        m_uids[name] = m_project.seed(email, kRoomPassword, kind, QString::fromStdString(gym)).toStdString();
        m_gyms[name] = gym;
        m_roles[name] = m_project.roleOf(email);
    }

    std::unique_ptr<RemoteDocumentBackend> backend(const std::string& who,
                                                   servertest::DocumentsServer& server) {
        return server.backend(server.signIn(m_roles.at(who)));
    }

    // `count` exercises of `who`'s gym, named after `prefix`, in one batch.
    std::vector<Write> exercises(const std::string& who, const std::string& prefix, int count) {
        std::vector<Write> writes;
        for (int i = 0; i < count; ++i) {
            writes.push_back(Write::set("exercises/" + prefix + std::to_string(i),
                                        fields({{"tenantId", m_gyms.at(who)}, {"coachId", m_uids.at(who)}})));
        }
        return writes;
    }

    // "ok", or the code of the refusal.
    std::string commit(const std::string& who, servertest::DocumentsServer& server,
                       const std::vector<Write>& writes) {
        auto done = backend(who, server)->commit(writes, {});
        return done.ok() ? "ok" : done.error().code;
    }

    std::unique_ptr<PgConnection> admin() const { return PgConnection::connect(m_project.superuser()); }
    std::string value(const std::string& sql) const { return std::string(admin()->exec(sql).text(0, 0)); }
    // The commits waiting for a lock of another transaction.
    std::string waiting() const {
        return value(
            "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
            "current_database()");
    }

    accounttest::SharedProject m_project;
    std::unique_ptr<servertest::DocumentsServer> m_first;
    std::unique_ptr<servertest::DocumentsServer> m_second;
    std::map<std::string, std::string> m_uids;
    std::map<std::string, std::string> m_gyms;
    std::map<std::string, std::string> m_roles;
};

// A coach's commit of 50 documents holds his whole room (50) and two thirds of his gym's (75) while it waits
// on the first server for a document another transaction holds. On the second server, what still fits goes
// and what does not is refused for now; once the held commit's call has failed (its database session ended
// under it), its room is free again on both servers.
TEST_F(WriteRoomTest, TheRoomIsSharedByTheServersAndComesBackWhenTheCallFails) {
    admin()->exec("UPDATE doc_write_room SET account_documents = 50, gym_documents = 75");
    ASSERT_EQ(commit("coachA", *m_first, exercises("coachA", "held", 1)), "ok");
    auto holder = admin();
    holder->exec("BEGIN");
    holder->exec("SELECT 1 FROM docs WHERE path = 'exercises/held0' FOR UPDATE");
    auto held = std::async(std::launch::async,
                           [&] { return commit("coachA", *m_first, exercises("coachA", "held", 50)); });
    ASSERT_TRUE(eventually([&] { return waiting() != "0"; }))
        << "the commit never waited for the held document";

    struct Case {
        const char* who;
        int documents;
        const char* outcome;
    };
    const Case cases[] = {
        {"coachA", 1, "resource-exhausted"},   // his own room is taken
        {"ownerA", 50, "resource-exhausted"},  // the gym has 25 left
        {"ownerA", 25, "ok"},                  // which fit
        {"coachB", 50, "ok"},                  // another gym's room is its own
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string prefix = std::string(c.who) + "-" + std::to_string(n++) + "-";
        EXPECT_EQ(commit(c.who, *m_second, exercises(c.who, prefix, c.documents)), c.outcome)
            << c.who << " writing " << c.documents;
        EXPECT_EQ(value("SELECT count(*) FROM docs WHERE id LIKE '" + prefix + "%'"),
                  std::string(c.outcome) == "ok" ? std::to_string(c.documents) : "0");
    }
    EXPECT_EQ(commit("coachA", *m_first, exercises("coachA", "first", 1)), "resource-exhausted")
        << "the server the held commit is on let another past the room";

    admin()->exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
        "current_database()");
    EXPECT_NE(held.get(), "ok");
    holder->exec("ROLLBACK");
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE id LIKE 'held%'"), "1");
    // The ended session's locks go as its process ends.
    EXPECT_TRUE(eventually([&] {
        return commit("coachA", *m_second, exercises("coachA", "after", 50)) == "ok";
    })) << "the failed call's room never came back";
    EXPECT_EQ(commit("ownerA", *m_first, exercises("ownerA", "after", 25)), "ok");
}

// Room is taken by a commit for its own transaction only: one after another, commits of the whole room
// each go, through Commit and through a call of several batches alike.
TEST_F(WriteRoomTest, CommitsOneAfterAnotherEachHaveTheWholeRoom) {
    admin()->exec("UPDATE doc_write_room SET account_documents = 40, gym_documents = 40");
    for (int round = 0; round < 3; ++round) {
        const std::string prefix = "r" + std::to_string(round) + "-";
        ASSERT_EQ(commit("coachA", round % 2 ? *m_first : *m_second, exercises("coachA", prefix, 40)), "ok");
        std::vector<PendingBatch> batches;
        for (int b = 0; b < 4; ++b) {
            batches.push_back({prefix + "call-" + std::to_string(b),
                               exercises("coachA", prefix + "b" + std::to_string(b) + "-", 10)});
        }
        auto sent = backend("coachA", *m_second)->commitEach(batches);
        ASSERT_TRUE(sent.ok()) << sent.error().message;
        EXPECT_FALSE(sent->stopped) << sent->stopped->message;
        EXPECT_EQ(sent->outcomes.size(), 4u);
    }
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE parent = 'exercises'"), "240");
}

// A save the room refuses for now, made online on a desktop, waits in its queue and lands once the room is
// back; it is never listed among the saves the server refused.
TEST_F(WriteRoomTest, ASaveRefusedForNowIsQueuedAndLandsLater) {
    QTemporaryDir folder;
    const std::string cache = folder.filePath("cache.db").toStdString();
    const std::string token = m_first->signIn(m_roles.at("coachA"));
    auto opened =
        CachedBackend::open(cache,
                            [&]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
                                return std::unique_ptr<ServerDocumentBackend>(m_first->backend(token));
                            },
                            {.retryInterval = std::chrono::milliseconds(0)});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    CachedBackend& desk = **opened;

    admin()->exec("UPDATE doc_write_room SET account_documents = 0");
    ASSERT_TRUE(desk.commit(exercises("coachA", "queued", 3), {}).ok());
    EXPECT_EQ(desk.pendingBatches(), 1);
    auto sent = desk.synchronize();
    ASSERT_FALSE(sent.ok()) << "the save went past a room of none";
    EXPECT_EQ(sent.error().code, "resource-exhausted") << sent.error().message;
    EXPECT_EQ(desk.pendingBatches(), 1) << "a save refused for now left the queue";
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE parent = 'exercises'"), "0");

    admin()->exec("UPDATE doc_write_room SET account_documents = 200");
    ASSERT_TRUE(eventually([&] { return desk.synchronize().ok(); })) << "the queue never went out";
    EXPECT_EQ(desk.pendingBatches(), 0);
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE parent = 'exercises'"), "3");
    auto refused = desk.refusedSaves();
    ASSERT_TRUE(refused.ok());
    EXPECT_TRUE(refused->empty()) << refused->front().message;
}

}  // namespace
}  // namespace platform::cloud
