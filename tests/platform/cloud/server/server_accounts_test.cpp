// Accounts and sessions on the network's server, as a real `korvane-cloud serve` process answers them on a
// project database of the throwaway PostgreSQL server. Accounts are made as the screens make them: the
// operator's `server init` makes the super administrator, who makes a gym's owner, who makes a coach, who
// makes a player. The server runs with one pooled connection, so that every call of every user shares it.
#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "app/routing/role_routing.h"
#include "platform/cloud/accounts/password_hash.h"
#include "platform/cloud/remote/network_settings.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "platform/cloud/server/session_store.h"
#include "platform/cloud/server/torvel_server.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"

namespace {

using namespace platform::cloud;
using servertest::ServerClient;
using testsupport::connectOutcome;

const std::string kAdmin = "admin@network.example";
const std::string kPassword = "pass-word-1";

std::string ownerOf(const std::string& gym) {
    return "owner@" + gym + ".example";
}
std::string coachOf(const std::string& gym) {
    return "coach@" + gym + ".example";
}
std::string playerOf(const std::string& gym, int number = 1) {
    return "player" + std::to_string(number) + "@" + gym + ".example";
}

testsupport::TorvelServerOptions onePooledConnection() {
    testsupport::TorvelServerOptions options;
    options.poolSize = 1;
    options.settings = {{"supportPhone", "+20 100 000 0000"},
                        {"messaging.clickAction", "OPEN_GYM_APP"},
                        {"webAppBaseAddress", "https://gyms.example"}};
    return options;
}

class ServerAccountsTest : public ::testing::Test {
  protected:
    explicit ServerAccountsTest(testsupport::TorvelServerOptions options = onePooledConnection())
        : m_server(m_project, kAdmin, kPassword, std::move(options)), m_client(m_server.address()) {}

    // A gym as the screens make it: its owner, a coach and a player, all with kPassword.
    void makeGym(const std::string& gym) {
        const std::string admin = m_client.tokenOf(kAdmin, kPassword);
        ASSERT_FALSE(m_client.createAccount(admin, ownerOf(gym), kPassword, gym).empty());
        const std::string owner = m_client.tokenOf(ownerOf(gym), kPassword);
        ASSERT_FALSE(m_client.createAccount(owner, coachOf(gym), kPassword).empty());
        makePlayer(gym, 1);
    }
    void makePlayer(const std::string& gym, int number) {
        const std::string coach = m_client.tokenOf(coachOf(gym), kPassword);
        ASSERT_FALSE(m_client.createAccount(coach, playerOf(gym, number), kPassword).empty());
    }

    // The role an account of `email` had when made straight on the database, before the server named them.
    std::string roleOf(const std::string& email) const {
        return accounttest::roleNamedAfter(m_project.database(), QString::fromStdString(email));
    }
    std::unique_ptr<PgConnection> superuser() const { return PgConnection::connect(m_project.superuser()); }
    // The account signed in as `email`, as the server acts for it; none when there is no such account.
    std::optional<server::Caller> callerOf(const std::string& email) const {
        auto account = superuser()->exec(
            "SELECT role_name, uid, kind, tenant_id, email FROM public.app_users WHERE email = $1", {email});
        if (account.rows() != 1)
            return std::nullopt;
        return server::Caller{std::string(account.text(0, 0)), std::string(account.text(0, 1)),
                              std::string(account.text(0, 2)), std::string(account.text(0, 3)),
                              std::string(account.text(0, 4))};
    }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server;
    ServerClient m_client;
};

TEST_F(ServerAccountsTest, FailedSignInsAnswerAlikeWhateverTheReason) {
    makeGym("gym1");
    const std::string player = m_client.tokenOf(playerOf("gym1"), kPassword);
    ASSERT_EQ(ServerClient::codeOf(m_client.deleteAccount(player, kPassword)), "ok");

    struct Case {
        const char* what;
        std::string email;
        std::string password;
    } cases[] = {
        {"a wrong password", coachOf("gym1"), "wrong-pass-1"},
        {"an unknown e-mail", "nobody@gym1.example", kPassword},
        {"a deleted account's own password", playerOf("gym1"), kPassword},
    };
    std::set<std::string> answers;
    for (const auto& c : cases) {
        const grpc::Status status = m_client.signIn(c.email, c.password);
        EXPECT_EQ(ServerClient::codeOf(status), "invalid-credential") << c.what;
        EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED) << c.what;
        answers.insert(status.error_message());
    }
    EXPECT_EQ(answers.size(), 1u) << "one answer, word for word";
}

