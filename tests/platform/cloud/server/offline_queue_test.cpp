// What a desktop saved while its connection to the network's server was cut, sent through the program's
// offline cache once the connection returns, against a real server process on the throwaway PostgreSQL
// server: refusals that may pass later (the database read-only for a while, a statement cancelled, a lock
// not had in time) keep every batch queued until it lands once; a refusal for good is kept for the user
// while the cache returns to what the server holds; a long queue goes out a batch at a time while the
// desktop commits, reads and closes, and the rest lands once after the next start; many batches go several
// to a call, in order and once each, a refused one among them kept for the user and passed by.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/rpc/jsonb_codec.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/server_client.h"
#include "tests/support/server_desk.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;
using testsupport::pendingIn;

const std::string kAdmin = "super@queue.example";
const std::string kPassword = "queue-pass-1";

using testsupport::eventually;

// The project, its server process, and a relay the desktops reach it through, for the whole program.
struct QueueNetwork {
    testsupport::ScratchProject project;
    testsupport::TorvelServerProcess server{project, kAdmin, kPassword};
    testsupport::TcpProxy proxy{server.port()};

    static QueueNetwork& instance() {
        static QueueNetwork shared;
        return shared;
    }
    ServerAddress viaProxy() const {
        ServerAddress address = server.address();
        address.port = proxy.port();
        return address;
    }
    std::unique_ptr<PgConnection> admin() const { return PgConnection::connect(project.superuser()); }
    std::string value(const std::string& sql) const { return std::string(admin()->exec(sql).text(0, 0)); }
    // The server's own sessions on the project's database end, as when the database restarts.
    void dropServerSessions() const {
        admin()->exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND usename = $2",
            {project.database(), pgParameter(server.serverRole(), "user")});
    }
};

class OfflineQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& network = QueueNetwork::instance();
        network.proxy.restore();
        network.admin()->exec("TRUNCATE docs, doc_deletes, doc_applied_batches");
        m_desk = std::make_unique<testsupport::ServerDesk>(network.viaProxy(), m_folder.filePath("desk"),
                                                           kAdmin, kPassword);
        ASSERT_FALSE(m_desk->token.empty());
        m_cache = m_folder.filePath("cache.db").toStdString();
    }
    void TearDown() override { QueueNetwork::instance().proxy.restore(); }

    std::unique_ptr<DocumentStore> openStore() {
        DocumentStoreOptions options;
        options.pollInterval = 50ms;
        auto store = DocumentStore::open(m_desk->cached(m_cache), options);
        EXPECT_TRUE(store.ok()) << store.error().message;
        return store ? std::move(store).value() : nullptr;
    }
    std::string serverValue(const std::string& sql) { return QueueNetwork::instance().value(sql); }
    testsupport::TcpProxy& proxy() { return QueueNetwork::instance().proxy; }

    QTemporaryDir m_folder;
    std::unique_ptr<testsupport::ServerDesk> m_desk;
    std::string m_cache;
};

// A refusal the database gives for the moment, brought about on the throwaway cluster while the desktop
// sends its queue, and ended again.
struct TransientFault {
    const char* name;
    const char* code;     // what the desktop is told
    const char* message;  // a word of the database's reason that travels with it
    // Brings the fault about; answers how the desktop's sending ended meanwhile.
    std::function<StoreError(CachedBackend& desk, PgConnection& holder)> during;
    std::function<void(PgConnection& holder)> end;
};

