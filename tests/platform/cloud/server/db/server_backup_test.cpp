// A backup of a project as the README tells an operator to take it (the server's roles with pg_dumpall
// --roles-only, the project's database with pg_dump), restored on a new PostgreSQL server, and the network's
// server set up on it again as the operator does: the documents are there, a user signs in through it with
// his password, and the change feed goes on after the last change restored.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "platform/cloud/remote/remote_document_backend.h"
#include "tests/support/private_pg_server.h"
#include "tests/support/server_desk.h"
#include "tools/server_process/torvel_server_process.h"

namespace platform::cloud {
namespace {

constexpr char kBin[] = "/usr/lib/postgresql/15/bin/";

// libpq's connection string of `parameters` (values quoted).
std::string conninfo(const PgParameters& parameters) {
    std::string text;
    for (const auto& [key, value] : parameters) {
        std::string quoted;
        for (char c : value) {
            if (c == '\'' || c == '\\')
                quoted.push_back('\\');
            quoted.push_back(c);
        }
        text += key + "='" + quoted + "' ";
    }
    return text;
}

// Runs a client program of the server's; its standard output, or a failure with its errors.
QByteArray runTool(const std::string& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(QString::fromStdString(kBin + program), arguments);
    const bool finished = tool.waitForFinished(120000);
    const QByteArray errors = tool.readAllStandardError();
    EXPECT_TRUE(finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        << program << ": " << errors.toStdString();
    return tool.readAllStandardOutput();
}

TEST(ServerBackup, RestoredOnANewServerKeepsDocumentsLoginsAndTheChangeFeed) {
    const std::string database = "gyms";
    const std::string email = "admin@gyms.example";
    const std::string password = "restored-password-1";
    QTemporaryDir folder;

    testsupport::PrivatePgServer old("backup_source");
    const auto oldProject = withPgParameter(old.superuser(), "dbname", database);
    std::int64_t lastChange = 0;
    {
        torvel::serverprocess::TorvelServerProcess network(old.superuser(), database, email, password);
        testsupport::ServerDesk desk(network.address(), folder.filePath(QStringLiteral("old")), email,
                                     password);
        auto store = desk.server()();
        ASSERT_TRUE(store.ok()) << store.error().message;
        ASSERT_TRUE(
            (*store)
                ->commit({Write::set("tenants/g1", {{"brandName", "Iron House"}, {"maxWorkouts", 120}}),
                          Write::set("players/p1", {{"name", "علي"}, {"tenantId", "g1"}})},
                         {})
                .ok());
        ASSERT_TRUE((*store)->commit({Write::remove("players/p1")}, {}).ok());
        lastChange = *(*store)->latestChange();
    }

    // The backup: roles, then the database (with its own creation, collation and rights).
    const QString roles = folder.filePath(QStringLiteral("roles.sql"));
    const QString dump = folder.filePath(QStringLiteral("gyms.dump"));
    QFile rolesFile(roles);
    ASSERT_TRUE(rolesFile.open(QIODevice::WriteOnly));
    rolesFile.write(runTool("pg_dumpall", {QStringLiteral("--roles-only"), QStringLiteral("-d"),
                                           QString::fromStdString(conninfo(old.superuser()))}));
    rolesFile.close();
    runTool("pg_dump", {QStringLiteral("-Fc"), QStringLiteral("-f"), dump,
                        QString::fromStdString(conninfo(oldProject))});

    // A new server with a superuser of its own, whose role the restore leaves alone; the old one is gone.
    testsupport::PrivatePgServer fresh("backup_target");
    std::string freshSuperuser;
    for (const auto& [key, value] : fresh.superuser())
        freshSuperuser = key == "user" ? value : freshSuperuser;
    ASSERT_TRUE(rolesFile.open(QIODevice::ReadOnly));
    QByteArray script;
    for (const QByteArray& line : rolesFile.readAll().split('\n')) {
        if (!line.startsWith(QByteArray::fromStdString("CREATE ROLE " + freshSuperuser + ";")) &&
            !line.startsWith(QByteArray::fromStdString("ALTER ROLE " + freshSuperuser + " ")))
            script += line + '\n';
    }
    rolesFile.close();
    QFile filtered(folder.filePath(QStringLiteral("project-roles.sql")));
    ASSERT_TRUE(filtered.open(QIODevice::WriteOnly));
    filtered.write(script);
    filtered.close();
    runTool("psql", {QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q"),
                     QStringLiteral("-f"), filtered.fileName(), QStringLiteral("-d"),
                     QString::fromStdString(conninfo(fresh.superuser()))});
    runTool("pg_restore", {QStringLiteral("--create"), QStringLiteral("--exit-on-error"),
                           QStringLiteral("-d"), QString::fromStdString(conninfo(fresh.superuser())), dump});

    // The network's server set up again on the restored database (its administrator is there already), and
    // the user signs in through it as he did before, and reads the documents.
    torvel::serverprocess::TorvelServerProcess network(fresh.superuser(), database, email, password);
    std::string session;
    try {
        session = testsupport::ServerDesk(network.address(), folder.filePath(QStringLiteral("fresh")), email,
                                          password)
                      .token;
    } catch (const std::exception& error) {
        FAIL() << "signing in on the restored server: " << error.what();
    }
    ASSERT_FALSE(session.empty());
    auto store = RemoteDocumentBackend::factory(std::make_shared<ServerChannel>(network.address()),
                                                [session] { return session; })();
    ASSERT_TRUE(store.ok()) << store.error().message;
    auto gym = (*store)->getDocument("tenants/g1");
    ASSERT_TRUE(gym.ok()) << gym.error().message;
    EXPECT_EQ(gym->data, (EncodableMap{{"brandName", "Iron House"}, {"maxWorkouts", 120}}));
    auto player = (*store)->getDocument("players/p1");
    ASSERT_TRUE(player.ok());
    EXPECT_FALSE(player->exists);
    // Desktops that resync by change number find every change after their last one, and no new change
    // takes a number they have seen.
    auto since = (*store)->changesSince(lastChange - 2);
    ASSERT_TRUE(since.ok()) << since.error().message;
    EXPECT_EQ(since->paths, (std::vector<std::string>{"tenants/g1", "players/p1"}));
    ASSERT_TRUE((*store)->commit({Write::update("tenants/g1", {{"maxWorkouts", 150}})}, {}).ok());
    auto after = (*store)->changesSince(lastChange);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->paths, std::vector<std::string>{"tenants/g1"});
    EXPECT_GT(after->lastSequence, lastChange);
}

}  // namespace
}  // namespace platform::cloud