TEST_F(ServerAccountsTest, GuessingOneAccountsPasswordIsSlowedWhoeverAsks) {
    makeGym("gym1");
    int refusedAt = 0;
    for (int attempt = 1; attempt <= 20 && !refusedAt; ++attempt) {
        const std::string code =
            ServerClient::codeOf(m_client.signIn(coachOf("gym1"), "guess-" + std::to_string(attempt)));
        if (code == "too-many-requests")
            refusedAt = attempt;
        else
            EXPECT_EQ(code, "invalid-credential") << attempt;
    }
    ASSERT_NE(refusedAt, 0) << "a client that never waits is made to";
    EXPECT_GT(refusedAt, 5) << "the server's wall stands behind the program's own back-off";
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(coachOf("gym1"), kPassword)), "too-many-requests")
        << "even the right password waits";
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(ownerOf("gym1"), kPassword)), "ok")
        << "other accounts do not wait";

    // The wait is over (the database's clock moved on).
    superuser()->exec(
        "UPDATE public.server_sign_in_failures SET blocked_until = now() - interval '1 second'");
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(coachOf("gym1"), kPassword)), "ok");
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(coachOf("gym1"), "guess-again")), "invalid-credential")
        << "the right password cleared the account's count";
}

TEST_F(ServerAccountsTest, GuessingManyAccountsFromOneAddressIsSlowed) {
    makeGym("gym1");
    int refusedAt = 0;
    for (int attempt = 1; attempt <= 80 && !refusedAt; ++attempt) {
        const std::string code = ServerClient::codeOf(
            m_client.signIn("nobody" + std::to_string(attempt) + "@gym1.example", "guess-1"));
        if (code == "too-many-requests")
            refusedAt = attempt;
        else
            EXPECT_EQ(code, "invalid-credential") << attempt;
    }
    ASSERT_NE(refusedAt, 0) << "a new e-mail at every guess does not escape the count";
    EXPECT_GT(refusedAt, 20) << "a gym's desktops behind one address are not locked out by a few typos";
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(ownerOf("gym1"), kPassword)), "too-many-requests")
        << "the address waits, whatever account it tries";
}

TEST_F(ServerAccountsTest, SessionsEndAtSignOutPasswordChangeDeletionAndExpiry) {
    makeGym("gym1");
    // A session is alive while its calls get past the session check. CurrentAccount reads the session past
    // the server's short cache; CreateAccount goes through it (a player makes no account, so a live session
    // is refused "permission-denied", an ended one "unauthenticated").
    const auto readAlive = [this](const std::string& token) {
        return ServerClient::codeOf(m_client.currentAccount(token)) == "ok";
    };
    const auto cachedAlive = [this](const std::string& token) {
        grpc::Status made;
        m_client.createAccount(token, "new@gym1.example", kPassword, {}, &made);
        return ServerClient::codeOf(made) == "permission-denied";
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& token)> end;  // done with the first of two sessions
        bool firstEnds;
        bool secondEnds;
        bool endedByThisServer;  // else in the database, as another server process or the operator would
    } cases[] = {
        {"signing out", [this](const std::string& token) { ASSERT_TRUE(m_client.signOut(token).ok()); }, true,
         false, true},
        {"a password change",
         [this](const std::string& token) {
             ASSERT_TRUE(m_client.changePassword(token, kPassword, "new-pass-1").ok());
         },
         false, true, true},
        {"deleting the account",
         [this](const std::string& token) { ASSERT_TRUE(m_client.deleteAccount(token, kPassword).ok()); },
         true, true, true},
        {"expiry",
         [this](const std::string& token) {
             superuser()->exec(
                 "UPDATE public.server_sessions SET expires_at = now() - interval '1 second' "
                 "WHERE token_hash = sha256(convert_to($1, 'UTF8'))",
                 {token});
         },
         true, false, false},
    };
    int number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makePlayer("gym1", ++number);
        const std::string first = m_client.tokenOf(playerOf("gym1", number), kPassword);
        const std::string second = m_client.tokenOf(playerOf("gym1", number), kPassword);
        for (const std::string& token : {first, second}) {
            ASSERT_TRUE(readAlive(token));
            ASSERT_TRUE(cachedAlive(token));
        }
        c.end(first);
        EXPECT_EQ(readAlive(first), !c.firstEnds);
        EXPECT_EQ(readAlive(second), !c.secondEnds);
        if (c.endedByThisServer) {
            EXPECT_EQ(cachedAlive(first), !c.firstEnds) << "forgotten at once";
            EXPECT_EQ(cachedAlive(second), !c.secondEnds) << "forgotten at once";
        } else {
            EXPECT_TRUE(testsupport::eventually([&] { return cachedAlive(first) != c.firstEnds; }))
                << "the server forgets a session the database ended";
        }
    }
}