// The sending, in a thread of its own, while the server's statement waits for the lock the test holds.
StoreError sendWhileTheLockIsHeld(CachedBackend& desk, const std::function<void()>& whileWaiting) {
    auto sending = std::async(std::launch::async, [&] { return desk.synchronize(); });
    const bool waiting = eventually([] {
        return QueueNetwork::instance().value(
                   "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                   "'Lock' AND datname = current_database()") != "0";
    });
    EXPECT_TRUE(waiting) << "the batch never waited for the held row";
    if (waiting && whileWaiting)
        whileWaiting();
    auto sent = sending.get();
    EXPECT_FALSE(sent.ok()) << "the batch went through the fault";
    return sent ? StoreError{"ok", ""} : sent.error();
}

const TransientFault kTransientFaults[] = {
    {"ReadOnly", "unavailable", "no writes",
     [](CachedBackend& desk, PgConnection& holder) {
         // The database takes no writes for a while, as during maintenance or after a fail-over; the server's
         // sessions start again on it. (The holder's session, older, can still undo that.)
         auto& network = QueueNetwork::instance();
         holder.exec("ALTER DATABASE " + holder.quoteIdentifier(network.project.database()) +
                     " SET default_transaction_read_only = on");
         network.dropServerSessions();
         StoreError last;
         // The first try may meet a session that just ended; the ones after it meet the read-only database.
         for (int attempt = 0; attempt < 20; ++attempt) {
             auto sent = desk.synchronize();
             EXPECT_FALSE(sent.ok());
             if (sent.ok())
                 break;
             last = sent.error();
             if (last.message.find("no writes") != std::string::npos)
                 break;
             std::this_thread::sleep_for(100ms);
         }
         return last;
     },
     [](PgConnection& holder) {
         auto& network = QueueNetwork::instance();
         holder.exec("ALTER DATABASE " + holder.quoteIdentifier(network.project.database()) +
                     " RESET default_transaction_read_only");
         network.dropServerSessions();
     }},
    {"CancelledStatement", "deadline-exceeded", "in time",
     [](CachedBackend& desk, PgConnection& holder) {
         // Another transaction holds the counter; an operator cancels the server's statement waiting for it.
         holder.exec("BEGIN");
         holder.exec("SELECT 1 FROM docs WHERE path = 'counters/c' FOR UPDATE");
         return sendWhileTheLockIsHeld(desk, [] {
             QueueNetwork::instance().admin()->exec(
                 "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                 "datname = current_database()");
         });
     },
     [](PgConnection& holder) { holder.exec("ROLLBACK"); }},
    {"HeldLock", "resource-exhausted", "lock",
     [](CachedBackend& desk, PgConnection& holder) {
         // Another transaction holds the counter longer than the server waits for a lock.
         holder.exec("BEGIN");
         holder.exec("SELECT 1 FROM docs WHERE path = 'counters/c' FOR UPDATE");
         return sendWhileTheLockIsHeld(desk, {});
     },
     [](PgConnection& holder) { holder.exec("ROLLBACK"); }},
    {"NoRoomForTheAccountsWrites", "resource-exhausted", "room",
     [](CachedBackend& desk, PgConnection& holder) {
         // The account's room for documents in commit is taken (here: the operator left it none).
         holder.exec("CREATE TEMPORARY TABLE room_before AS SELECT * FROM doc_write_room");
         holder.exec("UPDATE doc_write_room SET account_documents = 0");
         auto sent = desk.synchronize();
         EXPECT_FALSE(sent.ok()) << "the batch went through the fault";
         return sent ? StoreError{"ok", ""} : sent.error();
     },
     [](PgConnection& holder) {
         holder.exec("UPDATE doc_write_room SET account_documents = b.account_documents FROM room_before b");
     }},
};

class TransientRefusals : public OfflineQueue, public ::testing::WithParamInterface<TransientFault> {};

TEST_P(TransientRefusals, KeepTheQueueAndEveryBatchLandsOnce) {
    const TransientFault& fault = GetParam();
    auto opened = CachedBackend::open(m_cache, m_desk->server(), {.retryInterval = 0ms});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    CachedBackend& desk = **opened;
    ASSERT_TRUE(desk.commit({Write::set("counters/c", {{"n", 0}})}, {}).ok());

    // Saved while the connection is cut: each batch a document and a count.
    proxy().cut();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(desk.commit({Write::set("entries/e" + std::to_string(i), {{"k", i}}),
                                 Write::update("counters/c", {{"n", field_value::increment(1)}})},
                                {})
                        .ok());
    }
    ASSERT_EQ(desk.pendingBatches(), 3);
    proxy().restore();
    // The desk's channel has connected again (it waits a moment after a cut before it tries).
    ASSERT_TRUE(eventually([&] { return m_desk->server()().ok(); }));

    auto holder = QueueNetwork::instance().admin();
    const StoreError met = fault.during(desk, *holder);
    EXPECT_EQ(met.code, fault.code) << met.message;
    EXPECT_NE(met.message.find(fault.message), std::string::npos) << met.message;
    EXPECT_EQ(desk.pendingBatches(), 3) << "a batch was dropped on a refusal that may pass later";
    fault.end(*holder);
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE parent = 'entries'"), "0");

    ASSERT_TRUE(eventually([&] { return desk.synchronize().ok(); })) << "the queue never went out";
    EXPECT_EQ(desk.pendingBatches(), 0);
    EXPECT_EQ(serverValue("SELECT string_agg(id || '=' || (data->>'k'), ',' ORDER BY id) FROM docs WHERE "
                          "parent = 'entries'"),
              "e0=0,e1=1,e2=2");
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"), "3")
        << "a batch landed other than once";
    auto refused = desk.refusedSaves();
    ASSERT_TRUE(refused.ok());
    EXPECT_TRUE(refused->empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, TransientRefusals, ::testing::ValuesIn(kTransientFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfflineQueue, AQueueHeldBackByRefusalsGoesOutOnceTheServerIsBackWithinReach) {
    // Pauses that grow fast, so that a few refusals in a row hold the queue back far longer than the test.
    auto opened =
        CachedBackend::open(m_cache, m_desk->server(), {.retryInterval = 100ms, .longestRetry = 600s});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    CachedBackend& desk = **opened;
    ASSERT_TRUE(desk.commit({Write::set("counters/c", {{"n", 0}})}, {}).ok());

    // The database takes no writes for a while: each try to send the save is refused for the moment.
    auto& network = QueueNetwork::instance();
    auto holder = network.admin();
    const std::string database = holder->quoteIdentifier(network.project.database());
    holder->exec("ALTER DATABASE " + database + " SET default_transaction_read_only = on");
    network.dropServerSessions();
    ASSERT_TRUE(desk.commit({Write::update("counters/c", {{"n", field_value::increment(1)}})}, {}).ok());
    for (int attempt = 0; attempt < 12; ++attempt) {
        EXPECT_FALSE(desk.synchronize().ok());
        std::this_thread::sleep_for(150ms);  // past the pause before the server is tried again
    }
    ASSERT_EQ(desk.pendingBatches(), 1);

    // Then the server is out of reach for a moment, and comes back with its database writable again.
    proxy().cut();
    ASSERT_TRUE(eventually([&] {
        desk.mayHaveChanged();
        return !desk.online();
    }));
    holder->exec("ALTER DATABASE " + database + " RESET default_transaction_read_only");
    network.dropServerSessions();
    proxy().restore();

    // The program's listeners poll as they do; the save goes out without waiting out the grown pause.
    EXPECT_TRUE(eventually(
        [&] {
            desk.mayHaveChanged();
            return desk.pendingBatches() == 0;
        },
        20s))
        << "the queue waited out the pauses it was given while the server refused it";
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"), "1");
}

TEST_F(OfflineQueue, ARefusalForGoodIsKeptForTheUserAndTheCacheReturnsToTheServer) {
    auto store = openStore();
    ASSERT_TRUE(store);
    std::mutex mutex;
    SyncStatus heard;
    auto listening = store->listenSyncStatus([&](const SyncStatus& status) {
        std::lock_guard lock(mutex);
        heard = status;
    });
    ASSERT_TRUE(listening.ok());
    auto lastHeard = [&] {
        std::lock_guard lock(mutex);
        return heard;
    };
    ASSERT_TRUE(store->set("plans/p1", {{"week", 1}}).ok());
    ASSERT_TRUE(store->set("plans/p2", {{"week", 1}}).ok());
    // Another machine, whose connection stays.
    const testsupport::ServerDesk elsewhere(QueueNetwork::instance().server.address(),
                                            m_folder.filePath("other"), kAdmin, kPassword);
    auto other = elsewhere.server()();
    ASSERT_TRUE(other.ok()) << other.error().message;

    proxy().cut();
    ASSERT_TRUE(store->update("plans/p1", {{"week", 2}}).ok());
    ASSERT_TRUE(store->update("plans/p2", {{"week", 2}}).ok());
    ASSERT_TRUE(eventually([&] { return !lastHeard().online && lastHeard().waiting == 2; }))
        << "the offline desk did not say that two saves wait";
    // Meanwhile the other machine deletes the first plan: the update queued for it can no longer apply.
    ASSERT_TRUE((*other)->commit({Write::remove("plans/p1")}, {}).ok());

    proxy().restore();
    ASSERT_TRUE(eventually([&] {
        const SyncStatus status = lastHeard();
        return status.online && status.waiting == 0 && status.refused == 1 && status.lastSent.has_value();
    })) << "the refusal was not told";
    auto refused = store->refusedSaves();
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    ASSERT_EQ(refused->size(), 1u);
    const RefusedSave& save = refused->front();
    EXPECT_EQ(save.code, "not-found") << save.message;
    ASSERT_EQ(save.writes.size(), 1u);
    EXPECT_EQ(save.writes.front().path, "plans/p1");
    EXPECT_EQ(save.writes.front().data, (EncodableMap{{"week", 2}}));

    // The cache holds what the server holds: the refused write is gone from it, the other one landed.
    EXPECT_EQ(serverValue("SELECT data->>'week' FROM docs WHERE path = 'plans/p2'"), "2");
    proxy().cut();
    auto cached = store->runQuery(Query::collection("plans"));
    ASSERT_TRUE(cached.ok()) << cached.error().message;
    ASSERT_EQ(cached->size(), 1u);
    EXPECT_EQ(cached->front().path, "plans/p2");
    EXPECT_EQ(cached->front().data, (EncodableMap{{"week", 2}}));

    // Kept across a restart until the user lets it go.
    store->close();
    store = openStore();
    ASSERT_TRUE(store);
    auto kept = store->refusedSaves();
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept->size(), 1u);
    ASSERT_TRUE(store->forgetRefusedSave(kept->front().id).ok());
    kept = store->refusedSaves();
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(kept->empty());
}

// A queue of many batches goes out several to a call: in order, each once and whole, and the batches the
// server refuses for good in the middle of a call are told and kept while those after them land.
TEST_F(OfflineQueue, ManyQueuedBatchesLandInOrderOnceEachAndARefusedOneHoldsNoneBack) {
    constexpr int kBatches = 250;
    const std::set<int> kRefused = {50, 130};  // in the first call and in the second
    auto store = openStore();
    ASSERT_TRUE(store);
    std::mutex mutex;
    SyncStatus heard;
    auto listening = store->listenSyncStatus([&](const SyncStatus& status) {
        std::lock_guard lock(mutex);
        heard = status;
    });
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(store->set("counters/c", {{"n", 0}}).ok());
    ASSERT_TRUE(store->set("plans/gone", {{"week", 1}}).ok());
    // Both on the server before the cut: on a busy machine the sender may not have sent them yet.
    ASSERT_TRUE(eventually([&] { return pendingIn(m_cache) == 0; }));

    proxy().cut();
    for (int i = 0; i < kBatches; ++i) {
        std::vector<Write> batch = {Write::set("entries/e" + std::to_string(i), {{"k", i}}),
                                    Write::update("counters/c", {{"n", field_value::increment(1)}})};
        if (kRefused.count(i))
            batch.push_back(Write::update("plans/gone", {{"week", i}}));
        ASSERT_TRUE(store->commit(batch).ok());
    }
    ASSERT_EQ(pendingIn(m_cache), kBatches);
    // Meanwhile another machine deletes the plan: the batches that update it can no longer apply.
    const testsupport::ServerDesk elsewhere(QueueNetwork::instance().server.address(),
                                            m_folder.filePath("other"), kAdmin, kPassword);
    auto other = elsewhere.server()();
    ASSERT_TRUE(other.ok()) << other.error().message;
    ASSERT_TRUE((*other)->commit({Write::remove("plans/gone")}, {}).ok());

    proxy().restore();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return heard.online && heard.waiting == 0 && heard.refused == 2;
    })) << "the queue never went out, or its refusals were not told";

    std::string expected;
    for (int i = 0; i < kBatches; ++i) {
        if (!kRefused.count(i))
            expected += (expected.empty() ? "" : ",") + std::to_string(i);
    }
    // Numbered as they were applied: in the order they were queued.
    EXPECT_EQ(
        serverValue("SELECT string_agg(d.data->>'k', ',' ORDER BY c.rev) FROM docs d JOIN doc_changes c "
                    "USING (path) WHERE d.parent = 'entries'"),
        expected);
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"),
              std::to_string(kBatches - kRefused.size()))
        << "a batch landed other than once, or a refused one in part";
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE path = 'plans/gone'"), "0");
    // Several to a commit, each batch at a time of its own, later than the one before it.
    EXPECT_LT(std::stoi(serverValue("SELECT count(DISTINCT xmin::text) FROM docs WHERE parent = 'entries'")),
              kBatches / 10)
        << "the queue went out a batch to a commit";
    EXPECT_EQ(serverValue("SELECT count(*) FROM (SELECT update_time <= lag(update_time) OVER (ORDER BY "
                          "(data->>'k')::int) AS early FROM docs WHERE parent = 'entries') t WHERE early"),
              "0")
        << "a batch took a time no later than the one before it";
    auto refused = store->refusedSaves();
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    ASSERT_EQ(refused->size(), kRefused.size());
    auto refusedOf = kRefused.begin();
    for (const RefusedSave& save : *refused) {
        EXPECT_EQ(save.code, "not-found") << save.message;
        ASSERT_EQ(save.writes.size(), 3u);
        EXPECT_EQ(save.writes.front().path, "entries/e" + std::to_string(*refusedOf++));
    }
    store->close();
}

