// The shared server killed outright (every process of it at once) while desktops commit batches, several
// times over, and a server whose disk is full. Each runs on a server of its own, never the one the other
// tests share.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/cloud/shared/cached_backend.h"
#include "platform/cloud/shared/schema_migrations.h"
#include "platform/cloud/shared/shared_accounts.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/eventually.h"
#include "tests/support/listener_replay.h"
#include "tests/support/private_pg_server.h"
#include "tests/support/super_account.h"
#include "tests/support/tcp_proxy.h"

namespace platform::cloud {
namespace {

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return testsupport::eventually(std::move(done), limit);
}

using namespace std::chrono_literals;

// How one desktop reaches the server as its signed-in user.
struct Desktop {
    PgParameters parameters;
    PostgresBackendOptions options;
};

// A project database on a private server, and its super administrator, the user the desktops sign in as.
struct Project {
    PgParameters superuser;
    PgParameters user;  // the administrator logging in with his password
    std::string email;

    Project(const testsupport::PrivatePgServer& server, const std::string& database)
        : email("super@" + database + ".example") {
        auto maintenance = PgConnection::connect(server.superuser());
        createDatabaseIfMissing(*maintenance, database);
        superuser = withPgParameter(server.superuser(), "dbname", database);
        auto owner = PgConnection::connect(superuser);
        migrateSchema(*owner);
        const std::string role = testsupport::makeSuperAdministrator(*owner, database, email, "desk");
        user = withPgParameter(withPgParameter(superuser, "user", role), "password", "desk");
    }

    // A machine the administrator signed in on, with the data folder `folder`: like every machine, it
    // logs in with a device credential of its own (the server counts connections per login).
    Desktop signedIn(const QString& folder) {
        PgParameters server = superuser;
        std::erase_if(server, [](const auto& p) { return p.first == "user" || p.first == "password"; });
        SharedAccounts accounts(server, folder);
        accounts.signIn(QString::fromStdString(email), QStringLiteral("desk"));
        auto session = accounts.session();
        EXPECT_TRUE(session.has_value());
        if (!session)
            return {};
        return {session->parameters, {.role = session->setRole}};
    }

    // The superuser's answer, once the server accepts connections again.
    std::vector<std::string> column(const std::string& sql) const {
        std::vector<std::string> values;
        EXPECT_TRUE(eventually([&] {
            try {
                auto connection = PgConnection::connect(superuser);
                auto result = connection->exec(sql);
                values.clear();
                for (int row = 0; row < result.rows(); ++row)
                    values.emplace_back(result.text(row, 0));
                return true;
            } catch (const PgError&) {
                return false;
            }
        }));
        return values;
    }
};

std::int64_t pendingIn(const std::string& cache) {
    auto queue = CachedBackend::open(cache, [] {
        return StoreResult<std::unique_ptr<PostgresBackend>>(storeError("unavailable", "not asked"));
    });
    return queue.ok() ? (*queue)->pendingBatches() : -1;
}

using Replay = testsupport::ListenerReplay;

std::unique_ptr<DocumentStore> openStore(DocumentStore::BackendFactory factory) {
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto store = DocumentStore::open(std::move(factory), options);
    EXPECT_TRUE(store.ok()) << store.error().message;
    return store ? std::move(store).value() : nullptr;
}

DocumentStore::BackendFactory direct(const Desktop& desktop) {
    return [desktop]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        auto backend = PostgresBackend::open(desktop.parameters, desktop.options);
        if (!backend)
            return backend.error();
        return std::unique_ptr<DocumentBackend>(std::move(backend).value());
    };
}