TEST_F(ServerAccountsTest, ASessionAloneNeverChangesThePassword) {
    makeGym("gym1");
    const std::string token = m_client.tokenOf(coachOf("gym1"), kPassword);
    EXPECT_EQ(ServerClient::codeOf(m_client.changePassword(token, "", "taken-over-1")),
              "requires-recent-login");
    EXPECT_EQ(ServerClient::codeOf(m_client.changePassword(token, "guess-1", "taken-over-1")),
              "wrong-password");
    EXPECT_EQ(ServerClient::codeOf(m_client.deleteAccount(token, "")), "requires-recent-login");
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(coachOf("gym1"), kPassword)), "ok");
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(coachOf("gym1"), "taken-over-1")), "invalid-credential");
}

// Accounts made while users logged in to the database directly: the database kept a SCRAM verifier of the
// password (the program computed it with libpq), which the server checks once and replaces with its own hash.
TEST_F(ServerAccountsTest, LegacyAccountsSignInWithTheirOldPasswordAndAreRehashed) {
    struct Case {
        const char* what;
        std::string email;
        std::string password;
    } cases[] = {
        {"an ASCII password", "legacy1@gym1.example", "legacy-pass-1"},
        {"accented letters", "legacy2@gym1.example", "p\xC3\xA4ssw\xC3\xB6rd-\xC3\xBC"},
        {"full-width letters, which SCRAM normalises", "legacy3@gym1.example",
         "\xEF\xBD\x90\xEF\xBD\x81\xEF\xBD\x93\xEF\xBD\x93-wide-1"},
    };
    auto admin = superuser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string role = roleOf(c.email);
        admin->exec("SELECT public.account_make($1, $2, $3, 'coach', 'gym1', NULL)",
                    {c.email, role, admin->scramVerifier(c.password, role)});
        ASSERT_EQ(connectOutcome(m_project.as(role, c.password)), "connected") << "the old way still opened";

        EXPECT_EQ(ServerClient::codeOf(m_client.signIn(c.email, c.password + "x")), "invalid-credential");
        EXPECT_EQ(ServerClient::codeOf(m_client.signIn(c.email, c.password)), "ok");
        auto kept = admin->exec(
            "SELECT c.password_hash LIKE '$argon2id$%', c.scram_verifier IS NULL, a.rolcanlogin, "
            "a.rolpassword IS NULL "
            "FROM public.app_credentials c JOIN pg_authid a ON a.rolname = c.role_name WHERE c.role_name = "
            "$1",
            {role});
        ASSERT_EQ(kept.rows(), 1);
        EXPECT_EQ(kept.text(0, 0), "t") << "an Argon2id hash is kept";
        EXPECT_EQ(kept.text(0, 1), "t") << "the verifier is gone";
        EXPECT_EQ(kept.text(0, 2), "f") << "the role logs in no more";
        EXPECT_EQ(kept.text(0, 3), "t");
        EXPECT_EQ(connectOutcome(m_project.as(role, c.password)), "unauthenticated");
        EXPECT_EQ(ServerClient::codeOf(m_client.signIn(c.email, c.password)), "ok") << "the new hash";
        EXPECT_EQ(ServerClient::codeOf(m_client.signIn(c.email, c.password + "x")), "invalid-credential");
    }
}

TEST_F(ServerAccountsTest, NoUsersPasswordOrTokenOpensADatabaseSession) {
    makeGym("gym1");
    for (const std::string& email : {kAdmin, ownerOf("gym1"), coachOf("gym1"), playerOf("gym1")}) {
        SCOPED_TRACE(email);
        ::torvel::rpc::SignInReply reply;
        ASSERT_TRUE(m_client.signIn(email, kPassword, &reply).ok());
        const auto caller = callerOf(email);
        ASSERT_TRUE(caller);
        EXPECT_EQ(connectOutcome(m_project.as(caller->userRole, kPassword)), "unauthenticated");
        EXPECT_EQ(connectOutcome(m_project.as(caller->userRole, reply.session_token())), "unauthenticated");
    }
}

