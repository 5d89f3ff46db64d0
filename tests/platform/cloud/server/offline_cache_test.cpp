// A desktop's store through its offline cache in front of the network's server (a real `korvane-cloud serve`
// on the throwaway PostgreSQL server), with the connection lost in the middle of a session (a relay between
// the desktop and the server is cut and restored; the server keeps running): writes queue and show at once,
// reads fall back to the cache, and after the connection returns the queue lands in order and once, and
// listeners end as a fresh query reads. Another desktop, straight on the server, writes meanwhile.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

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

using testsupport::eventually;

using namespace std::chrono_literals;

// The cached store's cases write every kind of document: as the super administrator, whom the server's
// rules let do everything.
const std::string kAdmin = "super@cache.example";
const std::string kPassword = "cache-pass-1";

// The project, its server process, and the relay the cached desktop reaches it through, for the whole
// program.
struct CacheNetwork {
    testsupport::ScratchProject project;
    testsupport::TorvelServerProcess server{project, kAdmin, kPassword};
    testsupport::TcpProxy proxy{server.port()};

    static CacheNetwork& instance() {
        static CacheNetwork shared;
        return shared;
    }
    ServerAddress viaProxy() const {
        ServerAddress address = server.address();
        address.port = proxy.port();
        return address;
    }
    std::unique_ptr<PgConnection> admin() const { return PgConnection::connect(project.superuser()); }
};

// What a listener heard, read from the test's thread.
template <typename Snapshot>
class Heard {
  public:
    void push(const Snapshot& snapshot) {
        std::lock_guard lock(m_mutex);
        m_all.push_back(snapshot);
    }
    std::optional<Snapshot> last() {
        std::lock_guard lock(m_mutex);
        if (m_all.empty())
            return std::nullopt;
        return m_all.back();
    }

  private:
    std::mutex m_mutex;
    std::vector<Snapshot> m_all;
};

// An int field of a document, for readable failures; nullopt when it holds no int.
std::optional<std::int64_t> intAt(const DocumentSnapshot& document, const std::string& field) {
    const auto* value = document.field(field);
    if (!value || !value->is<std::int64_t>())
        return std::nullopt;
    return value->as<std::int64_t>();
}

std::vector<std::pair<std::string, EncodableMap>> contentOf(const std::vector<DocumentSnapshot>& documents) {
    std::vector<std::pair<std::string, EncodableMap>> out;
    for (const auto& document : documents)
        out.emplace_back(document.path, document.data);
    return out;
}

// What a cache file holds, read by a store over it that never reaches the server.
class CacheReader {
  public:
    explicit CacheReader(const std::string& cachePath) {
        CachedBackend::RemoteFactory nowhere = []() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
            return storeError("unavailable", "no server here");
        };
        auto opened = DocumentStore::open(CachedBackend::factory(cachePath, nowhere, {}));
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        if (opened)
            m_store = std::move(opened).value();
    }
    ~CacheReader() {
        if (m_store)
            m_store->close();
    }
    std::vector<std::pair<std::string, EncodableMap>> collection(const std::string& name) {
        auto documents = m_store ? m_store->runQuery(Query::collection(name)) : closedReader();
        EXPECT_TRUE(documents.ok()) << documents.error().message;
        return documents ? contentOf(*documents) : std::vector<std::pair<std::string, EncodableMap>>{};
    }

  private:
    static StoreResult<std::vector<DocumentSnapshot>> closedReader() {
        return storeError("unavailable", "the cache could not be opened");
    }
    std::unique_ptr<DocumentStore> m_store;
};

