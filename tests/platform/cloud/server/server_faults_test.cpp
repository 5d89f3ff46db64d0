// Faults around the network's server while desktops commit batches through it: the server process killed
// outright and started again, PostgreSQL killed behind it and started again, and the connection between the
// desktops and the server cut and restored, each several times over. Desktops commit straight through the
// server's client and through the program's offline cache in front of it; two more only listen. Afterwards
// every acknowledged batch is there, once and whole, and the listeners caught up without a doubled or lost
// change. Each runs on a PostgreSQL server of its own, never the one the other tests share.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/batch_drill.h"
#include "tests/support/eventually.h"
#include "tests/support/private_pg_server.h"
#include "tests/support/server_desk.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;

const std::string kAdmin = "super@faults.example";
const std::string kPassword = "faults-pass-1";

using testsupport::eventually;

// The first column of `sql`'s rows on the network's database, read as its owner once PostgreSQL answers.
std::vector<std::string> faultsColumn(const testsupport::PrivatePgServer& postgres, const std::string& sql) {
    std::vector<std::string> values;
    EXPECT_TRUE(eventually([&] {
        try {
            auto connection =
                PgConnection::connect(withPgParameter(postgres.superuser(), "dbname", "faults"));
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

// A desktop signed in as the super administrator, as the program signs in.
struct Desk : testsupport::ServerDesk {
    Desk(const ServerAddress& address, const QString& folder)
        : testsupport::ServerDesk(address, folder, kAdmin, kPassword) {}
};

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

    std::vector<std::string> column(const std::string& sql) { return faultsColumn(m_postgres, sql); }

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
    auto folder = [&](const QString& name) { return m_folder.filePath(name); };

    // Two desktops commit straight through the server's client, one through its offline cache; two only
    // listen, one straight and one through its cache.
    testsupport::BatchDrill drill;
    drill.cachedWriterCache = folder("writer.db").toStdString();
    const Desk writerDesk(viaProxy(), folder("writer"));
    drill.cachedWriter = testsupport::openDrillStore(writerDesk.cached(drill.cachedWriterCache));
    const Desk straightDesk(viaProxy(), folder("straight"));
    drill.listeners.emplace_back("straight", testsupport::openDrillStore(straightDesk.straight()));
    const Desk cachedDesk(viaProxy(), folder("listener"));
    drill.listeners.emplace_back(
        "cached", testsupport::openDrillStore(cachedDesk.cached(folder("listener.db").toStdString())));
    std::vector<Desk> directDesks;
    for (int w = 0; w < 2; ++w) {
        directDesks.emplace_back(viaProxy(), folder(QStringLiteral("direct%1").arg(w)));
        auto backend = directDesks.back().server()();
        ASSERT_TRUE(backend.ok()) << backend.error().message;
        drill.directWriters.push_back(std::move(backend).value());
    }
    drill.pendingIn = testsupport::pendingIn;
    drill.column = [this](const std::string& sql) { return column(sql); };
    drill.fault = [&] {
        what.begin();
        std::this_thread::sleep_for(300ms);
        what.end();
    };
    testsupport::runBatchDrill(std::move(drill));
}

// A desktop whose server answers that its database is away keeps its saves queued and pauses, longer each
// time; the pause ends as soon as its live stream hears the server again, however long it had grown.
TEST(ServerDatabaseAway, ADesktopsQueueGoesOutOnceItsServerIsHeardAgain) {
    testsupport::PrivatePgServer postgres("faults-queue-pause");
    testsupport::TorvelServerProcess network(postgres.superuser(), "faults", kAdmin, kPassword);
    QTemporaryDir folder;
    const Desk desk(network.address(), folder.filePath(QStringLiteral("desk")));
    const std::string cache = folder.filePath(QStringLiteral("desk.db")).toStdString();
    // A pause far longer than the test waits: only hearing the server can end it in time.
    auto store = testsupport::openDrillStore(desk.cached(
        cache, {.retryInterval = std::chrono::minutes(10), .longestRetry = std::chrono::minutes(10)}));
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("notes/before", {{"n", 1}}).ok());
    ASSERT_EQ(testsupport::pendingIn(cache), 0);

    postgres.kill();
    ASSERT_TRUE(store->set("notes/meanwhile", {{"n", 2}}).ok()) << "saved here while the database is away";
    ASSERT_EQ(testsupport::pendingIn(cache), 1);
    postgres.restart();

    EXPECT_TRUE(eventually([&] { return testsupport::pendingIn(cache) == 0; }))
        << "the queue waits out its pause";
    store->close();
}

// A listener whose first answer failed (the database away as the screen opened) has no answer to follow
// changes from: it is answered once the server can, and follows the commits after, with nothing else
// happening in the store meanwhile.
TEST(ServerDatabaseAway, AListenerWhoseFirstAnswerFailedIsAnsweredOnceTheServerCan) {
    testsupport::PrivatePgServer postgres("faults-first-answer");
    testsupport::TorvelServerProcess network(postgres.superuser(), "faults", kAdmin, kPassword);
    QTemporaryDir folder;
    const Desk desk(network.address(), folder.filePath(QStringLiteral("desk")));
    auto store = testsupport::openDrillStore(desk.straight());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("notes/before", {{"n", 1}}).ok());

    postgres.kill();
    std::mutex mutex;
    std::vector<std::string> paths;
    int failures = 0;
    auto listening = store->listenQuery(
        Query::collection("notes"),
        [&](const QuerySnapshot& snapshot) {
            std::lock_guard lock(mutex);
            paths.clear();
            for (const auto& document : snapshot.documents)
                paths.push_back(document.path);
        },
        [&](const StoreError&) {
            std::lock_guard lock(mutex);
            ++failures;
        });
    ASSERT_TRUE(listening.ok());
    const auto holds = [&](const std::vector<std::string>& expected) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return paths == expected;
        });
    };
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return failures > 0;
    })) << "the first answer came with the database away";
    postgres.restart();

    EXPECT_TRUE(holds({"notes/before"})) << "the listener was never answered";
    ASSERT_TRUE(store->set("notes/after", {{"n", 2}}).ok());
    EXPECT_TRUE(holds({"notes/after", "notes/before"})) << "the listener does not follow the commits";
    listening->remove();
    store->close();
}