// The pool the server runs every user's call on: two users' calls take turns on its one connection, and
// each runs as its own user for the row-security rules, also right after a call of the other failed.
TEST_F(ServerAccountsTest, InterleavedCallsOfTwoUsersOnOnePooledConnectionEachActForItsOwnUser) {
    makeGym("gym1");
    makeGym("gym2");
    server::Caller callers[2];
    for (int gym = 0; gym < 2; ++gym) {
        const auto caller = callerOf(coachOf("gym" + std::to_string(gym + 1)));
        ASSERT_TRUE(caller);
        callers[gym] = *caller;
    }

    server::ConnectionPoolOptions options;
    options.size = 1;
    server::ConnectionPool pool(m_server.serverRole(), options);
    std::atomic<int> wrong{0};
    std::atomic<int> done{0};
    auto work = [&](const server::Caller& caller) {
        for (int call = 0; call < 40; ++call) {
            try {
                pool.asUser(caller, [&](PgConnection& connection) {
                    auto seen = connection.exec(
                        "SELECT public.rls_caller_role(), public.rls_uid(), public.rls_gym(), "
                        "pg_backend_pid()");
                    if (seen.text(0, 0) != caller.userRole || seen.text(0, 1) != caller.uid ||
                        seen.text(0, 2) != caller.tenantId)
                        ++wrong;
                    // Every third call fails half-way, after acting for its user.
                    if (call % 3 == 0)
                        connection.exec("SELECT 1 / 0");
                });
                ++done;
            } catch (const PgError&) {
            }
        }
    };
    std::thread first(work, callers[0]);
    std::thread second(work, callers[1]);
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0) << "no call acted as the other user";
    EXPECT_EQ(done, 2 * (40 - 14)) << "the failed calls failed alone";
    auto after = pool.asServer([](PgConnection& connection) {
        return connection.exec(
            "SELECT current_user, coalesce(current_setting('torvel.user_role', true), '')");
    });
    EXPECT_EQ(after.text(0, 0), m_project.database() + "_server")
        << "the connection acts for nobody between calls";
    EXPECT_EQ(after.text(0, 1), "");
}

// A desktop's reads after an announcement are the same statements again and again: the pooled connection
// plans them once rather than at every read (planning the changes under the reading rule took as long as
// running them).
TEST_F(ServerAccountsTest, AUsersReadsAreNotPlannedAgainAtEveryRead) {
    makeGym("gym1");
    const auto found = callerOf(coachOf("gym1"));
    ASSERT_TRUE(found);
    const server::Caller coach = *found;
    server::ConnectionPoolOptions options;
    options.size = 1;
    server::ConnectionPool pool(m_server.serverRole(), options);
    for (int read = 0; read < 8; ++read) {
        pool.asUserSnapshot(coach, [&](PgConnection& connection) {
            PgDocuments reads(connection, {.readerIsGymMember = true});
            const auto changes = reads.changesSince(read);
            reads.getReadableDocuments(changes.paths.empty() ? std::vector<std::string>{"players/none"}
                                                             : changes.paths);
        });
    }
    auto plans = pool.asUserSnapshot(coach, [](PgConnection& connection) {
        return connection.exec(
            "SELECT count(*), coalesce(sum(custom_plans), 0), coalesce(sum(generic_plans), 0) "
            "FROM pg_prepared_statements");
    });
    EXPECT_NE(plans.text(0, 0), "0") << "the reads are kept prepared";
    EXPECT_EQ(plans.text(0, 1), "0") << "a read was planned for its values";
    EXPECT_NE(plans.text(0, 2), "0");
}

// The server takes a user's rights through the one role every account belongs to, never the account's own
// role: PostgreSQL works out all the roles a role belongs to again after any role is made, and with the
// server a member of each of 40,000 accounts' roles that took half a minute on each pooled connection. A
// database from before, where the server was made a member of each account's role, loses those memberships
// when migrated, and its accounts act as before.
TEST_F(ServerAccountsTest, TheServerActsThroughTheAccountsCommonRoleOnly) {
    makeGym("gym1");
    auto admin = superuser();
    const std::string serverRole = m_project.database() + "_server";
    const auto memberships = [&] {
        auto rows = admin->exec(
            "SELECT r.rolname FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
            "WHERE m.member = $1::regrole ORDER BY 1",
            {serverRole});
        std::vector<std::string> names;
        for (int row = 0; row < rows.rows(); ++row)
            names.emplace_back(rows.text(row, 0));
        return names;
    };
    const std::vector<std::string> commonOnly = {m_project.database() + "_app"};
    EXPECT_EQ(memberships(), commonOnly) << "accounts made through the server";

    auto accounts = admin->exec("SELECT role_name FROM app_users WHERE deleted_at IS NULL");
    ASSERT_EQ(accounts.rows(), 4);
    for (int row = 0; row < accounts.rows(); ++row) {
        admin->exec("GRANT " + admin->quoteIdentifier(std::string(accounts.text(row, 0))) + " TO " +
                    admin->quoteIdentifier(serverRole));
    }
    ASSERT_EQ(memberships().size(), 5u);
    const int commonRights = 29;
    admin->exec("DELETE FROM schema_migrations WHERE number = $1", {std::to_string(commonRights)});
    // Where documents kept their change number then, which that change reads.
    admin->exec("ALTER TABLE docs ADD COLUMN rev bigint");
    ASSERT_EQ(migrateSchema(*admin), std::vector<int>{commonRights});
    EXPECT_EQ(memberships(), commonOnly) << "a database from before, migrated";

    const std::string superSession = m_client.tokenOf(kAdmin, kPassword);
    const std::string coachSession = m_client.tokenOf(coachOf("gym1"), kPassword);
    auto channel = std::make_shared<ServerChannel>(m_server.address());
    RemoteDocumentBackend super(channel, [&] { return superSession; });
    ASSERT_TRUE(
        super.commit({Write::set("ads/ad1", testsupport::fields({{"title", "Spring"}}))}, Timestamp{}).ok());
    RemoteDocumentBackend coach(channel, [&] { return coachSession; });
    auto read = coach.getDocument("ads/ad1");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(read->exists);
    makePlayer("gym1", 2);
}