class OfflineCache : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& network = CacheNetwork::instance();
        network.proxy.restore();
        network.admin()->exec("TRUNCATE docs, doc_deletes, doc_applied_batches");
        m_proxy = &network.proxy;
        m_desk = std::make_unique<testsupport::ServerDesk>(network.viaProxy(), m_folder.filePath("desk"),
                                                           kAdmin, kPassword);
        ASSERT_FALSE(m_desk->token.empty());
        m_cachePath = m_folder.filePath("cache.db").toStdString();
        DocumentStoreOptions options;
        options.pollInterval = 50ms;
        auto store = DocumentStore::open(m_desk->cached(m_cachePath), options);
        ASSERT_TRUE(store.ok()) << store.error().message;
        m_store = std::move(store).value();
        m_other = std::make_unique<testsupport::ServerDesk>(network.server.address(),
                                                            m_folder.filePath("other"), kAdmin, kPassword);
        auto server = m_other->server()();
        ASSERT_TRUE(server.ok()) << server.error().message;
        m_server = std::move(server).value();
    }
    void TearDown() override {
        if (m_store)
            m_store->close();
        CacheNetwork::instance().proxy.restore();
    }

    // The document as the server holds it, read by another desktop (past the relay).
    DocumentSnapshot onServer(const std::string& path) {
        auto document = m_server->getDocument(path);
        EXPECT_TRUE(document.ok()) << document.error().message;
        return document ? *document : DocumentSnapshot{};
    }
    std::int64_t serverCount(const std::string& sql) {
        return std::stoll(std::string(CacheNetwork::instance().admin()->exec(sql).text(0, 0)));
    }
    // The batches waiting in the cache file, read without a server.
    std::int64_t queued() { return testsupport::pendingIn(m_cachePath); }

    QTemporaryDir m_folder;
    std::string m_cachePath;
    testsupport::TcpProxy* m_proxy = nullptr;
    std::unique_ptr<testsupport::ServerDesk> m_desk;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<testsupport::ServerDesk> m_other;
    std::unique_ptr<ServerDocumentBackend> m_server;
};

TEST_F(OfflineCache, WritesQueuedWhileTheServerIsAwayShowAtOnceAndLandOnceInOrder) {
    ASSERT_TRUE(m_store->set("players/p1", {{"name", "Ali"}, {"visits", 0}}).ok());
    Heard<QuerySnapshot> players;
    Heard<DocumentListenSnapshot> ali;
    auto query = Query::collection("players").orderBy("name");
    auto listening = m_store->listenQuery(query, [&](const QuerySnapshot& s) { players.push(s); });
    auto following =
        m_store->listenDocument("players/p1", [&](const DocumentListenSnapshot& s) { ali.push(s); });
    ASSERT_TRUE(listening.ok() && following.ok());
    ASSERT_TRUE(eventually([&] { return players.last().has_value() && ali.last().has_value(); }));

    m_proxy->cut();
    const std::vector<std::vector<Write>> batches = {
        {Write::update("players/p1",
                       {{"visits", field_value::increment(1)}, {"seenAt", field_value::serverTimestamp()}})},
        {Write::set("players/p2", {{"name", "Badr"}, {"joinedAt", field_value::serverTimestamp()}}),
         Write::set("players/p3", {{"name", "Ciel"}})},
        {Write::update("players/p1", {{"visits", field_value::increment(1)}}), Write::remove("players/p3")},
    };
    for (const auto& batch : batches)
        ASSERT_TRUE(m_store->commit(batch).ok());
    // Meanwhile another machine changes a document of ours on the server.
    ASSERT_TRUE(m_server->commit({Write::update("players/p1", {{"name", "Ali B."}})}, {}).ok());

    // Shown at once, from the cache, as pending; a pending server time reads as the time it was saved here.
    auto cached = m_store->getDocument("players/p1");
    ASSERT_TRUE(cached.ok()) << cached.error().message;
    ASSERT_TRUE(cached->field("seenAt") && cached->field("seenAt")->is<Timestamp>());
    const Timestamp seenHere = *cached->field("seenAt")->getIf<Timestamp>();
    EXPECT_EQ(cached->data, (EncodableMap{{"name", "Ali"}, {"visits", 2}, {"seenAt", seenHere}}));
    auto p2 = m_store->getDocument("players/p2");
    ASSERT_TRUE(p2.ok());
    ASSERT_TRUE(p2->field("joinedAt") && p2->field("joinedAt")->is<Timestamp>());
    ASSERT_TRUE(p2->field("name"));
    EXPECT_EQ(*p2->field("name"), EncodableValue("Badr"));
    EXPECT_LT(seenHere, *p2->field("joinedAt")->getIf<Timestamp>()) << "saved in this order";
    ASSERT_TRUE(eventually([&] {
        auto last = players.last();
        return last->metadata == SnapshotMetadata{true, true} && last->documents.size() == 2;
    }));
    ASSERT_TRUE(eventually([&] { return ali.last()->metadata == SnapshotMetadata{true, true}; }));
    EXPECT_FALSE(onServer("players/p2").exists);
    EXPECT_EQ(queued(), 3);

    m_proxy->restore();
    ASSERT_TRUE(eventually([&] { return queued() == 0; }));
    auto first = onServer("players/p1");
    EXPECT_EQ(intAt(first, "visits"), 2);
    ASSERT_TRUE(first.field("name"));
    EXPECT_EQ(*first.field("name"), EncodableValue("Ali B."));
    EXPECT_TRUE(first.field("seenAt") && first.field("seenAt")->is<Timestamp>());
    auto second = onServer("players/p2");
    EXPECT_TRUE(second.field("joinedAt") && second.field("joinedAt")->is<Timestamp>());
    EXPECT_FALSE(onServer("players/p3").exists);
    // The first set, the three queued batches, and the other desktop's commit: each once.
    EXPECT_EQ(serverCount("SELECT count(*) FROM doc_applied_batches"), 5);

    // The listeners end as a fresh query reads, no longer pending nor from the cache.
    auto fresh = m_server->runQuery(*prepareQuery(query));
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(eventually([&] {
        auto last = players.last();
        return last->metadata == SnapshotMetadata{} && contentOf(last->documents) == contentOf(*fresh);
    })) << "the query listener did not catch up with the server";
    ASSERT_TRUE(eventually([&] {
        auto last = ali.last();
        return last->metadata == SnapshotMetadata{} && last->document.data == onServer("players/p1").data;
    })) << "the document listener did not catch up with the server";
}

