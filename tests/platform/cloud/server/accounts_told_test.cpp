// A server remembers a session's account and standing between calls. Whoever ends the session or changes
// where the account stands (another server, the operator, the owner or coach through any server), this
// server forgets what it remembered as soon as the database tells it: here it would otherwise remember it
// for ten minutes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

using testsupport::fields;

class AccountsToldTest : public ::testing::Test {
  protected:
    AccountsToldTest()
        : m_server({}, {}, [](server::TorvelServerOptions& options) {
              options.sessionCacheFor = std::chrono::minutes(10);
          }) {}

    void SetUp() override {
        for (const auto& [name, kind] : {std::pair{"super", "super"}, std::pair{"owner", "owner"},
                                         std::pair{"coach", "coach"}, std::pair{"player", "player"}})
            m_tokens[name] =
                m_server.signedIn(emailOf(name), kind, kind == std::string("super") ? "" : "gymA");
        ASSERT_EQ(commit("owner",
                         {Write::set("users/" + uid("coach"),
                                     fields({{"role", "coach"}, {"tenantId", "gymA"}, {"isActive", true}}))}),
                  "ok");
        ASSERT_EQ(
            commit("coach", {Write::set("players/pA", fields({{"email", emailOf("player").toStdString()},
                                                              {"tenantId", "gymA"},
                                                              {"coachId", uid("coach")},
                                                              {"isActive", true}}))}),
            "ok");
    }

    static QString emailOf(const std::string& name) {
        return name == "super" ? QString::fromLatin1(servertest::InProcessServer::kAdmin)
                               : QString::fromStdString(name) + QStringLiteral("@gyma.example");
    }
    std::string uid(const std::string& name) { return m_server.uidOf(emailOf(name)); }

    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        const std::string token = m_tokens.at(who);
        RemoteDocumentBackend documents(m_server.channel(), [token] { return token; });
        auto result = documents.commit(writes, Timestamp{});
        return result.ok() ? "ok" : result.error().code;
    }
    // A call of each signed-in person, as his desktop makes them: the coach and the player write the
    // player's figures.
    std::string works(const std::string& who) {
        return commit(who, {Write::update("players/pA", fields({{"weight", ++m_weight}}))});
    }
    void onDatabase(const std::string& sql, const std::vector<PgParam>& params = {}) {
        PgConnection::connect(m_server.project().superuser())->exec(sql, params);
    }
    std::string roleOf(const std::string& name) {
        auto row = PgConnection::connect(m_server.project().superuser())
                       ->exec("SELECT role_name FROM app_users WHERE uid = $1", {uid(name)});
        return std::string(row.text(0, 0));
    }

    servertest::InProcessServer m_server;
    std::map<std::string, std::string> m_tokens;
    int m_weight = 60;
};

TEST_F(AccountsToldTest, WhatEndsASessionOrChangesAStandingIsForgottenAtOnce) {
    struct Case {
        const char* what;
        const char* who;  // whose calls it stops
        std::function<void()> change;
        const char* refused;
        std::function<void()> undo;  // on the database, as the operator would
    };
    const Case cases[] = {
        {"the coach frozen by his owner", "coach",
         [&] {
             ASSERT_EQ(
                 commit("owner", {Write::update("users/" + uid("coach"), fields({{"isActive", false}}))}),
                 "ok");
         },
         "inactive",
         [&] {
             onDatabase("UPDATE docs SET data = data || '{\"isActive\": true}' WHERE path = 'users/' || $1",
                        {uid("coach")});
         }},
        {"the player frozen by his coach", "player",
         [&] {
             ASSERT_EQ(commit("coach", {Write::update("players/pA", fields({{"isActive", false}}))}), "ok");
         },
         "inactive",
         [&] {
             onDatabase("UPDATE docs SET data = data || '{\"isActive\": true}' WHERE path = 'players/pA'");
         }},
        {"the gym suspended by the administrator", "owner",
         [&] {
             ASSERT_EQ(commit("super", {Write::update("tenants/gymA", fields({{"isActive", false}}))}), "ok");
         },
         "suspended",
         [&] {
             onDatabase("UPDATE docs SET data = data || '{\"isActive\": true}' WHERE path = 'tenants/gymA'");
         }},
        {"the owner's account disabled by the operator",
         "owner",
         [&] { onDatabase("UPDATE app_users SET disabled = true WHERE role_name = $1", {roleOf("owner")}); },
         "user-disabled",
         {}},
        {"the coach's session ended by another server",
         "coach",
         [&] {
             onDatabase("UPDATE server_sessions SET revoked_at = now() WHERE user_role = $1",
                        {roleOf("coach")});
         },
         "unauthenticated",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = [&] {
            return std::string(c.who) == "owner"
                       ? commit("owner", {Write::update("tenants/gymA", fields({{"brandName", "Iron"}}))})
                       : works(c.who);
        };
        // Remembered by this server first (once the case before it was undone).
        ASSERT_TRUE(testsupport::eventually([&] { return answer() == "ok"; }));
        c.change();
        EXPECT_TRUE(testsupport::eventually([&] { return answer() == c.refused; }))
            << "still remembered as it was";
        if (c.undo)
            c.undo();
    }
}

}  // namespace
}  // namespace platform::cloud
