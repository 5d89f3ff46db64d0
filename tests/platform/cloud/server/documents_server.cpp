/*
 * Runs the Documents gRPC service for tests over a scratch project database and issues bearer
 * tokens for accounts already seeded there. The constructor gives the server's database role a
 * login password, opens a connection pool as that role, builds the DocumentsService over the pool
 * and the fixture's TestSessions, and starts a gRPC server on a loopback port the system picks,
 * with a client channel to it. A token works only after signIn, which grants the account's role to
 * the server role and records its Caller under a fresh token. TestSessions::authenticate later
 * finds that Caller from the call's "authorization" metadata. Every piece of state lives in State
 * behind the pimpl pointer.
 */
#include "tests/platform/cloud/server/documents_server.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <map>
#include <mutex>
#include <random>
#include <stdexcept>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/sessions.h"

namespace servertest {

namespace {

using platform::cloud::PgConnection;
using platform::cloud::server::Caller;

// Set on the server role in the constructor and used again for the pool's logins, so the two uses
// must stay the same string.
constexpr const char* kServerPassword = "server-pass";

// Tokens this fixture handed out, each for one account.
class TestSessions final : public platform::cloud::server::Sessions {
  public:
    // A second add under a token already present replaces its Caller; the shared mutex lets tokens
    // be added while authenticate runs.
    void add(const std::string& token, Caller caller) {
        std::lock_guard lock(m_mutex);
        m_callers[token] = std::move(caller);
    }

    // Only a value that starts with exactly "Bearer " is looked up: "Bearer abc" searches for
    // "abc", while "bearer abc" or a bare "abc" falls to end() and is answered "unknown", like a
    // token never added.
    grpc::Status authenticate(const grpc::ServerContextBase& context, Caller& caller) override {
        const auto& metadata = context.client_metadata();
        auto found = metadata.find("authorization");
        if (found == metadata.end())
            return platform::cloud::rpc::toStatus("unauthenticated", "The call carries no session.");
        // The metadata value is a grpc::string_ref with no terminating null, so the string is
        // built from its data and size.
        const std::string value(found->second.data(), found->second.size());
        const std::string prefix = "Bearer ";
        std::lock_guard lock(m_mutex);
        // rfind at position 0 is a starts-with test; only the text after the prefix is the map
        // key.
        auto known =
            value.rfind(prefix, 0) == 0 ? m_callers.find(value.substr(prefix.size())) : m_callers.end();
        if (known == m_callers.end())
            return platform::cloud::rpc::toStatus("unauthenticated", "The session is unknown.");
        caller = known->second;
        return grpc::Status::OK;
    }

  private:
    std::mutex m_mutex;
    std::map<std::string, Caller> m_callers;
};

// Eight std::random_device draws are written in decimal and joined, so each signIn of the same
// role yields a token of its own, up to eighty digits long.
std::string randomToken() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 8; ++i)
        token += std::to_string(device());
    return token;
}

}  // namespace

// Members are destroyed in reverse order of declaration: the gRPC server goes before the service
// registered on it, and the service goes before the pool and sessions it was built over.
struct DocumentsServer::State {
    // Held by reference, so the ScratchProject must outlive the DocumentsServer.
    const testsupport::ScratchProject& project;
    std::string serverRole;
    std::unique_ptr<platform::cloud::server::ConnectionPool> pool;
    TestSessions sessions;
    std::unique_ptr<platform::cloud::server::DocumentsService> service;
    std::unique_ptr<grpc::Server> server;
    std::shared_ptr<grpc::Channel> channel;

    explicit State(const testsupport::ScratchProject& scratch) : project(scratch) {}
};

// Differs from the other constructor only in the pool's size; every other pool option keeps its
// default.
DocumentsServer::DocumentsServer(const testsupport::ScratchProject& project,
                                 platform::cloud::server::DocumentsServiceOptions options,
                                 std::size_t poolSize)
    : DocumentsServer(project, options, platform::cloud::server::ConnectionPoolOptions{.size = poolSize}) {}