// Where the server is held in the middle of the desktop's batch while the connection is cut.
struct CutPoint {
    const char* name;
    // Run by the superuser before the batch: makes the server wait there while the superuser holds a lock.
    const char* hold;
    const char* release;
};

class CutInTheMiddleOfABatch : public OfflineCache, public ::testing::WithParamInterface<CutPoint> {};

TEST_P(CutInTheMiddleOfABatch, LandsOnceAndWholeWhenTheConnectionReturns) {
    ASSERT_TRUE(m_store->set("counters/c", {{"n", 0}}).ok());
    ASSERT_TRUE(eventually([&] { return queued() == 0; }));
    auto admin = CacheNetwork::instance().admin();
    admin->exec(
        // As the superuser that made it: users take no advisory lock.
        "CREATE OR REPLACE FUNCTION hold_batch() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN "
        "PERFORM pg_advisory_lock_shared(4242); PERFORM pg_advisory_unlock_shared(4242); "
        "RETURN coalesce(NEW, OLD); END $$");
    admin->exec(GetParam().hold);
    admin->exec("SELECT pg_advisory_lock(4242)");

    auto committing = std::async(std::launch::async, [&] {
        return m_store->commit({Write::set("cut/a", {{"n", 1}}), Write::set("cut/b", {{"n", 2}}),
                                Write::update("counters/c", {{"n", field_value::increment(1)}})});
    });
    const bool held = eventually([&] {
        return serverCount("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") > 0;
    });
    m_proxy->cut();
    admin->exec("SELECT pg_advisory_unlock(4242)");
    admin->exec(GetParam().release);
    ASSERT_TRUE(held) << "the batch never reached the server";
    auto outcome = committing.get();
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_EQ(queued(), 1) << "the unanswered batch should wait to be sent again";
    // Meanwhile the desktop shows its batch, and saves on.
    auto shown = m_store->getDocument("counters/c");
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(intAt(*shown, "n"), 1);
    ASSERT_TRUE(m_store->commit({Write::update("counters/c", {{"n", field_value::increment(10)}})}).ok());

    m_proxy->restore();
    ASSERT_TRUE(eventually([&] { return queued() == 0; }));
    EXPECT_EQ(intAt(onServer("counters/c"), "n"), 11) << "a batch landed other than once";
    EXPECT_EQ(onServer("cut/a").data, (EncodableMap{{"n", 1}}));
    EXPECT_EQ(onServer("cut/b").data, (EncodableMap{{"n", 2}}));
    EXPECT_EQ(serverCount("SELECT count(*) FROM doc_applied_batches"), 3);  // with the first set
    auto after = m_store->getDocument("counters/c");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(intAt(*after, "n"), 11);
}

