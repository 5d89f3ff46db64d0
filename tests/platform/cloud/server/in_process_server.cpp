#include "tests/platform/cloud/server/in_process_server.h"

#include <grpcpp/grpcpp.h>

#include <QUuid>

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/push_service.h"
#include "platform/cloud/server/sessions.h"
#include "platform/cloud/shared/schema_migrations.h"

namespace servertest {

using namespace platform::cloud;
using namespace platform::cloud::server;

namespace {

const std::string kServerPassword = "server-secret-1";

}  // namespace

// Sessions as sign-in will issue them: a token each, standing for one account.
class InProcessServer::StandInSessions : public Sessions {
  public:
    grpc::Status authenticate(const grpc::ServerContextBase& context, Caller& caller) override {
        const auto& metadata = context.client_metadata();
        const auto found = metadata.find("authorization");
        const std::string prefix = "Bearer ";
        if (found != metadata.end()) {
            const std::string value(found->second.data(), found->second.size());
            std::lock_guard lock(m_mutex);
            if (value.rfind(prefix, 0) == 0) {
                if (auto known = m_callers.find(value.substr(prefix.size())); known != m_callers.end()) {
                    caller = known->second;
                    return grpc::Status::OK;
                }
            }
        }
        return rpc::toStatus("unauthenticated", "sign in again");
    }

    std::string add(const Caller& caller) {
        const std::string token = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        std::lock_guard lock(m_mutex);
        m_callers[token] = caller;
        return token;
    }

  private:
    std::mutex m_mutex;
    std::map<std::string, Caller> m_callers;
};

struct InProcessServer::Services {
    Services(const PgParameters& database, ConnectionPoolOptions poolOptions, Sessions& sessions,
             FilesServiceOptions options)
        : pool(database, poolOptions), files(pool, sessions, std::move(options)), push(pool, sessions) {}
    ConnectionPool pool;
    FilesService files;
    PushService push;
    std::unique_ptr<grpc::Server> server;
};

InProcessServer::InProcessServer(ConnectionPoolOptions pool, FilesServiceOptions files)
    : m_sessions(std::make_unique<StandInSessions>()) {
    // The server's role logs in, as the operator's set-up lets it.
    const std::string role = projectRole(m_project.database(), "server");
    auto admin = PgConnection::connect(m_project.superuser());
    admin->exec("ALTER ROLE " + admin->quoteIdentifier(role) + " LOGIN PASSWORD " +
                admin->quoteLiteral(kServerPassword));
    m_services =
        std::make_unique<Services>(m_project.as(role, kServerPassword), pool, *m_sessions, std::move(files));

    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(&m_services->files);
    builder.RegisterService(&m_services->push);
    m_services->server = builder.BuildAndStart();
    if (!m_services->server || m_port == 0)
        throw std::runtime_error("the test's server cannot listen on 127.0.0.1");
}

InProcessServer::~InProcessServer() {
    m_services->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    m_services->server->Wait();
}

std::string InProcessServer::signedIn(const QString& email, const QString& kind, const QString& tenantId) {
    m_project.seed(email, QStringLiteral("account-pass-1"), kind, tenantId);
    auto admin = PgConnection::connect(m_project.superuser());
    const auto row = admin->exec(
        "SELECT role_name, uid, kind, coalesce(tenant_id, ''), email FROM app_users "
        "WHERE email_key = lower($1) AND deleted_at IS NULL",
        {email.toStdString()});
    Caller caller{std::string(row.text(0, 0)), std::string(row.text(0, 1)), std::string(row.text(0, 2)),
                  std::string(row.text(0, 3)), std::string(row.text(0, 4))};
    // The server may act for every account (new accounts grant it their role).
    admin->exec("GRANT " + admin->quoteIdentifier(caller.userRole) + " TO " +
                admin->quoteIdentifier(projectRole(m_project.database(), "server")));
    return m_sessions->add(caller);
}

std::shared_ptr<grpc::Channel> InProcessServer::channel(int port) const {
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port ? port : m_port),
                               grpc::InsecureChannelCredentials());
}

}  // namespace servertest