// Two programs saved offline for one player, one after the other, reach the server in one call and come back
// in the order they were saved: the look-up of his last program (the newest `createdAt` first, one) finds the
// second, whether the call goes as one commit or in runs around a batch refused between them.
struct SavedBetween {
    const char* name;
    bool refusedBetween;
};

class TwoProgramsSavedOffline : public OfflineQueue, public ::testing::WithParamInterface<SavedBetween> {};

TEST_P(TwoProgramsSavedOffline, ComeBackInTheOrderTheyWereSaved) {
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("plans/gone", {{"week", 1}}).ok());
    ASSERT_TRUE(eventually([&] { return pendingIn(m_cache) == 0; }));

    proxy().cut();
    auto program = [](const std::string& id, const std::string& name) {
        return std::vector<Write>{
            Write::set("programs/" + id, {{"playerId", "player-1"},
                                          {"programName", name},
                                          {"createdAt", field_value::serverTimestamp()}}),
            Write::set("programs/" + id + "/daily_workouts/day-1", {{"dayIndex", 0}})};
    };
    ASSERT_TRUE(store->commit(program("older", "Strength")).ok());
    if (GetParam().refusedBetween) {
        ASSERT_TRUE(store->commit({Write::update("plans/gone", {{"week", 2}})}).ok());
    }
    ASSERT_TRUE(store->commit(program("newer", "Cardio")).ok());
    const testsupport::ServerDesk elsewhere(QueueNetwork::instance().server.address(),
                                            m_folder.filePath("other"), kAdmin, kPassword);
    auto other = elsewhere.server()();
    ASSERT_TRUE(other.ok()) << other.error().message;
    ASSERT_TRUE((*other)->commit({Write::remove("plans/gone")}, {}).ok());
    const auto lastProgram = Query::collection("programs")
                                 .where("playerId", FilterOp::Equal, "player-1")
                                 .orderBy("createdAt", Direction::Descending)
                                 .limit(1);
    // While they wait, each holds the time it was saved here: the newer is the last one here too.
    auto waiting = store->runQuery(lastProgram);
    ASSERT_TRUE(waiting.ok()) << waiting.error().message;
    ASSERT_EQ(waiting->size(), 1u) << "a program waiting for the server's time sorts nowhere";
    EXPECT_EQ(waiting->front().id, "newer");

    proxy().restore();
    ASSERT_TRUE(eventually([&] { return pendingIn(m_cache) == 0; })) << "the queue never went out";
    auto last = (*other)->runQuery(*prepareQuery(lastProgram));
    ASSERT_TRUE(last.ok()) << last.error().message;
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ(last->front().id, "newer");
    // Each program created at its own batch's time, the one its `createdAt` holds.
    EXPECT_EQ(
        serverValue("SELECT string_agg(id, ',' ORDER BY create_time) FROM docs WHERE parent = 'programs' "
                    "AND data->'createdAt'->>'__ts__' IS NOT NULL"),
        "older,newer");
    EXPECT_EQ(serverValue("SELECT count(DISTINCT create_time) FROM docs WHERE parent = 'programs'"), "2");
    // Here, once they landed, each holds the server's time.
    ASSERT_TRUE(eventually([&] {
        auto here = store->getDocument("programs/newer");
        return here.ok() && here->exists &&
               here->data.at(EncodableValue(std::string("createdAt"))) ==
                   last->front().data.at(EncodableValue(std::string("createdAt")));
    })) << "the time saved here stayed in place of the server's";
    store->close();
}