INSTANTIATE_TEST_SUITE_P(
    CutPoints, CutInTheMiddleOfABatch,
    ::testing::Values(
        CutPoint{"AsItOpens",
                 "CREATE TRIGGER hold_batch BEFORE INSERT ON doc_tx_marks FOR EACH ROW EXECUTE FUNCTION "
                 "hold_batch()",
                 "DROP TRIGGER hold_batch ON doc_tx_marks"},
        CutPoint{
            "AfterItsIdIsRecorded",
            "CREATE TRIGGER hold_batch AFTER INSERT ON doc_applied_batches FOR EACH ROW EXECUTE FUNCTION "
            "hold_batch()",
            "DROP TRIGGER hold_batch ON doc_applied_batches"},
        CutPoint{"BetweenItsDocuments",
                 "CREATE TRIGGER hold_batch BEFORE INSERT OR UPDATE ON docs FOR EACH ROW WHEN (NEW.path = "
                 "'cut/b') EXECUTE FUNCTION hold_batch()",
                 "DROP TRIGGER hold_batch ON docs"},
        // Decided, with only its answer left to travel: the answer is what the cut loses.
        CutPoint{
            "AsItCommits",
            "CREATE CONSTRAINT TRIGGER hold_batch AFTER INSERT ON doc_applied_batches DEFERRABLE INITIALLY "
            "DEFERRED FOR EACH ROW EXECUTE FUNCTION hold_batch()",
            "DROP TRIGGER hold_batch ON doc_applied_batches"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfflineCache, ReadsPreferTheServerAndFallBackToTheCache) {
    ASSERT_TRUE(m_store->set("gyms/g1", {{"city", "Oran"}}).ok());
    ASSERT_TRUE(m_store->set("gyms/g2", {{"city", "Tunis"}}).ok());
    // Written by another machine, never read here: not in the cache.
    ASSERT_TRUE(m_server->commit({Write::set("gyms/g3", {{"city", "Sfax"}})}, {}).ok());
    ASSERT_TRUE(m_server->commit({Write::update("gyms/g1", {{"city", "Alger"}})}, {}).ok());
    auto online = m_store->getDocument("gyms/g1");
    ASSERT_TRUE(online.ok());
    EXPECT_EQ(online->data, (EncodableMap{{"city", "Alger"}})) << "an online read asks the server";

    m_proxy->cut();
    auto g1 = m_store->getDocument("gyms/g1");
    ASSERT_TRUE(g1.ok()) << g1.error().message;
    EXPECT_EQ(g1->data, (EncodableMap{{"city", "Alger"}}));
    auto g3 = m_store->getDocument("gyms/g3");
    ASSERT_FALSE(g3.ok());
    EXPECT_EQ(g3.error().code, "unavailable");
    auto all = m_store->runQuery(Query::collection("gyms"));
    ASSERT_TRUE(all.ok()) << all.error().message;
    EXPECT_EQ(contentOf(*all), (std::vector<std::pair<std::string, EncodableMap>>{
                                   {"gyms/g1", {{"city", "Alger"}}}, {"gyms/g2", {{"city", "Tunis"}}}}));
    auto counted = m_store->count(Query::collection("gyms"));
    ASSERT_FALSE(counted.ok()) << "a count is the server's alone";
    EXPECT_EQ(counted.error().code, "unavailable");

    m_proxy->restore();
    ASSERT_TRUE(eventually([&] {
        auto back = m_store->getDocument("gyms/g3");
        return back.ok() && back->exists;
    }));
    auto everything = m_store->runQuery(Query::collection("gyms"));
    ASSERT_TRUE(everything.ok());
    EXPECT_EQ(everything->size(), 3u);
}

TEST_F(OfflineCache, AnotherMachinesCommitsReachALiveQuery) {
    // The player's programs, as his home follows them; his cache holds none of them when it starts.
    Heard<QuerySnapshot> programs;
    auto query = Query::collection("programs").where("playerId", FilterOp::Equal, EncodableValue("p1"));
    auto listening = m_store->listenQuery(query, [&](const QuerySnapshot& s) { programs.push(s); });
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(eventually([&] { return programs.last().has_value(); }));
    ASSERT_TRUE(programs.last()->documents.empty());

    struct Step {
        const char* what;
        std::vector<Write> writes;
    };
    const std::vector<Step> steps = {
        {"a new document joins", {Write::set("programs/a", {{"playerId", "p1"}, {"name", "Strength"}})}},
        {"another player's document stays out",
         {Write::set("programs/b", {{"playerId", "p2"}, {"name", "Speed"}})}},
        {"a member changes", {Write::update("programs/a", {{"name", "Strength II"}})}},
        {"a document moves in", {Write::update("programs/b", {{"playerId", "p1"}})}},
        {"a member moves out", {Write::update("programs/a", {{"playerId", "p3"}})}},
        {"a member is deleted", {Write::remove("programs/b")}},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(m_server->commit(step.writes, {}).ok()) << step.what;
        auto fresh = m_server->runQuery(*prepareQuery(query));
        ASSERT_TRUE(fresh.ok());
        EXPECT_TRUE(eventually([&] { return contentOf(programs.last()->documents) == contentOf(*fresh); }))
            << step.what << ": the live query did not follow the server";
    }
}

TEST_F(OfflineCache, AnswersTheCacheNeverHeldWholeFollowAnotherMachinesCommits) {
    // Written by another machine: the cache holds none of them, and a listener keeps only part or nothing.
    for (const char* name : {"Ali", "Badr", "Ciel"})
        ASSERT_TRUE(
            m_server->commit({Write::set(std::string("members/") + name, {{"name", name}})}, {}).ok());
    std::mutex mutex;
    std::int64_t counted = -1;
    std::vector<std::string> firstTwo;
    auto counting = m_store->listenCount(Query::collection("members"), [&](std::int64_t n) {
        std::lock_guard lock(mutex);
        counted = n;
    });
    auto paging = m_store->listenQuery(Query::collection("members").orderBy("name").limit(2),
                                       [&](const QuerySnapshot& snapshot) {
                                           std::lock_guard lock(mutex);
                                           firstTwo.clear();
                                           for (const auto& document : snapshot.documents)
                                               firstTwo.push_back(document.path);
                                       });
    ASSERT_TRUE(counting.ok() && paging.ok());
    auto counts = [&](std::int64_t count) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return counted == count;
        });
    };
    auto pages = [&](std::vector<std::string> page) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return firstTwo == page;
        });
    };
    EXPECT_TRUE(counts(3));
    EXPECT_TRUE(pages({"members/Ali", "members/Badr"}));

    ASSERT_TRUE(m_server->commit({Write::set("members/Dina", {{"name", "Dina"}})}, {}).ok());
    EXPECT_TRUE(counts(4)) << "the count did not follow";
    // A member leaves the full page: the next one, never sent to this machine, takes its place.
    ASSERT_TRUE(m_server->commit({Write::remove("members/Ali")}, {}).ok());
    EXPECT_TRUE(pages({"members/Badr", "members/Ciel"})) << "the page did not follow";
    EXPECT_TRUE(counts(3)) << "the count did not follow";
}