TEST(ServerKilled, DuringBatchesLosesNothingAcknowledgedLeavesNothingPartialAndListenersResync) {
    testsupport::PrivatePgServer server("killed");
    Project project(server, "killed");
    QTemporaryDir folder;
    const std::string writerCache = folder.filePath("writer.db").toStdString();
    const std::string listenerCache = folder.filePath("listener.db").toStdString();

    // Two desktops that commit straight to the server, one through its offline cache, and two that only
    // listen: one straight, one through its cache.
    const Desktop writerDesk = project.signedIn(folder.filePath("writer"));
    auto cachedWriter = openStore(CachedBackend::factory(writerCache, writerDesk.parameters,
                                                         writerDesk.options, {.retryInterval = 50ms}));
    ASSERT_TRUE(cachedWriter);
    ASSERT_TRUE(cachedWriter->set("counters/c", {{"n", 0}}).ok());
    std::map<std::string, Replay> replays;
    std::vector<std::unique_ptr<DocumentStore>> listeners;
    std::vector<ListenerRegistration> registrations;
    for (const auto& [name, factory] :
         {std::pair{std::string("straight"), direct(project.signedIn(folder.filePath("straight")))},
          std::pair{std::string("cached"), [&] {
                        const Desktop desk = project.signedIn(folder.filePath("listener"));
                        return CachedBackend::factory(listenerCache, desk.parameters, desk.options,
                                                      {.retryInterval = 50ms});
                    }()}}) {
        listeners.push_back(openStore(factory));
        ASSERT_TRUE(listeners.back());
        Replay& replay = replays[name];
        auto registration = listeners.back()->listenQuery(
            Query::collection("entries"), [&replay](const QuerySnapshot& s) { replay.apply(s); });
        ASSERT_TRUE(registration.ok());
        registrations.push_back(std::move(registration).value());
    }

    std::atomic<bool> stop{false};
    std::mutex ackMutex;
    std::set<std::string> acknowledged;  // "w<writer>b<batch>"
    std::atomic<int> cachedAcknowledged{0};
    // Batches each writer had acknowledged so far: the two direct writers, then the cached one.
    std::array<std::atomic<int>, 3> acknowledgedBy{};
    std::array<std::string, 2> lastRefusal;  // the direct writers' last refused commit, under ackMutex
    std::vector<std::thread> writers;
    // Connected before the first kill, however slow the machine: what is tested is how they come back.
    std::vector<std::unique_ptr<PostgresBackend>> directWriters;
    for (int w = 0; w < 2; ++w) {
        const Desktop desk = project.signedIn(folder.filePath(QStringLiteral("writer%1").arg(w)));
        auto backend = PostgresBackend::open(desk.parameters, desk.options);
        ASSERT_TRUE(backend.ok()) << backend.error().message;
        directWriters.push_back(std::move(backend).value());
    }
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w, backend = directWriters[w].get()] {
            for (int batch = 0; !stop; ++batch) {
                const std::string name = "w" + std::to_string(w) + "b" + std::to_string(batch);
                std::vector<Write> writes;
                for (int k = 0; k < 4; ++k)
                    writes.push_back(Write::set("entries/" + name + "k" + std::to_string(k), {{"k", k}}));
                auto done = backend->commit(writes, {});
                {
                    std::lock_guard lock(ackMutex);
                    if (done.ok()) {
                        acknowledged.insert(name);
                        ++acknowledgedBy[w];
                    } else {
                        lastRefusal[w] = done.error().code + " " + done.error().message;
                    }
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    writers.emplace_back([&] {
        for (int batch = 0; !stop; ++batch) {
            const std::string name = "cb" + std::to_string(batch);
            if (cachedWriter
                    ->commit({Write::set("entries/" + name + "k0", {{"k", 0}}),
                              Write::set("entries/" + name + "k1", {{"k", 1}}),
                              Write::update("counters/c", {{"n", field_value::increment(1)}})})
                    .ok()) {
                ++cachedAcknowledged;
                ++acknowledgedBy[2];
            }
            std::this_thread::sleep_for(10ms);
        }
    });

    // Each round waits until every writer has had a few batches acknowledged since the server last came
    // back, however slow the machine, and only then kills it again; the last waits for the fourth restart.
    const auto everyWriterWentOn = [&](int restarts) {
        std::array<int, 3> before{};
        for (std::size_t w = 0; w < before.size(); ++w)
            before[w] = acknowledgedBy[w].load();
        const bool wentOn = eventually(
            [&] {
                for (std::size_t w = 0; w < before.size(); ++w)
                    if (acknowledgedBy[w].load() < before[w] + 3)
                        return false;
                return true;
            },
            120s);
        std::lock_guard lock(ackMutex);
        for (std::size_t w = 0; w < before.size(); ++w)
            EXPECT_GE(acknowledgedBy[w].load(), before[w] + 3)
                << "writer " << w << " stalled after " << restarts << " restarts"
                << (w < lastRefusal.size() ? "; its last commit was refused: " + lastRefusal[w]
                                           : std::string());
        return wentOn;
    };
    for (int restarts = 0; everyWriterWentOn(restarts) && restarts < 4; ++restarts) {
        server.kill();
        std::this_thread::sleep_for(150ms);
        server.restart();
    }
    stop = true;
    for (auto& writer : writers)
        writer.join();

    ASSERT_TRUE(eventually([&] { return pendingIn(writerCache) == 0; }))
        << "the cached desktop's queue stays";
    const auto stored = project.column("SELECT id FROM docs WHERE parent = 'entries'");
    std::map<std::string, int> documentsOf;
    for (const auto& id : stored)
        ++documentsOf[id.substr(0, id.find('k'))];
    for (const auto& [batch, count] : documentsOf)
        EXPECT_EQ(count, batch[0] == 'c' ? 2 : 4) << "batch " << batch << " is there in part";
    for (const auto& batch : acknowledged)
        EXPECT_TRUE(documentsOf.count(batch)) << "acknowledged batch " << batch << " is lost";
    int cachedBatches = 0;
    for (const auto& [batch, count] : documentsOf)
        cachedBatches += batch[0] == 'c';
    EXPECT_EQ(cachedBatches, cachedAcknowledged.load());
    EXPECT_EQ(project.column("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"),
              std::vector<std::string>{std::to_string(cachedAcknowledged.load())})
        << "the cached desktop's batches landed other than once each";
    EXPECT_GT(acknowledged.size(), 20u) << "the writers hardly ran";

    std::set<std::string> expected;
    for (const auto& id : stored)
        expected.insert("entries/" + id);
    for (auto& [name, replay] : replays) {
        EXPECT_TRUE(eventually([&] { return replay.paths() == expected; }))
            << name << " listener did not catch up: it holds " << replay.paths().size() << " of "
            << expected.size();
        EXPECT_EQ(replay.faults(), std::vector<std::string>{}) << name << " listener";
    }
    registrations.clear();
    for (auto& listener : listeners)
        listener->close();
    cachedWriter->close();
}

// A text that does not compress, so that every document takes its full size on the server's disk.
std::string incompressible(std::size_t size, std::mt19937& random) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, 'A');
    for (char& c : text)
        c = letters[random() % 64];
    return text;
}