TEST_F(ServerAccountsTest, CallsAfterTheDatabaseDroppedThePoolsIdleConnectionsTakeNewOnes) {
    makeGym("gym1");
    const auto found = callerOf(coachOf("gym1"));
    ASSERT_TRUE(found);
    const server::Caller caller = *found;
    server::ConnectionPoolOptions options;
    options.size = 3;
    server::ConnectionPool pool(m_server.serverRole(), options);
    auto database = superuser();
    // Three calls at once leave three idle connections behind; the database ends them, as when it restarts.
    auto dropIdleConnections = [&] {
        std::vector<std::thread> calls;
        std::atomic<int> inside{0};
        std::mutex pidsMutex;
        std::vector<std::string> pids;
        for (int call = 0; call < options.size; ++call) {
            calls.emplace_back([&] {
                pool.asServer([&](PgConnection& connection) {
                    ++inside;
                    while (inside < options.size)
                        std::this_thread::yield();
                    std::lock_guard lock(pidsMutex);
                    pids.emplace_back(connection.exec("SELECT pg_backend_pid()").text(0, 0));
                });
            });
        }
        for (auto& call : calls)
            call.join();
        std::string list;
        for (const auto& pid : pids)
            list += (list.empty() ? "" : ",") + pid;
        database->exec("SELECT pg_terminate_backend(pid) FROM unnest($1::int[]) AS pid", {"{" + list + "}"});
        return testsupport::eventually([&] {
            return database
                       ->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = ANY($1::int[])",
                              {"{" + list + "}"})
                       .text(0, 0) == "0";
        });
    };
    ASSERT_TRUE(dropIdleConnections());
    for (int call = 0; call < 2 * options.size; ++call) {
        EXPECT_NO_THROW(pool.asUser(caller, [](PgConnection& connection) { connection.exec("SELECT 1"); }))
            << "call " << call << " met a connection the database had dropped";
    }
    // The server's lone statements (a session's lookup) as well.
    ASSERT_TRUE(dropIdleConnections());
    for (int call = 0; call < 2 * options.size; ++call) {
        EXPECT_NO_THROW(pool.asServerStatement([](PgConnection& connection) { connection.exec("SELECT 1"); }))
            << "statement " << call << " met a connection the database had dropped";
    }
}

TEST_F(ServerAccountsTest, DesktopsTakeTheNetworksSettingsFromTheServer) {
    // A desktop set up with the server's address and CA only, and a stale phone number of its own.
    QString error;
    auto own = platform::InstallationSettings::load(QString(), QString(), &error);
    ASSERT_TRUE(own) << error.toStdString();
    own->setValue(QStringLiteral("supportPhone"), QStringLiteral("+1 000"));
    own->setValue(QStringLiteral("backend.host"), QStringLiteral("127.0.0.1"));

    const auto settings = withNetworkSettings(
        *own, fetchNetworkSettings(ServerChannel(m_server.address())));  // no session needed
    EXPECT_EQ(settings.value(QStringLiteral("superAdminEmail")).toStdString(), kAdmin)
        << "the account the operator made, when the server's settings name none";
    EXPECT_EQ(settings.value(QStringLiteral("supportPhone")), QStringLiteral("+20 100 000 0000"));
    EXPECT_EQ(settings.value(QStringLiteral("messaging.clickAction")), QStringLiteral("OPEN_GYM_APP"));
    EXPECT_EQ(settings.value(QStringLiteral("webAppBaseAddress")), QStringLiteral("https://gyms.example"));
    EXPECT_EQ(settings.value(QStringLiteral("backend.host")), QStringLiteral("127.0.0.1"))
        << "the desktop's own";
}

TEST_F(ServerAccountsTest, OnlyTls12AndNewerAreSpoken) {
    struct Case {
        const char* version;
        bool accepted;
    } cases[] = {{"-tls1_1", false}, {"-tls1_2", true}, {"-tls1_3", true}};
    const auto address = m_server.address();
    for (const auto& c : cases) {
        // The client offers the one version, with every cipher its library has, as an old client would.
        const std::string handshake = "openssl s_client -connect 127.0.0.1:" + std::to_string(address.port) +
                                      " " + c.version + " -alpn h2 -cipher 'DEFAULT@SECLEVEL=0' -CAfile '" +
                                      address.caFile + "' -verify_return_error </dev/null >/dev/null 2>&1";
        EXPECT_EQ(std::system(handshake.c_str()) == 0, c.accepted) << c.version;
    }
}