TEST_F(OfflineCache, ALiveQueryFirstAnsweredByTheCacheFollowsTheServerOnceItIsBack) {
    ASSERT_TRUE(m_server->commit({Write::set("members/Ali", {{"name", "Ali"}})}, {}).ok());
    // The server is away when the query starts listening: the cache answers it, holding nothing of it.
    m_proxy->cut();
    ASSERT_TRUE(eventually([&] {
        auto read = m_store->readDocument("members/Ali");
        return !read.ok() || read->metadata.isFromCache;
    }));
    Heard<QuerySnapshot> members;
    auto listening =
        m_store->listenQuery(Query::collection("members"), [&](const QuerySnapshot& s) { members.push(s); });
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(eventually([&] { return members.last().has_value(); }));
    EXPECT_TRUE(members.last()->documents.empty());

    m_proxy->restore();
    const auto paths = [&] {
        std::vector<std::string> found;
        if (auto last = members.last())
            for (const auto& document : last->documents)
                found.push_back(document.path);
        return found;
    };
    EXPECT_TRUE(eventually([&] { return paths() == std::vector<std::string>{"members/Ali"}; }))
        << "the query was not read again from the server";
    // Commits made since on another machine reach it, however long after.
    for (const char* name : {"Badr", "Ciel"}) {
        ASSERT_TRUE(
            m_server->commit({Write::set(std::string("members/") + name, {{"name", name}})}, {}).ok());
    }
    EXPECT_TRUE(eventually([&] {
        return paths() == std::vector<std::string>{"members/Ali", "members/Badr", "members/Ciel"};
    })) << "the live query did not follow the server's commits";
}