// A text that does not compress, so that every document takes its full size on the database's disk.
std::string incompressible(std::size_t size, std::mt19937& random) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, 'A');
    for (char& c : text)
        c = letters[random() % 64];
    return text;
}

TEST(ServerDiskFull, ACommitFailsWithAClearErrorAndNothingIsLostOrDropped) {
    // No file of the database grows past 40 MiB and 4 KiB: the table of large documents fills that first.
    testsupport::PrivatePgServer postgres("faults-full", {{"TORVEL_PG_FILE_SIZE_KB", "40964"}});
    testsupport::TorvelServerProcess network(postgres.superuser(), "faults", kAdmin, kPassword);
    testsupport::TcpProxy proxy(network.port());
    ServerAddress viaProxy = network.address();
    viaProxy.port = proxy.port();
    const auto column = [&](const std::string& sql) { return faultsColumn(postgres, sql); };
    QTemporaryDir folder;
    // Both desktops are signed in before the disk fills (a sign-in writes too).
    const Desk straight(network.address(), folder.filePath(QStringLiteral("straight")));
    const Desk cachedDesk(viaProxy, folder.filePath(QStringLiteral("cached")));
    auto backend = straight.server()();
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
    EXPECT_EQ(column("SELECT count(*) FROM docs"),
              std::vector<std::string>{std::to_string(acknowledged.size())});

    // A desktop that saved while away: its batch meets the full disk when it is sent, and waits.
    const std::string cache = folder.filePath(QStringLiteral("cache.db")).toStdString();
    auto desk = CachedBackend::open(cache, cachedDesk.server(), {.retryInterval = 0ms});
    ASSERT_TRUE(desk.ok()) << desk.error().message;
    proxy.cut();
    const std::string saved = incompressible(512 * 1024, random);
    ASSERT_TRUE((*desk)->commit({Write::set("files/offline", {{"body", saved}})}, {}).ok());
    ASSERT_EQ((*desk)->pendingBatches(), 1);
    proxy.restore();
    // The desk's channel has connected again (it waits a moment after a cut before it tries).
    ASSERT_TRUE(eventually([&] { return cachedDesk.server()().ok(); }));
    auto sent = (*desk)->synchronize();
    ASSERT_FALSE(sent.ok()) << "the full disk took the batch";
    EXPECT_EQ(sent.error().code, "resource-exhausted") << sent.error().message;
    EXPECT_EQ((*desk)->pendingBatches(), 1) << "the batch was dropped";

    // The operator makes room (here: the database starts again without the limit); the batch lands.
    backend->reset();
    postgres.kill();
    postgres.restart();
    EXPECT_TRUE(eventually([&] { return (*desk)->synchronize().ok(); }));
    EXPECT_EQ((*desk)->pendingBatches(), 0);
    EXPECT_EQ(column("SELECT length(data->>'body') FROM docs WHERE path = 'files/offline'"),
              std::vector<std::string>{std::to_string(saved.size())});
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaults, ::testing::Values("server", "postgres", "cut"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace platform::cloud
