// Faults around the network's server while desktops commit batches through it: the server process killed
// outright and started again, PostgreSQL killed behind it and started again, and the connection between the
// desktops and the server cut and restored, each several times over. Desktops commit straight through the
// server's client and through the program's offline cache in front of it; two more only listen. Afterwards
// every acknowledged batch is there, once and whole, and the listeners caught up without a doubled or lost
// change. Each runs on a PostgreSQL server of its own, never the one the other tests share.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/shared/cached_backend.h"
#include "platform/cloud/shared/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/eventually.h"
#include "tests/support/listener_replay.h"
#include "tests/support/private_pg_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;

const std::string kAdmin = "super@faults.example";
const std::string kPassword = "faults-pass-1";

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 30s) {
    return testsupport::eventually(std::move(done), limit);
}

// A desktop signed in as the super administrator over a channel of its own, as the program signs in.
struct Desk {
    std::shared_ptr<ServerChannel> channel;
    std::string token;

    Desk(const ServerAddress& address, const QString& folder) : channel(std::make_shared<ServerChannel>(address)) {
        RemoteAccounts accounts(channel, folder);
        accounts.signIn(QString::fromStdString(kAdmin), QString::fromStdString(kPassword));
        token = accounts.sessionToken().value_or(std::string());
    }

    std::function<StoreResult<std::unique_ptr<ServerDocumentBackend>>()> server() const {
        return RemoteDocumentBackend::factory(channel->channel(), [token = token] { return token; });
    }
    // The program's own store on the shared backend: the offline cache in front of the server.
    DocumentStore::BackendFactory cached(const std::string& cachePath) const {
        return CachedBackend::factory(cachePath, server(), {.retryInterval = 50ms});
    }
    DocumentStore::BackendFactory straight() const {
        return [factory = server()]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
            auto backend = factory();
            if (!backend)
                return backend.error();
            return std::unique_ptr<DocumentBackend>(std::move(backend).value());
        };
    }
};

std::unique_ptr<DocumentStore> openStore(DocumentStore::BackendFactory factory) {
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto store = DocumentStore::open(std::move(factory), options);
    EXPECT_TRUE(store.ok()) << store.error().message;
    return store ? std::move(store).value() : nullptr;
}

std::int64_t pendingIn(const std::string& cache) {
    auto queue = CachedBackend::open(cache, [] {
        return StoreResult<std::unique_ptr<ServerDocumentBackend>>(storeError("unavailable", "not asked"));
    });
    return queue.ok() ? (*queue)->pendingBatches() : -1;
}

// One fault, brought about and ended again.
struct Fault {
    const char* name;
    std::function<void()> begin;
    std::function<void()> end;
};

class ServerFaults : public ::testing::TestWithParam<const char*> {
  protected:
    ServerFaults()
        : m_postgres(std::string("faults-") + GetParam()),
          m_network(m_postgres.superuser(), "faults", kAdmin, kPassword),
          m_proxy(m_network.port()) {}