TEST_F(OfflineCache, ListenersHearWhenTheirSourceChangesWithoutAnyWrite) {
    ASSERT_TRUE(m_store->set("ads/a1", {{"title", "Open day"}}).ok());
    Heard<QuerySnapshot> ads;
    auto listening =
        m_store->listenQuery(Query::collection("ads"), [&](const QuerySnapshot& s) { ads.push(s); });
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(eventually([&] { return ads.last() && ads.last()->metadata == SnapshotMetadata{}; }));

    m_proxy->cut();
    ASSERT_TRUE(eventually([&] {
        return ads.last()->metadata == SnapshotMetadata{false, true};
    })) << "the listener was not told that its answer now comes from the cache";
    EXPECT_EQ(contentOf(ads.last()->documents),
              (std::vector<std::pair<std::string, EncodableMap>>{{"ads/a1", {{"title", "Open day"}}}}));
    EXPECT_TRUE(ads.last()->changes.empty());

    m_proxy->restore();
    ASSERT_TRUE(eventually([&] { return ads.last()->metadata == SnapshotMetadata{}; }));
}

TEST_F(OfflineCache, AQueuedBatchTheServerRefusesIsKeptForTheUserAndItsDocumentsReadAgain) {
    ASSERT_TRUE(m_store->set("plans/p1", {{"week", 1}}).ok());
    ASSERT_TRUE(m_store->set("plans/p2", {{"week", 1}}).ok());
    // Both reached the server (a busy one may have had them wait in the queue a moment).
    ASSERT_TRUE(eventually([&] { return queued() == 0; }));
    m_proxy->cut();
    ASSERT_TRUE(m_store->update("plans/p1", {{"week", 2}}).ok());
    ASSERT_TRUE(m_store->update("plans/p2", {{"week", 2}}).ok());
    // Meanwhile another machine deletes the first plan: the update queued for it can no longer apply.
    ASSERT_TRUE(m_server->commit({Write::remove("plans/p1")}, {}).ok());

    m_proxy->restore();
    ASSERT_TRUE(eventually([&] { return queued() == 0; }));
    EXPECT_FALSE(onServer("plans/p1").exists);
    EXPECT_EQ(onServer("plans/p2").data, (EncodableMap{{"week", 2}})) << "a refused batch held back the next";
    // The refused save is not dropped without a word: it is kept, with the reason, for the user to read.
    auto refused = m_store->refusedSaves();
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    ASSERT_EQ(refused->size(), 1u) << "the refusal went unrecorded";
    EXPECT_EQ(refused->front().code, "not-found") << refused->front().message;
    ASSERT_EQ(refused->front().writes.size(), 1u);
    EXPECT_EQ(refused->front().writes.front().path, "plans/p1");
    auto plans = m_store->runQuery(Query::collection("plans"));
    ASSERT_TRUE(plans.ok());
    EXPECT_EQ(contentOf(*plans),
              (std::vector<std::pair<std::string, EncodableMap>>{{"plans/p2", {{"week", 2}}}}));
    // The cache reads the documents again as the batches leave the queue: it shows the same.
    CacheReader cache(m_cachePath);
    EXPECT_TRUE(eventually([&] { return cache.collection("plans") == contentOf(*plans); }))
        << "the cache kept the refused write";
}

