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

    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        EXPECT_TRUE(eventually([&] {
            try {
                auto connection =
                    PgConnection::connect(withPgParameter(m_postgres.superuser(), "dbname", "faults"));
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

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaults, ::testing::Values("server", "postgres", "cut"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace platform::cloud
