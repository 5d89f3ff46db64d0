// What the accounts on the network's server leave on the database server, and the settings that name a
// database server: no clear password reaches its log, whoever makes, changes or deletes an account.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/db/server_settings.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"

namespace {

using namespace platform::cloud;

// The server's log shows every statement of the project's sessions with its parameters: hashes may appear
// there, passwords never.
TEST(AccountsLogTest, NoClearPasswordReachesTheServersLog) {
    // The three passwords share a long distinctive prefix and differ from each other, so finding
    // one in the log can only mean that password was written there, and each stage (sign-in,
    // creation, change) is told apart.
    const std::string adminPassword = "Unmistakable-Pass-40";
    const QString first = QStringLiteral("Unmistakable-Pass-41");
    const QString second = QStringLiteral("Unmistakable-Pass-42");
    testsupport::ScratchProject project;
    {
        // The superuser connection lives only in this block, so it is closed before the server
        // starts; ALTER DATABASE ... SET takes effect for sessions opened afterwards, which covers
        // every session the server process below opens.
        auto admin = PgConnection::connect(project.superuser());
        admin->exec("ALTER DATABASE " + admin->quoteIdentifier(project.database()) +
                    " SET log_statement = 'all'");
    }
    // Set up as the operator does (the administrator's password given to `server init`), then served.
    testsupport::TorvelServerProcess server(project, "super@torvel.example", adminPassword);
    QTemporaryDir folder;
    // The channel points at the served address and the account state goes into a temporary folder,
    // so nothing from an earlier run is reused.
    RemoteAccounts accounts(std::make_shared<ServerChannel>(server.address()), folder.path());
    // Each call below sends one of the clear passwords to the server: the administrator's at
    // sign-in, the first at creation, both the first and second at the change, and the second at
    // deletion.
    accounts.signIn(QStringLiteral("super@torvel.example"), QString::fromStdString(adminPassword));
    accounts.createUser("logged@gym1.example", first, "SecondaryApp");
    // The uid is read back from the SecondaryApp instance, which the creation just above signed
    // into.
    const QString uid = accounts.currentUser("SecondaryApp")->uid;
    accounts.changeOwnPassword("SecondaryApp", uid, first, second);
    accounts.deleteOwnAccount("SecondaryApp", uid, second);

    // The data directory is found through a file named by TORVEL_PG_TEST_DIR; the database
    // server's log is server.log inside it.
    std::ifstream where(std::string(std::getenv("TORVEL_PG_TEST_DIR")) + "/data-path");
    std::string dataPath;
    std::getline(where, dataPath);
    std::ifstream log(dataPath + "/server.log");
    std::stringstream text;
    text << log.rdbuf();
    const std::string written = text.str();
    // These two assertions make the test fail when logging did not happen or dropped parameters;
    // otherwise an empty log would let the three searches below pass without proving anything.
    ASSERT_NE(written.find("public.server_create_account"), std::string::npos) << "statements were logged";
    ASSERT_NE(written.find("logged@gym1.example"), std::string::npos) << "with their parameters";
    // Each clear password must be absent from the whole log text, whatever statement or error line
    // might carry it.
    EXPECT_EQ(written.find(first.toStdString()), std::string::npos);
    EXPECT_EQ(written.find(second.toStdString()), std::string::npos);
    EXPECT_EQ(written.find(adminPassword), std::string::npos);
}

// serverParameters turns installation settings into connection parameters, and it throws PgError
// on values it refuses.
TEST(ServerSettingsTest, SettingsNameTheServerWithVerifiedTlsByDefault) {
    // The helper loads settings from empty paths, applies the given keys on top, and returns a
    // copy that each case can change on its own.
    auto settingsWith = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QString error;
        auto settings = platform::InstallationSettings::load(QString(), QString(), &error);
        for (const auto& [key, value] : values)
            settings->setValue(key, value);
        return *settings;
    };
    // With only the host given, the port, database name and verify-full TLS come from defaults,
    // and no sslrootcert entry is produced.
    const auto parameters = serverParameters(settingsWith({{"backend.host", "db.gyms.example"}}));
    EXPECT_EQ(parameters, (PgParameters{{"host", "db.gyms.example"},
                                        {"port", "5432"},
                                        {"dbname", "torvel"},
                                        {"sslmode", "verify-full"}}));
    // With every key set, each value passes through, and backend.caFile comes out under the
    // parameter name sslrootcert.
    const auto written = serverParameters(settingsWith({{"backend.host", "10.0.0.5"},
                                                        {"backend.port", "6432"},
                                                        {"backend.database", "gyms"},
                                                        {"backend.sslMode", "require"},
                                                        {"backend.caFile", "/etc/torvel/ca.crt"}}));
    EXPECT_EQ(written, (PgParameters{{"host", "10.0.0.5"},
                                     {"port", "6432"},
                                     {"dbname", "gyms"},
                                     {"sslmode", "require"},
                                     {"sslrootcert", "/etc/torvel/ca.crt"}}));

    // Each wrong case starts from the valid host-only settings and changes one key: an empty host,
    // a non-numeric port, a port above the TCP range, an unknown TLS mode, and a database name
    // with capitals and a hyphen.
    struct Case {
        const char* key;
        const char* value;
    } wrong[] = {{"backend.host", ""},
                 {"backend.port", "postgres"},
                 {"backend.port", "70000"},
                 {"backend.sslMode", "strict"},
                 {"backend.database", "Gyms-DB"}};
    for (const auto& w : wrong) {
        auto settings = settingsWith({{"backend.host", "db.gyms.example"}});
        settings.setValue(w.key, w.value);
        // The streamed key and value name the case that failed to throw.
        EXPECT_THROW(serverParameters(settings), PgError) << w.key << " = " << w.value;
    }
}

}  // namespace