// The connection breaks as the server answers for the queued batches, before the cache could read their
// documents again: the cache does not keep the refused write once the server answers again.
TEST_F(OfflineCache, ARefusedWriteReadAgainAfterTheConnectionBrokeIsDroppedFromTheCache) {
    // The server's client breaks the connection once, right after it sent the queue.
    class BreaksAfterSending final : public testsupport::ServerClient {
      public:
        BreaksAfterSending(std::unique_ptr<ServerDocumentBackend> server, testsupport::TcpProxy& proxy,
                           std::shared_ptr<std::atomic<bool>> armed)
            : ServerClient(std::move(server)), m_proxy(proxy), m_armed(std::move(armed)) {}
        StoreResult<BatchOutcomes> commitEach(const std::vector<PendingBatch>& batches) override {
            auto sent = m_server->commitEach(batches);
            if (m_armed->exchange(false))
                m_proxy.cut();
            return sent;
        }

      private:
        testsupport::TcpProxy& m_proxy;
        std::shared_ptr<std::atomic<bool>> m_armed;
    };
    m_store->close();
    auto armed = std::make_shared<std::atomic<bool>>(false);
    CachedBackend::RemoteFactory breaking = [server = m_desk->server(), proxy = m_proxy,
                                             armed]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
        auto opened = server();
        if (!opened)
            return opened.error();
        return std::unique_ptr<ServerDocumentBackend>(
            std::make_unique<BreaksAfterSending>(std::move(opened).value(), *proxy, armed));
    };
    const std::string cachePath = m_folder.filePath("breaking.db").toStdString();
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto open = [&] {
        auto opened = DocumentStore::open(
            CachedBackend::factory(cachePath, breaking,
                                   {.retryInterval = 50ms, .checkBatch = RemoteDocumentBackend::checkBatch}),
            options);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return opened ? std::move(opened).value() : nullptr;
    };
    // The plan is changed offline, and deleted meanwhile by another machine; the program is closed.
    auto before = open();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->set("plans/p1", {{"week", 1}}).ok());
    ASSERT_TRUE(eventually([&] { return testsupport::pendingIn(cachePath) == 0; }));
    m_proxy->cut();
    ASSERT_TRUE(before->update("plans/p1", {{"week", 2}}).ok());
    before->close();
    ASSERT_TRUE(m_server->commit({Write::remove("plans/p1")}, {}).ok());
    // It opens again with the server back (catching up past the deletion, the plan's write still queued),
    // and the connection breaks as the server refuses the write.
    armed->store(true);
    m_proxy->restore();
    auto store = open();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(eventually([&] { return testsupport::pendingIn(cachePath) == 0 && !armed->load(); }));

    CacheReader cache(cachePath);
    ASSERT_FALSE(cache.collection("plans").empty())
        << "the cache read the document again before the connection broke";
    m_proxy->restore();
    EXPECT_TRUE(eventually([&] { return cache.collection("plans").empty(); }))
        << "the cache kept the refused write";
    ASSERT_TRUE(store->refusedSaves().ok());
    EXPECT_EQ(store->refusedSaves()->size(), 1u);
    store->close();
}

}  // namespace
}  // namespace platform::cloud