INSTANTIATE_TEST_SUITE_P(Calls, TwoProgramsSavedOffline,
                         ::testing::Values(SavedBetween{"AsOneCommit", false},
                                           SavedBetween{"InRunsAroundARefusal", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Batches sent together again, after their answer was lost, apply nothing twice; new ones among them land.
TEST_F(OfflineQueue, BatchesSentTogetherAgainApplyNothingTwice) {
    auto opened = m_desk->server()();
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ServerDocumentBackend& server = **opened;
    ASSERT_TRUE(server.commit({Write::set("counters/c", {{"n", 0}})}, {}).ok());
    auto batches = [](int from, int to) {
        std::vector<PendingBatch> made;
        for (int i = from; i < to; ++i) {
            made.push_back({"again-" + std::to_string(i),
                            {Write::set("entries/e" + std::to_string(i), {{"k", i}}),
                             Write::update("counters/c", {{"n", field_value::increment(1)}})}});
        }
        return made;
    };
    auto first = server.commitEach(batches(0, 10));
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_EQ(first->outcomes.size(), 10u) << "one call carries them all";
    for (const auto& outcome : first->outcomes) {
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_TRUE(outcome->has_value());
    }

    auto again = server.commitEach(batches(5, 15));
    ASSERT_TRUE(again.ok()) << again.error().message;
    ASSERT_EQ(again->outcomes.size(), 10u);
    for (std::size_t i = 0; i < again->outcomes.size(); ++i) {
        ASSERT_TRUE(again->outcomes[i].ok()) << again->outcomes[i].error().message;
        EXPECT_EQ(again->outcomes[i]->has_value(), i >= 5) << "batch " << i + 5;
    }
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"), "15");
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE parent = 'entries'"), "15");
}

// Batches of one call that all apply are numbered as if each had gone alone: a document by the last batch
// that changed it, in the order of the batches, whatever the documents' names.
TEST_F(OfflineQueue, BatchesOfOneCallAreNumberedInTheOrderTheyChangedTheirDocuments) {
    auto opened = m_desk->server()();
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ServerDocumentBackend& server = **opened;
    ASSERT_TRUE(server.commit({Write::set("counters/c", {{"n", 0}})}, {}).ok());
    std::vector<PendingBatch> batches;
    for (int i = 0; i < 20; ++i) {
        batches.push_back({"ordered-" + std::to_string(i),
                           {Write::set("entries/e" + std::to_string(i), {{"k", i}}),
                            Write::update("counters/c", {{"n", field_value::increment(1)}})}});
    }
    batches.push_back({"ordered-last", {Write::set("entries/e1", {{"k", 1}, {"again", true}})}});
    auto sent = server.commitEach(batches);
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    ASSERT_EQ(sent->outcomes.size(), batches.size()) << "one call carries them all";
    for (const auto& outcome : sent->outcomes) {
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        ASSERT_TRUE(outcome->has_value());
        EXPECT_FALSE((*outcome)->changedPaths.empty());
    }
    // Within a batch, as one alone stores them: by name.
    EXPECT_EQ(serverValue(
                  "SELECT string_agg(c.path, ',' ORDER BY c.rev) FROM doc_changes c JOIN docs USING (path)"),
              "entries/e0,entries/e2,entries/e3,entries/e4,entries/e5,entries/e6,entries/e7,entries/e8,"
              "entries/e9,entries/e10,entries/e11,entries/e12,entries/e13,entries/e14,entries/e15,"
              "entries/e16,entries/e17,entries/e18,counters/c,entries/e19,entries/e1");
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"), "20");
    EXPECT_EQ(serverValue("SELECT data->>'again' FROM docs WHERE path = 'entries/e1'"), "true");
}

// 20 documents of 900 kB: each within what a document may hold, together more than one call carries.
std::vector<Write> batchTooLargeForOneCall() {
    const std::string photo(900 * 1024, 'x');
    std::vector<Write> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(Write::set("photos/p" + std::to_string(i), {{"bytes", photo}}));
    return writes;
}

// Such a batch is refused at once, with or without the server, and never queued: the saves after it go out.
TEST_F(OfflineQueue, ABatchTooLargeForOneCallIsRefusedAtOnceAndNeverQueued) {
    auto store = openStore();
    ASSERT_TRUE(store);
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "server within reach" : "server out of reach");
        if (!reachable)
            proxy().cut();
        auto committed = store->commit(batchTooLargeForOneCall());
        ASSERT_FALSE(committed.ok());
        EXPECT_EQ(committed.error().code, "invalid-argument");
        EXPECT_NE(committed.error().message.find("too large"), std::string::npos)
            << committed.error().message;
        EXPECT_EQ(testsupport::pendingIn(m_cache), 0);
        ASSERT_TRUE(store->set("notes/after", {{"reachable", reachable}}).ok());
    }
    proxy().restore();
    EXPECT_TRUE(eventually([&] {
        return serverValue(
                   "SELECT coalesce(data->>'reachable', '') FROM docs WHERE path = 'notes/after' "
                   "UNION ALL SELECT '' LIMIT 1") == "false";
    })) << "the save after the refused one never went out";
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE parent = 'photos'"), "0");
}

// A document as large as the server keeps (its JSON text, {"bytes":"..."}), or one byte larger.
EncodableMap documentOfStoredSize(std::size_t bytes) {
    return {{"bytes", std::string(bytes - std::string(R"({"bytes":""})").size(), 'x')}};
}

// A plain set of a document past its limit is refused at commit() as the server refuses it, with or without
// the server, and never queued; one just under it goes out (the database's own wall, on its binary form,
// stands a few bytes further for this one). A server time counts in its longest form.
TEST_F(OfflineQueue, ADocumentPastItsLimitIsRefusedAtOnceAndNeverQueued) {
    auto store = openStore();
    ASSERT_TRUE(store);
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "server within reach" : "server out of reach");
        const std::string where = reachable ? "online" : "offline";
        if (!reachable)
            proxy().cut();
        EncodableMap timed = documentOfStoredSize(rpc::kMaxDocumentBytes);
        timed["at"] = field_value::serverTimestamp();
        for (const auto& [what, data] : std::vector<std::pair<std::string, EncodableMap>>{
                 {"one byte past", documentOfStoredSize(rpc::kMaxDocumentBytes + 1)},
                 {"at the limit with a server time", timed}}) {
            SCOPED_TRACE(what);
            auto committed = store->commit({Write::set("photos/past-" + where, data)});
            ASSERT_FALSE(committed.ok());
            EXPECT_EQ(committed.error().code, "invalid-argument");
            EXPECT_NE(committed.error().message.find("a document takes at most 1048576"), std::string::npos)
                << committed.error().message;
            EXPECT_EQ(testsupport::pendingIn(m_cache), 0);
        }
        auto underLimit = store->commit(
            {Write::set("photos/under-limit-" + where, documentOfStoredSize(rpc::kMaxDocumentBytes - 16))});
        ASSERT_TRUE(underLimit.ok()) << underLimit.error().message;
    }
    proxy().restore();
    EXPECT_TRUE(eventually([&] {
        return serverValue("SELECT string_agg(id, ',' ORDER BY id) FROM docs WHERE parent = 'photos'") ==
               "under-limit-offline,under-limit-online";
    })) << "a document under the limit did not go out";
}