// A pool with a connection for every call below and the session lookups beside them, so that the only limit
// the calls meet is the account's own.
class ServerAccountsWithRoomTest : public ServerAccountsTest {
  protected:
    ServerAccountsWithRoomTest() : ServerAccountsTest(withRoom()) {}

    static testsupport::TorvelServerOptions withRoom() {
        testsupport::TorvelServerOptions options = onePooledConnection();
        options.poolSize = 32;
        return options;
    }
};

TEST_F(ServerAccountsWithRoomTest, OneAccountsCallsInFlightAreLimited) {
    makeGym("gym1");
    const std::string coach = m_client.tokenOf(coachOf("gym1"), kPassword);
    // Each account he makes waits in the database until the test lets go, so that his calls are all in flight
    // at once however slowly a busy machine starts them.
    auto admin = superuser();
    admin->exec(
        "CREATE FUNCTION hold_account() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET lock_timeout = "
        "0 AS "
        "$$ BEGIN PERFORM pg_advisory_lock_shared(4244); PERFORM pg_advisory_unlock_shared(4244); RETURN "
        "NEW; END "
        "$$");
    admin->exec(
        "CREATE TRIGGER hold_account BEFORE INSERT ON app_users FOR EACH ROW EXECUTE FUNCTION "
        "hold_account()");
    admin->exec("SELECT pg_advisory_lock(4244)");
    std::mutex mutex;
    int made = 0;
    int refused = 0;
    std::vector<std::thread> calls;
    for (int call = 0; call < 24; ++call) {
        calls.emplace_back([&, call] {
            grpc::Status status;
            m_client.createAccount(coach, playerOf("gym1", 100 + call), kPassword, {}, &status);
            std::lock_guard lock(mutex);
            if (status.ok())
                ++made;
            else if (status.error_message().find("too many calls of this account") != std::string::npos)
                ++refused;
            else
                ADD_FAILURE() << status.error_message();
        });
    }
    EXPECT_TRUE(testsupport::eventually([&] {
        std::lock_guard lock(mutex);
        return refused > 0;
    })) << "one account cannot hold every worker of the server";
    admin->exec("SELECT pg_advisory_unlock(4244)");
    for (auto& call : calls)
        call.join();
    admin->exec("DROP TRIGGER hold_account ON app_users");
    admin->exec("DROP FUNCTION hold_account()");
    EXPECT_GT(made, 0);
    EXPECT_EQ(ServerClient::codeOf(m_client.signIn(ownerOf("gym1"), kPassword)), "ok") << "others are served";
}

// The server hashes passwords at the program's own cost: each sign-in takes a while, so that some are in
// flight when the server is told to stop.
class ServerAccountsAtRealCostTest : public ServerAccountsTest {
  protected:
    ServerAccountsAtRealCostTest() : ServerAccountsTest(atRealCost()) {}

    static testsupport::TorvelServerOptions atRealCost() {
        testsupport::TorvelServerOptions options = onePooledConnection();
        options.passwordHashCost = platform::cloud::defaultPasswordHashCost();
        return options;
    }
};

TEST_F(ServerAccountsAtRealCostTest, CallsInFlightAtTermFinishOrFailUnavailable) {
    makeGym("gym1");
    std::mutex mutex;
    std::vector<std::string> codes;
    std::vector<std::string> tokens;
    std::vector<std::thread> desktops;
    // 20 sign-ins of one account at most: an account keeps its 20 newest sessions.
    for (int desktop = 0; desktop < 4; ++desktop) {
        desktops.emplace_back([&] {
            ServerClient client(m_server.address());
            for (int call = 0; call < 5; ++call) {
                ::torvel::rpc::SignInReply reply;
                const std::string code =
                    ServerClient::codeOf(client.signIn(coachOf("gym1"), kPassword, &reply));
                std::lock_guard lock(mutex);
                codes.push_back(code);
                if (code == "ok")
                    tokens.push_back(reply.session_token());
            }
        });
    }
    // Stopped once a first sign-in was answered, with the others under way.
    EXPECT_TRUE(testsupport::eventually([&] {
        std::lock_guard lock(mutex);
        return !tokens.empty();
    }));
    EXPECT_EQ(m_server.terminate(), 0) << "a clean stop";
    for (auto& desktop : desktops)
        desktop.join();
    // A call the stopping server had not begun is cancelled by gRPC: the desktop counts it as unanswered
    // ("network-request-failed") and signs in again, as after "unavailable".
    for (const std::string& code : codes)
        EXPECT_TRUE(code == "ok" || code == "unavailable" || code == "cancelled") << code;
    ASSERT_FALSE(tokens.empty());

    m_server.start();
    for (const std::string& token : tokens)
        EXPECT_TRUE(testsupport::eventually([&] { return m_client.currentAccount(token).ok(); }))
            << "a sign-in answered before the stop was kept whole";
}

