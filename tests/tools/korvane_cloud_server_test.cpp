// Drives `korvane-cloud server init|migrate` against the test server, as an operator would.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/support/pg_test_server.h"
#include "tools/server_process/torvel_server_process.h"

namespace {

using namespace platform::cloud;

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

std::string conninfo(const PgParameters& parameters) {
    std::string text;
    for (const auto& [key, value] : parameters)
        text += key + "='" + value + "' ";
    return text;
}

class KorvaneCloudServerTest : public ::testing::Test {
  protected:
    // Stops the served process first, then drops the test database and every role whose name
    // starts with the database name and an underscore. Any failure during clean-up is caught and
    // dropped, so the destructor never throws.
    ~KorvaneCloudServerTest() override {
        m_server.reset();
        try {
            // A separate superuser connection is needed because a database cannot be dropped while
            // connected to it.
            auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
            // WITH (FORCE) ends any sessions still open on the database, so the drop does not wait
            // on them.
            maintenance->exec("DROP DATABASE IF EXISTS " + maintenance->quoteIdentifier(m_database) +
                              " WITH (FORCE)");
            auto roles = maintenance->exec("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)",
                                           {m_database + "_"});
            for (int row = 0; row < roles.rows(); ++row)
                maintenance->exec("DROP ROLE " +
                                  maintenance->quoteIdentifier(std::string(roles.text(row, 0))));
        } catch (const std::exception&) {
        }
    }

    // Points XDG_CONFIG_HOME and XDG_DATA_HOME into the temporary home, so settings and data
    // written by the tool stay inside this test. The input goes to standard input, which is then
    // closed so `--password-stdin` sees its end. On a 60-second timeout the expectation fails, but
    // the exit code and output are still returned.
    ToolRun run(const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        process.setProcessEnvironment(env);
        process.start(KORVANE_CLOUD_PATH, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Builds the arguments of `server init` for this test's database and the given administrator
    // address; the password comes later through standard input.
    QStringList init(const QString& email) {
        return {"server",        "init",       "--superuser",
                superuser(),     "--database", QString::fromStdString(m_database),
                "--admin-email", email,        "--password-stdin"};
    }
    // The superuser's connection parameters as one conninfo string, which the tool takes after
    // `--superuser`.
    QString superuser() const { return QString::fromStdString(conninfo(testsupport::pgServerSuperuser())); }

    // Serves the database set up by `server init` for the administrator `adminEmail` / `adminPassword` (the
    // server's own set-up runs `server init` again, which changes nothing of a database set up already).
    void serve(const std::string& adminEmail, const std::string& adminPassword) {
        // Starts a server process against the test database; the destructor's reset stops it.
        m_server = std::make_unique<torvel::serverprocess::TorvelServerProcess>(
            testsupport::pgServerSuperuser(), m_database, adminEmail, adminPassword);
    }

    // Signs `email` in with `password` through the server, as a desktop does, and stores an advertisement as
    // the administrator's screens do: "works", or the code of what refused.
    std::string codeOfSignIn(const QString& email, const std::string& password) {
        // Each call signs in from a new directory, `desk1`, `desk2` and so on, so no session
        // stored by an earlier call is reused.
        RemoteAccounts accounts(std::make_shared<ServerChannel>(m_server->address()),
                                m_home.filePath("desk" + QString::number(++m_desks)));
        try {
            accounts.signIn(email, QString::fromStdString(password));
        } catch (const BackendError& error) {
            return error.code();
        }
        // With no session token, the write is sent with an empty token.
        const std::string token = accounts.sessionToken().value_or(std::string());
        RemoteDocumentBackend documents(ServerChannel(m_server->address()).channel(),
                                        [token] { return token; });
        // The document path carries the same counter as the directory; the second call writes
        // `ads/ad2`.
        auto stored = documents.commit(
            {Write::set("ads/ad" + std::to_string(m_desks), {{"title", "Spring"}})}, Timestamp{});
        return stored.ok() ? "works" : stored.error().code;
    }

    // Reads the database role stored for an account's normalised address key. It returns an empty
    // string when no account has that key.
    std::string roleOf(const std::string& emailKey) {
        auto project =
            PgConnection::connect(withPgParameter(testsupport::pgServerSuperuser(), "dbname", m_database));
        auto found = project->exec("SELECT role_name FROM public.app_users WHERE email_key = $1", {emailKey});
        return found.rows() > 0 ? std::string(found.text(0, 0)) : std::string();
    }

    QTemporaryDir m_home;
    // The process id keeps test runs that happen at the same time on separate databases and role
    // prefixes.
    std::string m_database = "tool" + std::to_string(::getpid());
    std::unique_ptr<torvel::serverprocess::TorvelServerProcess> m_server;
    // Counts sign-ins, so each one gets its own directory and document.
    int m_desks = 0;
};

TEST_F(KorvaneCloudServerTest, InitMakesTheDatabaseAndTheSuperAdministratorOnce) {
    // The address is given in mixed case; later lookups use the lower-case key, which shows the
    // tool normalises it.
    ToolRun first = run(init("Admin@Gyms.example"), "admin-pass-1\n");
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("database " + QString::fromStdString(m_database) + " created"))
        << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("super administrator Admin@Gyms.example created"))
        << first.out.toStdString();
    // The password read from standard input must never be echoed.
    EXPECT_FALSE(first.out.contains("admin-pass-1"));
    // His role tells nothing of his address, as no account's role does.
    const std::string role = roleOf("admin@gyms.example");
    ASSERT_FALSE(role.empty());
    // The first 40 hex characters of the SHA-256 of the lower-case address. The role name must not
    // contain them, nor contain "admin" after the database-name prefix.
    const QByteArray addressDigest =
        QCryptographicHash::hash("admin@gyms.example", QCryptographicHash::Sha256).toHex().left(40);
    EXPECT_EQ(role.find(addressDigest.toStdString()), std::string::npos) << role;
    EXPECT_EQ(role.find("admin", m_database.size()), std::string::npos) << role;
    serve("admin@gyms.example", "admin-pass-1");
    EXPECT_EQ(codeOfSignIn("admin@gyms.example", "admin-pass-1"), "works");