// Documents whose size the JSON text and the database's binary form count apart: many small numbers (the
// binary form larger), control characters (the text larger), nested lists and maps, numbers of every form.
EncodableMap numbersDocument(int fields) {
    EncodableMap document;
    for (int i = 0; i < fields; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "f%05d", i);
        document.emplace(std::string(key), std::int64_t{i % 3 == 0 ? 1 : 12345678});
    }
    return document;
}

// The size the database's column takes for the text `json` as jsonb.
std::size_t databaseSize(const std::string& json) {
    auto admin = QueueNetwork::instance().admin();
    return std::stoul(std::string(admin->exec("SELECT pg_column_size($1::jsonb)::text", {json}).text(0, 0)));
}

TEST(JsonbStoredBytes, CountsAsTheDatabaseCountsItsColumn) {
    EncodableMap nested{{"list", EncodableList{EncodableValue(1), EncodableValue("a"), EncodableValue(2.5),
                                               EncodableValue(EncodableMap{{"x", EncodableValue(true)}})}},
                        {"map", EncodableMap{{"b", EncodableValue()}, {"aa", EncodableValue(7)}}}};
    const struct {
        const char* name;
        EncodableMap document;
    } cases[] = {
        {"empty", {}},
        {"ints",
         {{"zero", std::int64_t{0}},
          {"one", std::int64_t{1}},
          {"group", std::int64_t{10000}},
          {"negative", std::int64_t{-9999}},
          {"large", std::int64_t{123456789012345}},
          {"smallest", std::numeric_limits<std::int64_t>::min()},
          {"largest", std::numeric_limits<std::int64_t>::max()}}},
        {"doubles",
         {{"half", 0.5},
          {"pi", 3.141592653589793},
          {"tiny", 1e-7},
          {"tinier", 2.5e-300},
          {"huge", 1e300},
          {"past 2^53", 9007199254740994.0},
          {"whole", 42.0},
          {"nan", std::numeric_limits<double>::quiet_NaN()}}},
        {"texts",
         {{"plain", "hello"},
          {"escaped", "quote \" backslash \\ tab \t line \n bell \x07"},
          {"arabic", "مرحبا بالعالم"},
          {"emoji", "\xF0\x9F\x98\x80 and \xE2\x82\xAC"},
          {"zero byte", std::string("a\0b", 3)},
          {"", "empty key"}}},
        {"keys in jsonb's order",
         {{"ccc", 1}, {"a", 2.5}, {"bb", "x"}, {"b", std::int64_t{3}}, {"aaaa", true}}},
        {"others",
         {{"at", Timestamp{1765990000, 123456000}},
          {"bytes", Bytes{1, 2, 3, 250}},
          {"null", EncodableValue()},
          {"flag", false},
          {"__ts__", "a field named as a tag"}}},
        {"nested", nested},
        {"numbers", numbersDocument(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = encodeJsonbDocument(c.document);
        ASSERT_TRUE(json.ok()) << json.error().message;
        auto measured = jsonbStoredBytes(*json);
        ASSERT_TRUE(measured.has_value());
        EXPECT_EQ(*measured, databaseSize(*json)) << *json;
    }
}

// Around the limit, saved while the server is out of reach: each document the desktop takes lands once the
// server is back, never to be refused for its size; each it refuses the database would refuse.
TEST_F(OfflineQueue, EveryDocumentTheDesktopTakesAroundTheSizeLimitTheServerTakes) {
    constexpr std::size_t kLimit = rpc::kMaxDocumentBytes;
    // A document of `base` padded by a last field of `filler` bytes to `bytes` as `measure` counts it.
    auto padded = [](EncodableMap base, std::size_t bytes,
                     const std::function<std::size_t(const EncodableMap&)>& measure) {
        base["zzzzzzzzzz"] = std::string();
        const std::size_t empty = measure(base);
        base["zzzzzzzzzz"] = std::string(bytes - empty, 'x');
        return base;
    };
    auto binary = [](const EncodableMap& document) {
        return *jsonbStoredBytes(*encodeJsonbDocument(document));
    };
    auto text = [](const EncodableMap& document) { return encodeJsonbDocument(document)->size(); };
    EncodableMap controls{{"controls", std::string(1000, '\x01')}};
    std::vector<std::pair<std::string, EncodableMap>> documents;
    for (const std::size_t delta : {0, 1, 2, 3, 4, 5}) {
        // 40,000 small numbers: the text some 500 KiB, the binary form at the limit.
        documents.emplace_back("binary-" + std::to_string(delta),
                               padded(numbersDocument(40000), kLimit - 2 + delta, binary));
        documents.emplace_back("text-" + std::to_string(delta), padded(controls, kLimit - 2 + delta, text));
    }

    auto store = openStore();
    ASSERT_TRUE(store);
    proxy().cut();
    std::set<std::string> taken;
    for (const auto& [id, document] : documents) {
        SCOPED_TRACE(id);
        const std::string json = *encodeJsonbDocument(document);
        const bool databaseTakes = json.size() <= kLimit && databaseSize(json) <= kLimit;
        auto committed = store->commit({Write::set("photos/" + id, document)});
        EXPECT_EQ(committed.ok(), databaseTakes)
            << (committed ? "" : committed.error().message) << " at " << json.size() << " bytes of text";
        if (committed)
            taken.insert(id);
        else
            EXPECT_EQ(committed.error().code, "invalid-argument");
    }
    ASSERT_EQ(taken.size(), 6u) << "the edge was not where these documents put it";
    proxy().restore();
    ASSERT_TRUE(eventually([&] { return pendingIn(m_cache) == 0; }, 120s)) << "the queue never went out";
    std::string expected;
    for (const auto& id : taken)
        expected += (expected.empty() ? "" : ",") + id;
    EXPECT_EQ(
        serverValue("SELECT coalesce(string_agg(id, ',' ORDER BY id), '') FROM docs WHERE parent = 'photos'"),
        expected);
    auto refused = store->refusedSaves();
    ASSERT_TRUE(refused.ok());
    EXPECT_TRUE(refused->empty()) << refused->front().message;
}

// A batch queued without that check (by an older program) is refused for good once it is sent: kept for the
// user, and the batch after it goes out.
TEST_F(OfflineQueue, ABatchOverTheCallLimitInTheQueueIsRefusedForGoodAndHoldsNothingBack) {
    auto opened = CachedBackend::open(m_cache, m_desk->server(), {.retryInterval = 0ms});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    CachedBackend& desk = **opened;
    proxy().cut();
    ASSERT_TRUE(eventually([&] {
        desk.mayHaveChanged();
        return !desk.online();
    }));
    ASSERT_TRUE(desk.commit(batchTooLargeForOneCall(), {}).ok());
    ASSERT_TRUE(desk.commit({Write::set("notes/after", {{"n", 1}})}, {}).ok());
    ASSERT_EQ(desk.pendingBatches(), 2);
    proxy().restore();

    ASSERT_TRUE(eventually([&] { return desk.synchronize().ok(); })) << "the queue never went out";
    EXPECT_EQ(desk.pendingBatches(), 0);
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE path = 'notes/after'"), "1");
    auto refused = desk.refusedSaves();
    ASSERT_TRUE(refused.ok());
    ASSERT_EQ(refused->size(), 1u);
    EXPECT_EQ(refused->front().code, "invalid-argument") << refused->front().message;
    EXPECT_EQ(refused->front().writes.size(), 20u);
}

// A count is the server's alone: none while it is out of reach, rather than the cache's.
TEST_F(OfflineQueue, ACountIsTheServersNeverTheCaches) {
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("plans/p1", {{"week", 1}}).ok());
    const Query plans = Query::collection("plans");
    auto counted = store->count(plans);
    ASSERT_TRUE(counted.ok()) << counted.error().message;
    EXPECT_EQ(*counted, 1);

    proxy().cut();
    ASSERT_TRUE(store->set("plans/p2", {{"week", 1}}).ok());
    ASSERT_TRUE(eventually([&] { return testsupport::pendingIn(m_cache) == 1; }));
    counted = store->count(plans);
    ASSERT_FALSE(counted.ok()) << "counted " << *counted << " from the cache";
    EXPECT_EQ(counted.error().code, "unavailable");
}

TEST_F(OfflineQueue, OneShotReadsTellWhereTheirAnswerCameFrom) {
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("gyms/g1", {{"city", "Oran"}}).ok());
    auto fresh = store->readDocument("gyms/g1");
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh->metadata, (SnapshotMetadata{false, false}));
    auto all = store->readQuery(Query::collection("gyms"));
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->metadata, (SnapshotMetadata{false, false}));

    proxy().cut();
    ASSERT_TRUE(store->update("gyms/g1", {{"city", "Alger"}}).ok());
    ASSERT_TRUE(store->set("gyms/g2", {{"city", "Tunis"}}).ok());
    auto pending = store->readDocument("gyms/g1");
    ASSERT_TRUE(pending.ok());
    EXPECT_EQ(pending->document.data, (EncodableMap{{"city", "Alger"}}));
    EXPECT_EQ(pending->metadata, (SnapshotMetadata{true, true}));
    auto cachedAll = store->readQuery(Query::collection("gyms"));
    ASSERT_TRUE(cachedAll.ok());
    EXPECT_EQ(cachedAll->documents.size(), 2u);
    EXPECT_EQ(cachedAll->metadata, (SnapshotMetadata{true, true}));
}

