#include "tests/platform/cloud/server/live_test_server.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "platform/cloud/rpc/rpc_status.h"

namespace livetest {

using namespace platform::cloud;
using namespace platform::cloud::server;

namespace {
const std::string kServerPassword = "server-pass-1";

// The server role's name is the database name plus "_server", so database "p1" gives role
// "p1_server".
std::string serverRoleOf(const accounttest::SharedProject& project) {
    return project.database() + "_server";
}
}  // namespace

PgParameters serverLogin(accounttest::SharedProject& project) {
    auto admin = PgConnection::connect(project.superuser());
    // Role name and password are quoted before being spliced in, since ALTER ROLE takes no bind
    // parameters.
    admin->exec("ALTER ROLE " + admin->quoteIdentifier(serverRoleOf(project)) + " LOGIN PASSWORD " +
                admin->quoteLiteral(kServerPassword));
    return project.as(serverRoleOf(project), kServerPassword);
}

Caller callerOf(accounttest::SharedProject& project, const QString& email) {
    auto admin = PgConnection::connect(project.superuser());
    const std::string role = project.roleOf(email);
    auto account = admin->exec(
        "SELECT uid, kind, coalesce(tenant_id, ''), email FROM app_users WHERE role_name = $1", {role});
    // Exactly one row must match; otherwise the test is marked failed and an empty Caller comes
    // back, whose empty uid sessionFor() treats as no session.
    EXPECT_EQ(account.rows(), 1) << email.toStdString();
    if (account.rows() != 1)
        return {};
    // Granting the account's role to the server role lets the pool's connections act as that
    // account.
    admin->exec("GRANT " + admin->quoteIdentifier(role) + " TO " +
                admin->quoteIdentifier(serverRoleOf(project)));
    return {role, std::string(account.text(0, 0)), std::string(account.text(0, 1)),
            std::string(account.text(0, 2)), std::string(account.text(0, 3))};
}

LiveTestServer::LiveTestServer(accounttest::SharedProject& project, ChangeFanoutOptions options)
    : m_project(project), m_options(options) {
    m_pool = std::make_unique<ConnectionPool>(serverLogin(m_project));
    start();
}

LiveTestServer::~LiveTestServer() {
    stop();
}

std::string LiveTestServer::sessionFor(const QString& email) {
    const Caller caller = callerOf(m_project, email);
    if (caller.uid.empty())
        return {};
    // The token depends only on the uid, so a second call for the same email gives the same token
    // and overwrites its entry.
    const std::string token = "test-session-" + caller.uid;
    m_sessions.add(token, caller);
    return token;
}

std::shared_ptr<grpc::Channel> LiveTestServer::channel(bool smallWindow) const {
    grpc::ChannelArguments arguments;
    // Quick to try again after the server comes back. gRPC's "min reconnect backoff" is the time a
    // connection attempt may take: left at its 20 s, since a loaded machine may take more than a moment to
    // answer one (a call on a channel whose attempt gave up fails at once).
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 500);
    // A connection of its own, as each desktop has.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (smallWindow) {
        // With BDP probing off and lookahead capped at 256 bytes, the flow-control window stays
        // small, so server writes stall soon after the reader stops.
        arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
        arguments.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 256);
    }
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(m_port),
                                     grpc::InsecureChannelCredentials(), arguments);
}

void LiveTestServer::start() {
    m_live = std::make_unique<LiveService>(*m_pool, m_sessions, m_options);
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(m_port), grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(m_live->service());
    m_server = builder.BuildAndStart();
    ASSERT_TRUE(m_server) << "the test server did not start";
    m_port = port;
}

void LiveTestServer::stop() {
    if (!m_server)
        return;
    // The service's streams end first because Shutdown() without a deadline waits for open calls,
    // and a Listen stream stays open until ended.
    m_live->stop();
    m_server->Shutdown();
    m_server.reset();
    m_live.reset();
}

grpc::Status LiveTestServer::StandInSessions::authenticate(const grpc::ServerContextBase& context,
                                                           Caller& caller) {
    const auto& metadata = context.client_metadata();
    const auto header = metadata.find("authorization");
    const std::string bearer = "Bearer ";
    if (header != metadata.end()) {
        const std::string value(header->second.data(), header->second.size());
        std::lock_guard lock(m_mutex);
        // A header without the "Bearer " prefix maps to end() and falls through to the
        // unauthenticated status.
        const auto found =
            value.rfind(bearer, 0) == 0 ? m_callers.find(value.substr(bearer.size())) : m_callers.end();
        if (found != m_callers.end()) {
            caller = found->second;
            return grpc::Status::OK;
        }
    }
    return rpc::toStatus("unauthenticated", "no valid session");
}

void LiveTestServer::StandInSessions::add(const std::string& token, const Caller& caller) {
    std::lock_guard lock(m_mutex);
    m_callers[token] = caller;
}

}  // namespace livetest
