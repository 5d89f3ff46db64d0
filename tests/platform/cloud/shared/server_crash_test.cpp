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
#include "tests/support/batch_drill.h"
#include "tests/support/eventually.h"
#include "tests/support/private_pg_server.h"
#include "tests/support/super_account.h"
#include "tests/support/tcp_proxy.h"

namespace platform::cloud {
namespace {

using testsupport::eventually;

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

    // Two desktops that commit straight to the server, one through its offline cache, and two that only
    // listen: one straight, one through its cache.
    testsupport::BatchDrill drill;
    drill.cachedWriterCache = folder.filePath("writer.db").toStdString();
    const Desktop writerDesk = project.signedIn(folder.filePath("writer"));
    drill.cachedWriter = testsupport::openDrillStore(CachedBackend::factory(
        drill.cachedWriterCache, writerDesk.parameters, writerDesk.options, {.retryInterval = 50ms}));
    drill.listeners.emplace_back(
        "straight", testsupport::openDrillStore(direct(project.signedIn(folder.filePath("straight")))));
    const Desktop listenerDesk = project.signedIn(folder.filePath("listener"));
    drill.listeners.emplace_back("cached",
                                 testsupport::openDrillStore(CachedBackend::factory(
                                     folder.filePath("listener.db").toStdString(), listenerDesk.parameters,
                                     listenerDesk.options, {.retryInterval = 50ms})));
    // Connected before the first kill, however slow the machine: what is tested is how they come back.
    for (int w = 0; w < 2; ++w) {
        const Desktop desk = project.signedIn(folder.filePath(QStringLiteral("writer%1").arg(w)));
        auto backend = PostgresBackend::open(desk.parameters, desk.options);
        ASSERT_TRUE(backend.ok()) << backend.error().message;
        drill.directWriters.push_back(std::move(backend).value());
    }
    drill.pendingIn = pendingIn;
    drill.column = [&](const std::string& sql) { return project.column(sql); };
    drill.fault = [&] {
        server.kill();
        std::this_thread::sleep_for(150ms);
        server.restart();
    };
    drill.rounds = 4;
    testsupport::runBatchDrill(std::move(drill));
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