TEST_F(OfflineQueue, ADesktopThatKeepsSavingReachesTheServerOnceItAnswers) {
    auto first = openStore();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->set("counters/c", {{"n", 0}}).ok());
    first->close();
    // The program starts out of the server's reach, on its cache, as it opens its store: its listeners
    // look for changes twice a second, and the cache tries a server that did not answer after a second.
    proxy().cut();
    auto opened = DocumentStore::open(m_desk->cached(m_cache, {}));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto store = std::move(opened).value();
    // A coach at work: a save every few milliseconds, through the cut and after it.
    std::atomic<bool> stop{false};
    std::atomic<int> saved{0};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            if (store
                    ->commit({Write::set("entries/w" + std::to_string(i), {{"k", i}}),
                              Write::update("counters/c", {{"n", field_value::increment(1)}})})
                    .ok())
                ++saved;
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(eventually([&] { return saved > 20; }));
    proxy().restore();
    const bool reached =
        eventually([&] { return serverValue("SELECT count(*) FROM docs WHERE parent = 'entries'") != "0"; });
    stop = true;
    writer.join();
    ASSERT_TRUE(reached) << "the desktop never reached the server while it kept saving";
    ASSERT_TRUE(eventually([&] {
        return serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'") ==
               std::to_string(saved.load());
    })) << "the saves did not all land once";
    store->close();
    EXPECT_EQ(pendingIn(m_cache), 0);
}

// While the server answers and nothing waits, a save goes straight to it, however busy the listeners'
// thread is taking in other machines' changes meanwhile: a save acknowledged from the queue instead would
// stay on this desktop when its user signs out at once, for another user to miss.
TEST_F(OfflineQueue, ASaveMadeOnlineIsOnTheServerOnceAcknowledgedWhileOtherMachinesChangesPourIn) {
    auto store = openStore();
    ASSERT_TRUE(store);
    std::atomic<int> heard{0};
    auto listening = store->listenQuery(Query::collection("feed"), [&](const QuerySnapshot&) { ++heard; });
    ASSERT_TRUE(listening.ok());
    // Another machine of the same user writes on and on into what this desktop listens to, many documents at
    // a time: this desktop is busy taking them in.
    auto other = DocumentStore::open(m_desk->straight());
    ASSERT_TRUE(other.ok()) << other.error().message;
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; !stop; ++i) {
            std::vector<Write> writes;
            for (int j = 0; j < 100; ++j)
                writes.push_back(Write::set("feed/f" + std::to_string(j), {{"k", i}}));
            (*other)->commit(writes);
        }
    });
    // Meanwhile this desktop reads as its screens do.
    std::thread reader([&] {
        while (!stop)
            store->getDocument("feed/f0");
    });
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& feeder;
        std::thread& reader;
        ~Joined() {
            stop = true;
            feeder.join();
            reader.join();
        }
    } joined{stop, feeder, reader};
    ASSERT_TRUE(eventually([&] { return heard > 5; })) << "this desktop never heard the other machine";

    std::vector<std::string> queued;
    for (int i = 0; i < 60; ++i) {
        const std::string id = "s" + std::to_string(i);
        ASSERT_TRUE(store->set("saves/" + id, {{"k", i}}).ok());
        if (serverValue("SELECT count(*) FROM docs WHERE path = 'saves/" + id + "'") != "1")
            queued.push_back(id);
    }
    EXPECT_TRUE(queued.empty()) << queued.size() << " of 60 saves were acknowledged before they reached the "
                                << "server, the first " << queued.front();
    EXPECT_EQ(pendingIn(m_cache), 0);
}

