// Accounts whose roles were named after their e-mail address, as accounts were made before the server named
// them at random (the super administrator `server init` made, an account made straight on the database):
// once one of the schema's renamings runs (026 for the accounts of its time, 040 for the administrators made
// since), their roles no longer tell the address, and they sign in, keep their sessions and read as before.
#include <gtest/gtest.h>

#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/support/document_fields.h"

namespace {

using namespace platform::cloud;
using testsupport::fields;
namespace proto = ::torvel::rpc;

class OldRoleNames : public ::testing::TestWithParam<int> {};

TEST_P(OldRoleNames, AreRenamedAtRandomAndTheirAccountsSignInAndReadAsBefore) {
    const int renaming = GetParam();
    servertest::InProcessServer server;
    const std::string coach = "coach@gymz.example";
    server.project().seed(QString::fromStdString(coach), servertest::InProcessServer::kPassword, "coach",
                          "gymZ");
    const std::vector<std::string> emails = {servertest::InProcessServer::kAdmin, coach};

    auto admin = PgConnection::connect(server.project().superuser());
    const auto roleOf = [&](const std::string& email) {
        return std::string(
            admin->exec("SELECT role_name FROM app_users WHERE email_key = $1", {email}).text(0, 0));
    };
    // The administrator's role as `server init` named it before: after his address.
    const std::string made = roleOf(servertest::InProcessServer::kAdmin);
    const std::string named = accounttest::roleNamedAfter(
        server.project().database(), QString::fromLatin1(servertest::InProcessServer::kAdmin));
    admin->exec("ALTER ROLE " + admin->quoteIdentifier(made) + " RENAME TO " + admin->quoteIdentifier(named));
    admin->exec("UPDATE app_users SET role_name = $1 WHERE role_name = $2", {named, made});
    servertest::ServerClient client(server.address());
    std::map<std::string, std::string> before;
    for (const auto& email : emails) {
        ASSERT_EQ(roleOf(email),
                  accounttest::roleNamedAfter(server.project().database(), QString::fromStdString(email)))
            << email << " was not made the old way";
        before[email] = client.tokenOf(email, servertest::InProcessServer::kPassword);
        ASSERT_FALSE(before[email].empty()) << email;
    }
    const std::string superSession = before.at(servertest::InProcessServer::kAdmin);
    RemoteDocumentBackend documents(server.channel(), [&] { return superSession; });
    ASSERT_TRUE(documents.commit({Write::set("ads/ad1", fields({{"title", "Spring"}}))}, Timestamp{}).ok());
    const std::string oldRole = roleOf(servertest::InProcessServer::kAdmin);
    admin->exec("DELETE FROM schema_migrations WHERE number = $1", {std::to_string(renaming)});
    ASSERT_EQ(migrateSchema(*admin), std::vector<int>{renaming});

    // The servers are stopped while the schema changes: what this one cached of the sessions from before is
    // left alone, and they are counted where they are kept.
    std::map<std::string, std::string> after;
    for (const auto& email : emails) {
        SCOPED_TRACE(email);
        const std::string role = roleOf(email);
        EXPECT_NE(role,
                  accounttest::roleNamedAfter(server.project().database(), QString::fromStdString(email)));
        EXPECT_EQ(admin->exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {role}).rows(), 1);
        EXPECT_EQ(
            std::string(
                admin->exec("SELECT count(*) FROM server_sessions WHERE user_role = $1", {role}).text(0, 0)),
            "1")
            << "the session from before stays the account's";
        after[email] = client.tokenOf(email, servertest::InProcessServer::kPassword);
        ASSERT_FALSE(after[email].empty()) << "signs in";
        proto::Account account;
        EXPECT_TRUE(client.currentAccount(after[email], &account).ok());
        EXPECT_EQ(account.email(), email);
    }
    EXPECT_EQ(admin->exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {oldRole}).rows(), 0)
        << "the old name is gone";
    const std::string superAfter = after.at(servertest::InProcessServer::kAdmin);
    RemoteDocumentBackend reader(server.channel(), [&] { return superAfter; });
    auto read = reader.getDocument("ads/ad1");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(read->exists);
}

INSTANTIATE_TEST_SUITE_P(Renamings, OldRoleNames, ::testing::Values(26, 40));

}  // namespace
