// A gym network of two servers on one database, the desktops given both: the server the desktops use is
// killed outright while they commit batches and listen, and stays down while they go on; the next round
// starts it again and kills the other. Desktops move to the server still up with the session they signed in
// with, the program's offline cache sends its queue there, listeners keep hearing the other desktops'
// changes, and afterwards every acknowledged batch is there, once and whole.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/batch_drill.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/server_desk.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;

const std::string kAdmin = "super@failover.example";
const std::string kPassword = "failover-pass-1";

struct Desk : testsupport::ServerDesk {
    Desk(const std::vector<ServerAddress>& servers, const QString& folder)
        : testsupport::ServerDesk(servers, folder, kAdmin, kPassword) {}
};

class ServerFailover : public ::testing::Test {
  protected:
    // Both servers, in the order the desktops are given them.
    std::vector<ServerAddress> servers() const { return {m_first.address(), m_second.address()}; }
    std::string targetOf(const testsupport::TorvelServerProcess& server) const {
        return "127.0.0.1:" + std::to_string(server.port());
    }

    std::vector<std::string> column(const std::string& sql) {
        auto connection = PgConnection::connect(m_project.superuser());
        auto result = connection->exec(sql);
        std::vector<std::string> values;
        for (int row = 0; row < result.rows(); ++row)
            values.emplace_back(result.text(row, 0));
        return values;
    }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_first{m_project, kAdmin, kPassword};
    testsupport::TorvelServerProcess m_second{m_project, kAdmin, kPassword};
    QTemporaryDir m_folder;
};

TEST_F(ServerFailover, DesktopsMoveToTheServerStillUpLosingAndDoublingNothing) {
    auto folder = [&](const QString& name) { return m_folder.filePath(name); };

    testsupport::BatchDrill drill;
    drill.cachedWriterCache = folder("writer.db").toStdString();
    const Desk writerDesk(servers(), folder("writer"));
    ASSERT_FALSE(writerDesk.token.empty());
    drill.cachedWriter = testsupport::openDrillStore(writerDesk.cached(drill.cachedWriterCache));
    const Desk straightDesk(servers(), folder("straight"));
    drill.listeners.emplace_back("straight", testsupport::openDrillStore(straightDesk.straight()));
    const Desk cachedDesk(servers(), folder("listener"));
    drill.listeners.emplace_back(
        "cached", testsupport::openDrillStore(cachedDesk.cached(folder("listener.db").toStdString())));
    std::vector<Desk> directDesks;
    for (int w = 0; w < 2; ++w) {
        directDesks.emplace_back(servers(), folder(QStringLiteral("direct%1").arg(w)));
        auto backend = directDesks.back().server()();
        ASSERT_TRUE(backend.ok()) << backend.error().message;
        drill.directWriters.push_back(std::move(backend).value());
    }
    drill.pendingIn = testsupport::pendingIn;
    drill.column = [this](const std::string& sql) { return column(sql); };

    // Each round kills the server the cached writer uses, after starting again the one killed before.
    testsupport::TorvelServerProcess* down = nullptr;
    std::vector<std::string> killed;
    drill.fault = [&] {
        if (down) {
            // The writer left it (its next call there would have failed), and it comes back.
            EXPECT_TRUE(
                testsupport::eventually([&] { return writerDesk.channel->current() != targetOf(*down); }));
            down->start();
        }
        const std::string inUse = writerDesk.channel->current();
        down = inUse == targetOf(m_first) ? &m_first : &m_second;
        ASSERT_EQ(inUse, targetOf(*down));
        killed.push_back(inUse);
        down->kill();
    };
    drill.rounds = 4;
    testsupport::runBatchDrill(std::move(drill));

    // The desktops took turns on both servers, never waiting for the killed one to return.
    EXPECT_EQ(killed, (std::vector<std::string>{targetOf(m_first), targetOf(m_second), targetOf(m_first),
                                                targetOf(m_second)}));
    EXPECT_EQ(writerDesk.channel->current(), targetOf(m_first));
}

}  // namespace
}  // namespace platform::cloud