// The server's client, with a moment between reading many documents at once and handing them over, in which
// the test acts as the user would (the network peer is late, as a busy one is).
class LateReader final : public testsupport::ServerClient {
  public:
    LateReader(std::unique_ptr<ServerDocumentBackend> server, std::function<void()>* meanwhile)
        : ServerClient(std::move(server)), m_meanwhile(meanwhile) {}

    StoreResult<std::vector<DocumentSnapshot>> getDocuments(const std::vector<std::string>& paths) override {
        auto read = m_server->getDocuments(paths);
        if (paths.size() > 1 && *m_meanwhile)
            std::exchange(*m_meanwhile, nullptr)();
        return read;
    }

  private:
    std::function<void()>* m_meanwhile;
};

// The readings of many documents at once (a catch-up's) that the server holds back, until the test lets
// them go.
struct HeldReadings {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    int held = 0;  // readings waiting now

    void letGo() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        changed.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex);
        return held;
    }
};

// The server's client, with a server that hands over no reading of many documents at once until the test
// lets it: one too busy to answer them for a while.
class HoldingServer final : public testsupport::ServerClient {
  public:
    HoldingServer(std::unique_ptr<ServerDocumentBackend> server, std::shared_ptr<HeldReadings> readings)
        : ServerClient(std::move(server)), m_readings(std::move(readings)) {}

    StoreResult<std::vector<DocumentSnapshot>> getDocuments(const std::vector<std::string>& paths) override {
        if (paths.size() > 1) {
            std::unique_lock lock(m_readings->mutex);
            ++m_readings->held;
            m_readings->changed.wait_for(lock, 5 * testsupport::kPatience,
                                         [&] { return !m_readings->holding; });
            --m_readings->held;
        }
        return m_server->getDocuments(paths);
    }

  private:
    std::shared_ptr<HeldReadings> m_readings;
};

// Another machine's writes reach this desktop's cache as one catch-up, read from the server before the user
// saves one of those documents and queues a write to another, and written into the cache after: neither the
// save nor the queued write is lost to the older copies, which the user sees once the server is out of reach.
TEST_F(OfflineQueue, ACatchUpReadBeforeASaveNeverWritesOverIt) {
    std::function<void()> meanwhile;
    auto server = m_desk->server();
    CachedBackend::RemoteFactory late =
        [server, &meanwhile]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
        auto opened = server();
        if (!opened)
            return opened.error();
        return std::unique_ptr<ServerDocumentBackend>(
            std::make_unique<LateReader>(std::move(opened).value(), &meanwhile));
    };
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto opened = DocumentStore::open(
        CachedBackend::factory(m_cache, late,
                               {.retryInterval = 50ms, .checkBatch = RemoteDocumentBackend::checkBatch}),
        options);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto& store = **opened;
    std::atomic<long> shown{-1};
    auto listening = store.listenQuery(Query::collection("feed"), [&](const QuerySnapshot& snapshot) {
        shown = static_cast<long>(snapshot.documents.size());
    });
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(eventually([&] { return shown == 0; }));

    std::atomic<bool> acted{false};
    meanwhile = [&] {
        EXPECT_TRUE(store.set("feed/mine", {{"k", "saved"}}).ok());
        proxy().cut();
        EXPECT_TRUE(store.set("feed/queued", {{"k", "queued"}}).ok());
        acted = true;
    };
    auto other = DocumentStore::open(m_desk->straight());
    ASSERT_TRUE(other.ok()) << other.error().message;
    std::vector<Write> writes;
    for (int i = 0; i < 300; ++i)
        writes.push_back(Write::set("feed/f" + std::to_string(i), {{"k", i}}));
    writes.push_back(Write::set("feed/mine", {{"k", "older"}}));
    writes.push_back(Write::set("feed/queued", {{"k", "older"}}));
    ASSERT_TRUE((*other)->commit(writes).ok());

    ASSERT_TRUE(eventually([&] { return acted && shown == 302; }, 60s)) << "the catch-up never landed";
    for (const auto& [path, expected] :
         {std::pair{"feed/mine", "saved"}, std::pair{"feed/queued", "queued"}}) {
        SCOPED_TRACE(path);
        auto seen = store.getDocument(path);
        ASSERT_TRUE(seen.ok()) << seen.error().message;
        EXPECT_EQ(seen->data, (EncodableMap{{"k", expected}}));
    }
    proxy().restore();
    ASSERT_TRUE(eventually([&] { return pendingIn(m_cache) == 0; })) << "the queued write never went out";
    EXPECT_EQ(serverValue("SELECT data->>'k' FROM docs WHERE path = 'feed/queued'"), "queued");
}

