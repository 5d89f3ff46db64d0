// A backup of a project as the README tells an operator to take it (the server's roles with pg_dumpall
// --roles-only, the project's database with pg_dump), restored on a new server: the documents are there,
// a user signs in with his password, and the change feed goes on after the last change restored.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/support/direct_database/postgres_backend.h"
#include "tests/support/direct_database/shared_accounts.h"
#include "tests/support/private_pg_server.h"
#include "tests/support/super_account.h"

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

PgParameters withoutCredentials(const PgParameters& parameters) {
    PgParameters kept;
    for (const auto& [key, value] : parameters) {
        if (key != "user" && key != "password")
            kept.emplace_back(key, value);
    }
    return kept;
}

TEST(ServerBackup, RestoredOnANewServerKeepsDocumentsLoginsAndTheChangeFeed) {
    const std::string database = "gyms";
    const QString email = QStringLiteral("admin@gyms.example");
    const std::string password = "restored-password-1";
    QTemporaryDir folder;

    testsupport::PrivatePgServer old("backup_source");
    const auto oldProject = withPgParameter(old.superuser(), "dbname", database);
    std::int64_t lastChange = 0;
    {
        auto maintenance = PgConnection::connect(old.superuser());
        createDatabaseIfMissing(*maintenance, database);
        auto project = PgConnection::connect(oldProject);
        migrateSchema(*project);
        testsupport::makeSuperAdministrator(*project, database, email.toStdString(), password);
        auto store = PostgresBackend::open(oldProject);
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

    // The user signs in on the new server as he did on the old one, and reads the documents.
    const auto freshProject = withPgParameter(fresh.superuser(), "dbname", database);
    SharedAccounts accounts(withoutCredentials(freshProject), folder.filePath(QStringLiteral("desk")));
    QString uid;
    try {
        uid = accounts.signIn(email, QString::fromStdString(password));
    } catch (const std::exception& error) {
        FAIL() << "signing in on the restored server: " << error.what();
    }
    EXPECT_FALSE(uid.isEmpty());
    auto session = accounts.session();
    ASSERT_TRUE(session);
    auto store = PostgresBackend::open(session->parameters, {.role = session->setRole});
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
    accounts.signOut();
}

}  // namespace
}  // namespace platform::cloud