TEST(ServerDiskFull, ACommitFailsWithAClearErrorAndNothingIsLostOrDropped) {
    // No file of the server grows past 40 MiB and 4 KiB: the table of large documents fills that first.
    testsupport::PrivatePgServer server("full", {{"TORVEL_PG_FILE_SIZE_KB", "40964"}});
    Project project(server, "full");
    auto backend = PostgresBackend::open(project.user);
    ASSERT_TRUE(backend.ok()) << backend.error().message;
    std::mt19937 random(5);
    std::map<std::string, std::string> acknowledged;
    std::optional<StoreError> refused;
    for (int n = 0; n < 400 && !refused; ++n) {
        const std::string path = "files/f" + std::to_string(n);
        std::string body = incompressible(512 * 1024, random);
        auto done = (*backend)->commit({Write::set(path, {{"body", body}})}, {});
        if (done)
            acknowledged.emplace(path, std::move(body));
        else
            refused = done.error();
    }
    ASSERT_TRUE(refused) << "the disk never filled";
    EXPECT_EQ(refused->code, "resource-exhausted") << refused->message;
    ASSERT_GT(acknowledged.size(), 10u);
    for (const auto& [path, body] : acknowledged) {
        auto read = (*backend)->getDocument(path);
        ASSERT_TRUE(read.ok()) << read.error().message;
        ASSERT_TRUE(read->field("body")) << path << " is lost";
        EXPECT_TRUE(*read->field("body") == EncodableValue(body)) << path << " is damaged";
    }
    EXPECT_EQ(project.column("SELECT count(*) FROM docs"),
              std::vector<std::string>{std::to_string(acknowledged.size())});

    // A desktop that saved while away: its batch meets the full disk when it is sent, and waits.
    testsupport::TcpProxy proxy(server.port());
    QTemporaryDir folder;
    const std::string cache = folder.filePath("cache.db").toStdString();
    const auto viaProxy = withPgParameter(project.user, "port", std::to_string(proxy.port()));
    auto desk = CachedBackend::open(cache, [viaProxy] { return PostgresBackend::open(viaProxy); },
                                    {.retryInterval = 0ms});
    ASSERT_TRUE(desk.ok()) << desk.error().message;
    proxy.cut();
    const std::string saved = incompressible(512 * 1024, random);
    ASSERT_TRUE((*desk)->commit({Write::set("files/offline", {{"body", saved}})}, {}).ok());
    ASSERT_EQ((*desk)->pendingBatches(), 1);
    proxy.restore();
    auto sent = (*desk)->synchronize();
    ASSERT_FALSE(sent.ok()) << "the full disk took the batch";
    EXPECT_EQ(sent.error().code, "resource-exhausted") << sent.error().message;
    EXPECT_EQ((*desk)->pendingBatches(), 1) << "the batch was dropped";

    // The operator makes room (here: the server starts again without the limit); the batch lands.
    backend->reset();
    server.kill();
    server.restart();
    EXPECT_TRUE(eventually([&] { return (*desk)->synchronize().ok(); }));
    EXPECT_EQ((*desk)->pendingBatches(), 0);
    EXPECT_EQ(project.column("SELECT length(data->>'body') FROM docs WHERE path = 'files/offline'"),
              std::vector<std::string>{std::to_string(saved.size())});
}

}  // namespace
}  // namespace platform::cloud