// The listeners' thread takes in another machine's writes, the server slow to hand them over: the screens'
// reads and saves meanwhile wait for none of it (each goes to the server itself), nor does opening the
// documents again, and a read shows what the server holds, not what the cache had before.
TEST_F(OfflineQueue, AReadOrASaveNeverWaitsForACatchUp) {
    auto readings = std::make_shared<HeldReadings>();
    auto server = m_desk->server();
    CachedBackend::RemoteFactory holding =
        [server, readings]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
        auto opened = server();
        if (!opened)
            return opened.error();
        return std::unique_ptr<ServerDocumentBackend>(
            std::make_unique<HoldingServer>(std::move(opened).value(), readings));
    };
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto opened = DocumentStore::open(
        CachedBackend::factory(m_cache, holding,
                               {.retryInterval = 50ms, .checkBatch = RemoteDocumentBackend::checkBatch}),
        options);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto& store = **opened;
    ASSERT_TRUE(store.set("feed/f7", {{"k", "before"}}).ok());
    std::atomic<long> shown{-1};
    auto listening = store.listenQuery(Query::collection("feed"), [&](const QuerySnapshot& snapshot) {
        shown = static_cast<long>(snapshot.documents.size());
    });
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(eventually([&] { return shown == 1; }));

    auto other = DocumentStore::open(m_desk->straight());
    ASSERT_TRUE(other.ok()) << other.error().message;
    std::vector<Write> writes;
    for (int i = 0; i < 300; ++i)
        writes.push_back(Write::set("feed/f" + std::to_string(i), {{"k", i}}));
    ASSERT_TRUE((*other)->commit(writes).ok());
    ASSERT_TRUE(eventually([&] { return readings->waiting() > 0; })) << "the catch-up never began";

    // A screen reads and saves, one call after the other as the store's plug-in makes them; and the
    // documents are opened once more over the same cache (as a sign-in opens them).
    struct Answers {
        StoreResult<DocumentListenSnapshot> read;
        StoreStatus saved;
        bool openedAgain = false;
    };
    auto screen = std::async(std::launch::async, [&] {
        auto read = store.readDocument("feed/f7");
        Answers answers{std::move(read), store.set("notes/n1", {{"k", 1}})};
        answers.openedAgain = CachedBackend::factory(m_cache, server, {.retryInterval = 50ms})().ok();
        return answers;
    });
    struct LetGo {
        HeldReadings& readings;
        ~LetGo() { readings.letGo(); }
    } letGo{*readings};
    const bool answered = screen.wait_for(testsupport::kPatience) == std::future_status::ready;
    const bool catchUpHeld = readings->waiting() > 0;
    readings->letGo();
    ASSERT_TRUE(answered) << "the screen's calls waited for the catch-up";
    EXPECT_TRUE(catchUpHeld) << "the catch-up was not held while the screen's calls were answered";
    auto answers = screen.get();
    ASSERT_TRUE(answers.read.ok()) << answers.read.error().message;
    EXPECT_EQ(answers.read->document.data, (EncodableMap{{"k", 7}}));
    EXPECT_EQ(answers.read->metadata, (SnapshotMetadata{false, false}));
    ASSERT_TRUE(answers.saved.ok()) << answers.saved.error().message;
    EXPECT_EQ(serverValue("SELECT data->>'k' FROM docs WHERE path = 'notes/n1'"), "1")
        << "the save was acknowledged before it reached the server";
    EXPECT_TRUE(answers.openedAgain);

    ASSERT_TRUE(eventually([&] { return shown == 300; })) << "the catch-up never landed";
    auto cached = store.getDocument("feed/f7");
    ASSERT_TRUE(cached.ok()) << cached.error().message;
    EXPECT_EQ(cached->data, (EncodableMap{{"k", 7}}));
}

// The batches queued offline, their number, and the one the server holds back.
constexpr const char* kHeldBatchWaits =
    "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND database = "
    "(SELECT oid FROM pg_database WHERE datname = current_database())";
constexpr int kQueued = 400;
constexpr int kHeld = 200;

TEST_F(OfflineQueue, ALongQueueGoesOutABatchAtATimeAndClosingLeavesTheRestForTheNextStart) {
    auto admin = QueueNetwork::instance().admin();
    // The server holds the batch that writes "entries/held" back until the test lets it go.
    admin->exec(
        "CREATE OR REPLACE FUNCTION hold_entry() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET "
        "lock_timeout = 0 AS $$ "
        "BEGIN "
        "PERFORM pg_advisory_lock_shared(5353); PERFORM pg_advisory_unlock_shared(5353); RETURN NEW; END $$");
    admin->exec(
        "CREATE TRIGGER hold_entry BEFORE INSERT ON docs FOR EACH ROW WHEN (NEW.path = 'entries/held') "
        "EXECUTE FUNCTION hold_entry()");
    struct Cleanup {
        PgConnection& admin;
        ~Cleanup() {
            admin.exec("SELECT pg_advisory_unlock_all()");
            admin.exec("DROP TRIGGER IF EXISTS hold_entry ON docs");
        }
    } cleanup{*admin};

    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("counters/c", {{"n", 0}}).ok());
    proxy().cut();
    for (int i = 0; i < kQueued; ++i) {
        const std::string id = i == kHeld ? "held" : "e" + std::to_string(i);
        ASSERT_TRUE(store
                        ->commit({Write::set("entries/" + id, {{"k", i}}),
                                  Write::update("counters/c", {{"n", field_value::increment(1)}})})
                        .ok());
    }
    admin->exec("SELECT pg_advisory_lock(5353)");
    proxy().restore();
    ASSERT_TRUE(eventually([&] { return serverValue(kHeldBatchWaits) != "0"; }))
        << "the held batch never reached the server";
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE parent = 'entries'"), std::to_string(kHeld));

    // While a batch is on its way, the desktop commits and then reads, the commit included: neither waits for
    // the queue.
    auto committing = std::async(std::launch::async, [&] {
        return store->commit({Write::set("entries/late", {{"k", -1}}),
                              Write::update("counters/c", {{"n", field_value::increment(1)}})});
    });
    const bool committed = committing.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(committed) << "a commit waited for the queue";
    if (committed) {
        EXPECT_TRUE(committing.get().ok());
    }
    auto reading = std::async(std::launch::async, [&] {
        auto document = store->getDocument("entries/e1");
        auto query = store->runQuery(Query::collection("entries").where("k", FilterOp::Less, -0.5));
        return document.ok() && document->exists && query.ok() && query->size() == 1;
    });
    const bool read = reading.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(read) << "a read waited for the queue";
    if (read) {
        EXPECT_TRUE(reading.get()) << "a read missed a document queued or the commit before it";
    }
    EXPECT_NE(serverValue(kHeldBatchWaits), "0")
        << "the held batch let go before the commit and the reads were answered";

    // Closing while the held batch is on its way ends once that batch is done; the rest waits.
    auto closing = std::async(std::launch::async, [&] { store->close(); });
    const bool waitedForTheBatch = closing.wait_for(300ms) == std::future_status::timeout;
    admin->exec("SELECT pg_advisory_unlock(5353)");
    ASSERT_EQ(closing.wait_for(20s), std::future_status::ready) << "closing waited for the whole queue";
    EXPECT_TRUE(waitedForTheBatch) << "closing did not wait for the batch in flight";
    const std::int64_t left = pendingIn(m_cache);
    const int landed = std::stoi(serverValue("SELECT count(*) FROM docs WHERE parent = 'entries'"));
    EXPECT_GT(left, kQueued / 4) << "closing sent the queue on";
    EXPECT_EQ(landed + left, kQueued + 1) << "a batch was lost or sent twice";

    // The next start sends the rest, each batch once.
    store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(eventually([&] { return pendingIn(m_cache) == 0; }, 3 * testsupport::kPatience))
        << "the rest never went out";
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE parent = 'entries'"), std::to_string(kQueued + 1));
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"),
              std::to_string(kQueued + 1))
        << "a batch landed other than once";
    store->close();
}

}  // namespace
}  // namespace platform::cloud