    // What the desktops name as their server: the proxy, which the cut fault cuts.
    ServerAddress viaProxy() const {
        ServerAddress address = m_network.address();
        address.port = m_proxy.port();
        return address;
    }

    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        EXPECT_TRUE(eventually([&] {
            try {
                auto connection = PgConnection::connect(withPgParameter(m_postgres.superuser(), "dbname", "faults"));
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

    Fault fault() {
        const std::string name = GetParam();
        if (name == "server")
            return {"the server process killed", [this] { m_network.kill(); }, [this] { m_network.start(); }};
        if (name == "postgres")
            return {"PostgreSQL killed behind the server", [this] { m_postgres.kill(); },
                    [this] { m_postgres.restart(); }};
        return {"the desktops' connection cut", [this] { m_proxy.cut(); }, [this] { m_proxy.restore(); }};
    }

    testsupport::PrivatePgServer m_postgres;
    testsupport::TorvelServerProcess m_network;
    testsupport::TcpProxy m_proxy;
    QTemporaryDir m_folder;
};

TEST_P(ServerFaults, DuringBatchesLoseNothingAcknowledgedLeaveNothingPartialAndListenersResync) {
    const Fault what = fault();
    SCOPED_TRACE(what.name);
    auto folder = [&](const char* name) { return m_folder.filePath(QString::fromLatin1(name)); };
    const std::string writerCache = folder("writer.db").toStdString();

    // Two desktops commit straight through the server's client, one through its offline cache; two only
    // listen, one straight and one through its cache.
    const Desk writerDesk(viaProxy(), folder("writer"));
    auto cachedWriter = openStore(writerDesk.cached(writerCache));
    ASSERT_TRUE(cachedWriter);
    ASSERT_TRUE(cachedWriter->set("counters/c", {{"n", 0}}).ok());
    ASSERT_TRUE(eventually([&] { return pendingIn(writerCache) == 0; }));
    std::map<std::string, testsupport::ListenerReplay> replays;
    std::vector<std::unique_ptr<DocumentStore>> listeners;
    std::vector<ListenerRegistration> registrations;
    const Desk straightDesk(viaProxy(), folder("straight"));
    const Desk cachedDesk(viaProxy(), folder("listener"));
    for (const auto& [name, factory] :
         {std::pair{std::string("straight"), straightDesk.straight()},
          std::pair{std::string("cached"), cachedDesk.cached(folder("listener.db").toStdString())}}) {
        listeners.push_back(openStore(factory));
        ASSERT_TRUE(listeners.back());
        auto& replay = replays[name];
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
    std::vector<std::unique_ptr<ServerDocumentBackend>> directWriters;
    std::vector<Desk> directDesks;
    for (int w = 0; w < 2; ++w) {
        directDesks.emplace_back(viaProxy(), folder(w == 0 ? "direct0" : "direct1"));
        auto backend = directDesks.back().server()();
        ASSERT_TRUE(backend.ok()) << backend.error().message;
        directWriters.push_back(std::move(backend).value());
    }
    std::vector<std::thread> writers;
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
                std::this_thread::sleep_for(done.ok() ? 5ms : 50ms);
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

    // Each round waits until every writer has had a few batches acknowledged since the fault last ended,
    // however slow the machine, and only then brings it about again.
    const auto everyWriterWentOn = [&](int rounds) {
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
                << "writer " << w << " stalled after " << rounds << " rounds"
                << (w < lastRefusal.size() ? "; its last commit was refused: " + lastRefusal[w] : std::string());
        return wentOn;
    };
    for (int rounds = 0; everyWriterWentOn(rounds) && rounds < 3; ++rounds) {
        what.begin();
        std::this_thread::sleep_for(300ms);
        what.end();
    }
    stop = true;
    for (auto& writer : writers)
        writer.join();

    ASSERT_TRUE(eventually([&] { return pendingIn(writerCache) == 0; }, 60s)) << "the cached desktop's queue stays";
    const auto stored = column("SELECT id FROM docs WHERE parent = 'entries'");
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
    EXPECT_EQ(column("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"),
              std::vector<std::string>{std::to_string(cachedAcknowledged.load())})
        << "the cached desktop's batches landed other than once each";

    std::set<std::string> expected;
    for (const auto& id : stored)
        expected.insert("entries/" + id);
    for (auto& [name, replay] : replays) {
        EXPECT_TRUE(eventually([&] { return replay.paths() == expected; }, 60s))
            << name << " listener did not catch up: it holds " << replay.paths().size() << " of "
            << expected.size();
        EXPECT_EQ(replay.faults(), std::vector<std::string>{}) << name << " listener";
    }
    registrations.clear();
    for (auto& listener : listeners)
        listener->close();
    cachedWriter->close();
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaults, ::testing::Values("server", "postgres", "cut"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace platform::cloud
