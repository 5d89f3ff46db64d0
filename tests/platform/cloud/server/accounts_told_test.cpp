// A server remembers a session's account and standing between calls. Whoever ends the session or changes
// where the account stands (another server, the operator, the owner or coach through any server), this
// server forgets what it remembered as soon as the database tells it: here it would otherwise remember it
// for ten minutes. A live stream ends with the session it was opened with, as a call of that session is
// then answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/session_store.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/platform/cloud/server/live_stream.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

using servertest::ServerClient;
using servertest::Stream;
using testsupport::eventually;
using testsupport::fields;

class AccountsToldTest : public ::testing::Test {
  protected:
    AccountsToldTest() : AccountsToldTest(server::ConnectionPoolOptions{}) {}
    explicit AccountsToldTest(server::ConnectionPoolOptions pool)
        : m_server(pool, {}, [](server::TorvelServerOptions& options) {
              options.sessionCacheFor = std::chrono::minutes(10);
              options.streamsPerUser = kStreamsPerAccount;
          }) {}

    // Live streams one account may hold: enough to open many at once (all of them on one connection, which
    // carries at most 100 calls at once).
    static constexpr std::size_t kStreamsPerAccount = 24;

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
    // A new session of `name`'s account, as a sign-in on another desktop opens one.
    std::string newSession(const std::string& name,
                           const char* password = servertest::InProcessServer::kPassword) {
        return ServerClient(m_server.address()).tokenOf(emailOf(name).toStdString(), password);
    }
    std::unique_ptr<Stream> listen(const std::string& token) {
        auto stream = std::make_unique<Stream>(m_server.channel(), token);
        EXPECT_TRUE(eventually([&] { return stream->count() > 0 || stream->ended(); }));
        EXPECT_FALSE(stream->ended()) << stream->status().error_message();
        return stream;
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

TEST_F(AccountsToldTest, ALiveStreamEndsWithItsSession) {
    struct Case {
        const char* what;
        const char* who;
        // Ends the session `ended`; `other` is another session of the same account.
        std::function<void(const std::string& ended, const std::string& other)> end;
        const char* code;  // the stream's end, as a call of its session is answered
        bool otherStays;   // whether the other session, and its stream, live on
    };
    const std::string ownerRole = roleOf("owner");  // read while the owner's desktop is signed in
    const Case cases[] = {
        {"signed out", "coach",
         [&](const std::string& ended, const std::string&) {
             ASSERT_TRUE(ServerClient(m_server.address()).signOut(ended).ok());
         },
         "unauthenticated", true},
        {"the password changed on another desktop", "coach",
         [&](const std::string&, const std::string& other) {
             ASSERT_TRUE(ServerClient(m_server.address())
                             .changePassword(other, servertest::InProcessServer::kPassword, "account-pass-9")
                             .ok());
         },
         "unauthenticated", true},
        {"every session ended by the operator", "owner",
         [&](const std::string&, const std::string&) {
             onDatabase("UPDATE server_sessions SET revoked_at = now() WHERE revoked_at IS NULL");
         },
         "unauthenticated", false},
        {"the account disabled by the operator", "owner",
         [&](const std::string&, const std::string&) {
             onDatabase("UPDATE app_users SET disabled = true WHERE role_name = $1", {ownerRole});
         },
         "user-disabled", false},
        {"the account deleted on another desktop", "player",
         [&](const std::string&, const std::string& other) {
             ASSERT_TRUE(ServerClient(m_server.address())
                             .deleteAccount(other, servertest::InProcessServer::kPassword)
                             .ok());
         },
         "unauthenticated", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ended = newSession(c.who);
        const std::string other = newSession(c.who);
        ASSERT_FALSE(ended.empty());
        ASSERT_FALSE(other.empty());
        const auto endedStream = listen(ended);
        const auto otherStream = listen(other);
        c.end(ended, other);

        ASSERT_TRUE(eventually([&] { return endedStream->ended(); })) << "the stream outlived its session";
        EXPECT_EQ(ServerClient::codeOf(endedStream->status()), c.code)
            << endedStream->status().error_message();
        if (c.otherStays) {
            // Still told of what its user may read.
            m_tokens[c.who] = other;
            const std::size_t heard = otherStream->count();
            ASSERT_EQ(works(c.who), "ok");
            EXPECT_TRUE(eventually([&] { return otherStream->count() > heard || otherStream->ended(); }));
            EXPECT_FALSE(otherStream->ended()) << otherStream->status().error_message();
        } else {
            EXPECT_TRUE(eventually([&] { return otherStream->ended(); }));
            EXPECT_EQ(ServerClient::codeOf(otherStream->status()), c.code);
        }
    }
}

// A server whose pool has few connections, as a busy one: the streams opening wait for one, their sessions
// checked already, while the sessions end.
class StreamsOpeningTest : public AccountsToldTest {
  protected:
    StreamsOpeningTest() : AccountsToldTest(server::ConnectionPoolOptions{.size = 2}) {}
};

// Desktops open their streams while their sessions end: each stream is ended with its session whatever
// moment of its opening the end reaches it (before its session is checked, while it opens, once open), or
// given up by its desktop meanwhile; none outlives its session, and the server holds none of them after.
TEST_F(StreamsOpeningTest, StreamsWhoseSessionsEndWhileTheyOpenEndWithThem) {
    const std::vector<std::string> names = {"super", "owner", "coach", "player"};
    ServerClient client(m_server.address());  // connected once: each end reaches the server at once
    auto admin = PgConnection::connect(m_server.project().superuser());
    struct Way {
        const char* what;
        std::function<void(const std::vector<std::string>& tokens)> end;
    };
    const Way ways[] = {
        {"signed out",
         [&](const std::vector<std::string>& tokens) {
             for (const auto& token : tokens)
                 EXPECT_TRUE(client.signOut(token).ok());
         }},
        {"ended by the operator, all at once",
         [&](const std::vector<std::string>& tokens) {
             std::string listed;
             std::vector<PgParam> hashes;
             for (const auto& token : tokens) {
                 hashes.push_back(server::SessionStore::hashParam(token));
                 listed += (listed.empty() ? "$" : ", $") + std::to_string(hashes.size());
             }
             admin->exec("UPDATE server_sessions SET revoked_at = now() WHERE token_hash IN (" + listed + ")",
                         hashes);
         }},
    };
    const auto channel = m_server.channel();
    const auto newSessions = [&] {
        std::vector<std::string> tokens;
        for (const auto& name : names) {
            tokens.push_back(
                client.tokenOf(emailOf(name).toStdString(), servertest::InProcessServer::kPassword));
            EXPECT_FALSE(tokens.back().empty()) << name;
        }
        return tokens;
    };
    for (int round = 0; round < 6; ++round) {
        const Way& way = ways[round % std::size(ways)];
        SCOPED_TRACE(std::string(way.what) + ", round " + std::to_string(round));
        const auto tokens = newSessions();
        // Every account's streams at once: the server opens them a few at a time, and the sessions end
        // once it opened the first, while the others open.
        std::vector<std::unique_ptr<Stream>> streams;
        for (std::size_t i = 0; i < kStreamsPerAccount; ++i) {
            for (const auto& token : tokens)
                streams.push_back(std::make_unique<Stream>(channel, token));
        }
        for (std::size_t i = round % 5; i < streams.size(); i += 5)
            streams[i].reset();  // its desktop gives it up at once
        ASSERT_TRUE(eventually([&] { return m_server.liveStreams() > 0; }));
        way.end(tokens);
        for (const auto& stream : streams) {
            if (!stream)
                continue;
            ASSERT_TRUE(eventually([&] { return stream->ended(); })) << "a stream outlived its session";
            EXPECT_EQ(ServerClient::codeOf(stream->status()), "unauthenticated")
                << stream->status().error_message();
        }
        streams.clear();
        ASSERT_TRUE(eventually([&] { return m_server.liveStreams() == 0; }))
            << "the server still holds streams whose session ended";
    }
    // The accounts' streams open as before.
    for (const auto& token : newSessions())
        listen(token);
}

TEST_F(AccountsToldTest, ALiveStreamEndsWhenItsSessionExpires) {
    const std::string token = newSession("coach");
    const auto stream = listen(token);
    const auto expiry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Its end moved near, as a session opened that long ago would end.
    onDatabase("UPDATE server_sessions SET expires_at = now() + interval '2 seconds' WHERE token_hash = $1",
               {server::SessionStore::hashParam(token)});

    ASSERT_TRUE(eventually([&] { return stream->ended(); })) << "the stream outlived its session";
    EXPECT_GE(std::chrono::steady_clock::now(), expiry) << "ended before its session expired";
    EXPECT_EQ(ServerClient::codeOf(stream->status()), "unauthenticated");
}

}  // namespace
}  // namespace platform::cloud