// A gym's desktops behind one router sign in side by side as often as they like: each right password takes
// back its own attempt from the address's count, also while other attempts from that address are counted,
// also when the database is too busy to finish one in time.
class ServerSignInsSideBySideTest : public ServerAccountsTest {
  protected:
    ServerSignInsSideBySideTest() : ServerAccountsTest(severalPooledConnections()) {}
    static testsupport::TorvelServerOptions severalPooledConnections() {
        testsupport::TorvelServerOptions options;
        options.poolSize = 8;
        return options;
    }
};

TEST_F(ServerSignInsSideBySideTest, ManyFromOneAddressAreNeverHeldBack) {
    constexpr int kDesktops = 12;
    constexpr int kSignInsEach = 25;  // 300 in all, six times what the address may have under way or failed
    const std::string admin = m_client.tokenOf(kAdmin, kPassword);
    for (int d = 0; d < kDesktops; ++d) {
        const std::string gym = "gym" + std::to_string(d);
        ASSERT_FALSE(m_client.createAccount(admin, ownerOf(gym), kPassword, gym).empty());
    }
    std::mutex mutex;
    std::vector<std::string> refusals;
    std::vector<std::thread> desktops;
    for (int d = 0; d < kDesktops; ++d) {
        desktops.emplace_back([&, d] {
            ServerClient desktop(m_server.address());
            for (int i = 0; i < kSignInsEach; ++i) {
                // A server or machine too busy to answer in time is asked again, as its user would; only
                // an answer counts.
                grpc::Status status;
                testsupport::eventually([&] {
                    status = desktop.signIn(ownerOf("gym" + std::to_string(d)), kPassword);
                    const std::string code = ServerClient::codeOf(status);
                    return code != "unavailable" && code != "deadline-exceeded";
                });
                if (!status.ok()) {
                    std::lock_guard lock(mutex);
                    refusals.push_back(ServerClient::codeOf(status) + " " + status.error_message());
                }
            }
        });
    }
    for (auto& desktop : desktops)
        desktop.join();
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " refused, the first " << refusals.front();
    auto counted = superuser()->exec(
        "SELECT coalesce(sum(failures), 0) FROM server_sign_in_failures WHERE subject LIKE 'address:%'");
    EXPECT_EQ(counted.text(0, 0), "0") << "every right password took back its own attempt";
}

TEST_F(ServerAccountsTest, StopsOnTermAndSessionsOutliveTheProcess) {
    makeGym("gym1");
    const std::string token = m_client.tokenOf(coachOf("gym1"), kPassword);
    EXPECT_EQ(m_server.terminate(), 0) << "a clean stop";
    EXPECT_EQ(ServerClient::codeOf(m_client.currentAccount(token)), "unavailable");
    QTemporaryDir folder;
    RemoteAccounts desktop(std::make_shared<ServerChannel>(m_server.address()), folder.path());
    try {
        desktop.signIn(QString::fromStdString(coachOf("gym1")), QString::fromStdString(kPassword));
        ADD_FAILURE() << "signed in with no server";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.code(), "network-request-failed");
    }

    m_server.start();
    EXPECT_TRUE(testsupport::eventually([&] { return m_client.currentAccount(token).ok(); }))
        << "the session lives in the database, not in the process";
}

}  // namespace