DocumentsServer::DocumentsServer(const testsupport::ScratchProject& project,
                                 platform::cloud::server::DocumentsServiceOptions options,
                                 platform::cloud::server::ConnectionPoolOptions pool)
    : m_state(std::make_unique<State>(project)) {
    State& state = *m_state;
    // The operator's set-up: the server's role may log in.
    state.serverRole = project.database() + "_server";
    auto superuser = PgConnection::connect(project.superuser());
    // ALTER ROLE takes no bind parameters, so the role name and password are spliced in, quoted as
    // an identifier and as a literal.
    superuser->exec("ALTER ROLE " + superuser->quoteIdentifier(state.serverRole) + " LOGIN PASSWORD " +
                    superuser->quoteLiteral(kServerPassword));
    // The pool logs in as the server role rather than the superuser, so calls reach the database
    // with only what that role, and the roles granted to it in signIn, allow.
    state.pool = std::make_unique<platform::cloud::server::ConnectionPool>(
        project.as(state.serverRole, kServerPassword), pool);
    state.service =
        std::make_unique<platform::cloud::server::DocumentsService>(*state.pool, state.sessions, options);

    grpc::ServerBuilder builder;
    int port = 0;
    // Port 0 asks the system for a free port; BuildAndStart writes the chosen one into `port`,
    // which stays 0 if binding failed.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&state.service->service());
    // Raises the server's receive limit above gRPC's default of 4 MiB, so requests up to 64 MiB
    // reach the service's own checks.
    builder.SetMaxReceiveMessageSize(64 * 1024 * 1024);
    state.server = builder.BuildAndStart();
    if (!state.server || port == 0)
        throw std::runtime_error("the documents server did not start");
    grpc::ChannelArguments arguments;
    // -1 lifts the channel's receive limit, so large replies are not refused on the client side.
    arguments.SetMaxReceiveMessageSize(-1);
    state.channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                              grpc::InsecureChannelCredentials(), arguments);
}

DocumentsServer::~DocumentsServer() {
    // Calls still running five seconds after Shutdown are cancelled; Wait then blocks until the
    // server has stopped, before State and the pool it uses are destroyed.
    m_state->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    m_state->server->Wait();
}

// Exactly one app_users row must carry the role, otherwise it throws. The Caller is built from
// role, uid, kind, tenant and email, in that order.
std::string DocumentsServer::signIn(const std::string& role) {
    auto superuser = PgConnection::connect(m_state->project.superuser());
    // coalesce turns a missing tenant into "", so an account of no gym, such as the super account,
    // gets an empty tenant in its Caller.
    auto account = superuser->exec(
        "SELECT uid, kind, coalesce(tenant_id, ''), email FROM app_users WHERE role_name = $1", {role});
    if (account.rows() != 1)
        throw std::runtime_error("no account has the role " + role);
    // What the server's own account creation does: the server may act for every account.
    superuser->exec("GRANT " + superuser->quoteIdentifier(role) + " TO " +
                    superuser->quoteIdentifier(m_state->serverRole));
    const std::string token = randomToken();
    m_state->sessions.add(token,
                          Caller{role, std::string(account.text(0, 0)), std::string(account.text(0, 1)),
                                 std::string(account.text(0, 2)), std::string(account.text(0, 3))});
    return token;
}

platform::cloud::server::ConnectionPool& DocumentsServer::pool() const {
    return *m_state->pool;
}

std::shared_ptr<grpc::Channel> DocumentsServer::channel() const {
    return m_state->channel;
}

std::unique_ptr<platform::cloud::RemoteDocumentBackend> DocumentsServer::backend(
    const std::string& token) const {
    // The token is captured by value, so the backend keeps it after the caller's string is gone.
    return std::make_unique<platform::cloud::RemoteDocumentBackend>(m_state->channel,
                                                                    [token] { return token; });
}

// Wraps the remote factory in the DocumentStore::BackendFactory signature; every call of the
// wrapper calls the remote factory again over the one shared channel.
platform::cloud::DocumentStore::BackendFactory DocumentsServer::storeBackend(const std::string& token) const {
    auto open = platform::cloud::RemoteDocumentBackend::factory(m_state->channel, [token] { return token; });
    return [open]() -> platform::cloud::StoreResult<std::unique_ptr<platform::cloud::DocumentBackend>> {
        return open();
    };
}

}  // namespace servertest