    // A second init for the same address, in other case and with another password, reports that
    // nothing changed. It keeps the first password and role.
    ToolRun again = run(init("admin@gyms.example"), "another-pass\n");
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("nothing changed")) << again.out.toStdString();
    EXPECT_EQ(codeOfSignIn("admin@gyms.example", "admin-pass-1"), "works") << "the password stays";
    EXPECT_EQ(roleOf("admin@gyms.example"), role);

    // Another administrator address is refused with exit code 1. The error names the existing one
    // exactly as it was first written.
    ToolRun other = run(init("someone@gyms.example"), "other-pass-1\n");
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.err.contains("Admin@Gyms.example")) << other.err.toStdString();
    // The refused address gets no account, so signing in with it is refused as a wrong credential.
    EXPECT_EQ(codeOfSignIn("someone@gyms.example", "other-pass-1"), "invalid-credential");

    // A database set up by init is already at the newest schema version, so migrate only reports
    // that.
    ToolRun migrated = run(
        {"server", "migrate", "--superuser", superuser(), "--database", QString::fromStdString(m_database)});
    ASSERT_EQ(migrated.exitCode, 0) << migrated.err.toStdString();
    EXPECT_TRUE(migrated.out.contains(QStringLiteral("is current (version %1)").arg(newestSchemaVersion())))
        << migrated.out.toStdString();
}

TEST_F(KorvaneCloudServerTest, MigrateAppliesWhatIsMissingAndRefusesAMissingDatabase) {
    // The database does not exist yet, so migrate refuses and tells the operator to run `server
    // init`.
    ToolRun missing = run(
        {"server", "migrate", "--superuser", superuser(), "--database", QString::fromStdString(m_database)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("server init")) << missing.err.toStdString();

    auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
    // Creates an empty database, so migrate has every schema version to apply.
    createDatabaseIfMissing(*maintenance, m_database);
    // Without --database, the installation's setting names it.
    ASSERT_EQ(run({"settings", "set", "backend.database", QString::fromStdString(m_database)}).exitCode, 0);
    ToolRun migrated = run({"server", "migrate", "--superuser", superuser()});
    ASSERT_EQ(migrated.exitCode, 0) << migrated.err.toStdString();
    EXPECT_TRUE(migrated.out.contains(QStringLiteral("updated to version %1").arg(newestSchemaVersion())))
        << migrated.out.toStdString();
}

TEST_F(KorvaneCloudServerTest, RefusesWhatCannotWork) {
    // Each case gives the arguments and standard input, and the expected exit code and text in the
    // error output. Exit code 2 marks a usage error; 1 marks a refusal after the arguments were
    // parsed.
    struct Case {
        const char* what;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        const char* says;
    } cases[] = {
        {"no superuser", {"server", "init", "--admin-email", "a@b.example"}, "pass-123\n", 2, "usage"},
        {"no admin e-mail", {"server", "init", "--superuser", superuser()}, "pass-123\n", 2, "usage"},
        {"an unknown option",
         {"server", "migrate", "--superuser", superuser(), "--force", "yes"},
         {},
         2,
         "usage"},
        {"a database name no role can carry",
         {"server", "migrate", "--superuser", superuser(), "--database", "Gyms-DB"},
         {},
         1,
         "invalid-argument"},
        {"a wrong superuser password",
         {"server", "init", "--superuser", superuser() + " password=wrong", "--database",
          QString::fromStdString(m_database), "--admin-email", "a@b.example", "--password-stdin"},
         "pass-123\n",
         1,
         "unauthenticated"},
        {"a weak password",
         {"server", "init", "--superuser", superuser(), "--database", QString::fromStdString(m_database),
          "--admin-email", "a@b.example", "--password-stdin"},
         "12345\n",
         1,
         "weak-password"},
        {"a server role's password file that cannot be read",
         {"server", "migrate", "--superuser", superuser(), "--database", QString::fromStdString(m_database),
          "--server-password-file", "/nonexistent/password"},
         {},
         1,
         "no password for the server's role"},
        {"a server without a certificate",
         {"serve", "--database", "host=127.0.0.1 dbname=torvel", "--key", "server.key"},
         {},
         2,
         "usage"},
        {"a password on the server's command line",
         {"serve", "--database", "host=127.0.0.1 dbname=torvel password=secret", "--certificate",
          "server.crt", "--key", "server.key"},
         {},
         1,
         "holds a password"},
        {"a server with no password for its role",
         {"serve", "--database", "host=127.0.0.1 dbname=torvel", "--certificate", "server.crt", "--key",
          "server.key"},
         {},
         1,
         "no password for the server's role"},
    };
    // Runs the cases in turn against the same temporary home. `what` labels any failure.
    for (const auto& c : cases) {
        ToolRun result = run(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE(result.err.contains(c.says)) << c.what << ": " << result.err.toStdString();
    }
}

}  // namespace