namespace {

// The server starts only on a database of the schema it was built for: a change not applied yet, or one it
// does not know, is named, with what to do about it, and nothing is listened on.
TEST(ServerStart, RefusesADatabaseWhoseSchemaIsNotTheOneItWasBuiltFor) {
    testsupport::ScratchProject project;
    testsupport::TorvelServerOptions setUpOnly;
    setUpOnly.serve = false;
    testsupport::TorvelServerProcess network(project, "super@schema.example", "schema-pass-1", setUpOnly);
    auto superuser = PgConnection::connect(project.superuser());
    const auto start = [&] {
        server::TorvelServerOptions options;
        options.listenAddress = "127.0.0.1:0";
        options.certificateFile = network.certificateFile();
        options.keyFile = network.keyFile();
        options.database = network.serverRole();
        server::TorvelServer server(std::move(options));
        try {
            server.start();
        } catch (const BackendError& error) {
            return error.code() + ": " + error.message();
        }
        server.stop(std::chrono::milliseconds(0));
        server.wait();
        return std::string("started");
    };
    const std::string newest =
        superuser->exec("SELECT max(number)::text FROM schema_migrations").text(0, 0).data();
    struct Case {
        const char* name;
        std::string change;
        std::string undo;
        std::string said;
    } cases[] = {
        {"a change not applied yet", "DELETE FROM schema_migrations WHERE number = " + newest,
         "INSERT INTO schema_migrations (number, name) VALUES (" + newest + ", 'restored')",
         "failed-precondition: The database's schema lacks change " + newest +
             ": bring it up to date with `korvane-cloud server migrate`."},
        {"a change of a newer program", "INSERT INTO schema_migrations (number, name) VALUES (999, 'newer')",
         "DELETE FROM schema_migrations WHERE number = 999",
         "failed-precondition: The database's schema has change 999, which this program does not know: "
         "update the program."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        superuser->exec(c.change);
        EXPECT_EQ(start(), c.said);
        superuser->exec(c.undo);
    }
    EXPECT_EQ(start(), "started");
}

}  // namespace

namespace {

// A coach whose own e-mail is also a player's of another coach: the splash looks for a player first, so he
// lands on the player's home, on the shared backend as on the embedded one. The rules let him read his own
// player document whoever coaches it, once his gym's owner made it.
TEST_F(ServerAccountsTest, ACoachWhoIsAlsoAnotherCoachsPlayerReadsHisPlayerDocumentAndGoesHome) {
    makeGym("gym1");
    const std::string coachWhoPlays = "coach2@gym1.example";
    const std::string owner = m_client.tokenOf(ownerOf("gym1"), kPassword);
    ASSERT_FALSE(m_client.createAccount(owner, coachWhoPlays, kPassword).empty());
    const auto coach = callerOf(coachOf("gym1"));
    const auto playing = callerOf(coachWhoPlays);
    ASSERT_TRUE(coach && playing);

    // The gym's owner writes his player document under the first coach (no coach addresses one to a
    // colleague).
    auto channel = std::make_shared<ServerChannel>(m_server.address());
    RemoteDocumentBackend ownerDocuments(channel, [&] { return owner; });
    ASSERT_TRUE(ownerDocuments
                    .commit({Write::set("players/p2", testsupport::fields({{"email", coachWhoPlays},
                                                                           {"tenantId", std::string("gym1")},
                                                                           {"coachId", coach->uid},
                                                                           {"isActive", true}}))},
                            Timestamp{})
                    .ok());

    const std::string session = m_client.tokenOf(coachWhoPlays, kPassword);
    RemoteDocumentBackend documents(channel, [&] { return session; });
    // The splash's look-ups, in its order, through the server.
    const auto lookUp = [&](torvel::RoleDocument document) {
        if (document == torvel::RoleDocument::Staff) {
            auto staff = documents.getDocument("users/" + playing->uid);
            EXPECT_TRUE(staff.ok()) << staff.error().message;
            return staff.ok() && staff->exists ? torvel::DocumentFact::found()
                                               : torvel::DocumentFact::missing();
        }
        auto query =
            prepareQuery(Query::collection(document == torvel::RoleDocument::Player ? "players" : "tenants")
                             .where("email", FilterOp::Equal, EncodableValue(coachWhoPlays))
                             .limit(1));
        EXPECT_TRUE(query.ok());
        auto found = documents.runQuery(*query);
        EXPECT_TRUE(found.ok()) << found.error().message;
        return found.ok() && !found->empty() ? torvel::DocumentFact::found()
                                             : torvel::DocumentFact::missing();
    };
    torvel::RoleFacts facts;
    facts.signedInEmail = QString::fromStdString(coachWhoPlays);
    facts.superAdminEmail = QString::fromStdString(kAdmin);
    torvel::RoleDecision decision = torvel::decideSplashRoute(facts);
    for (int step = 0; step < 4 && !decision.decided(); ++step) {
        facts.of(*decision.needs) = lookUp(*decision.needs);
        decision = torvel::decideSplashRoute(facts);
    }
    ASSERT_TRUE(facts.player && facts.player->exists) << "his own player document is his to read";
    EXPECT_EQ(decision.home, torvel::HomeScreen::PlayerMain) << decision.log.toStdString();
    EXPECT_FALSE(decision.signOut);

    // Still a coach for the rest: another coach's other players stay out of his reach.
    auto others = documents.runQuery(*prepareQuery(
        Query::collection("players").where("coachId", FilterOp::Equal, EncodableValue(coach->uid))));
    ASSERT_TRUE(others.ok());
    EXPECT_EQ(others->size(), 1u) << "his own player document only";
}

}  // namespace
