#pragma once
// The server's Live service on 127.0.0.1, in this process, over a project database of the test server; its
// sessions are a stand-in that maps test tokens to the accounts the shared-backend tests make. The one place
// to put a real server process (with its own sign-in) in its stead.

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/live_service.h"
#include "platform/cloud/server/sessions.h"
#include "tests/platform/cloud/accounts/shared_project.h"

namespace grpc {
class Channel;
class Server;
}  // namespace grpc

namespace livetest {

// The login of `project`'s server role, as the operator's set-up gives it one.
platform::cloud::PgParameters serverLogin(accounttest::SharedProject& project);
// The account with `email` (made before, as the shared-backend tests make accounts) as the server acts for
// it; the server's role is let act for it.
platform::cloud::server::Caller callerOf(accounttest::SharedProject& project, const QString& email);

class LiveTestServer {
  public:
    explicit LiveTestServer(accounttest::SharedProject& project,
                            platform::cloud::server::ChangeFanoutOptions options = {});
    ~LiveTestServer();

    // A session of the account with `email` (made before, as the shared-backend tests make accounts).
    std::string sessionFor(const QString& email);
    // A channel of its own to the server, reconnecting quickly after the server comes back; with
    // `smallWindow`, its transport takes in little more than what its reader reads.
    std::shared_ptr<grpc::Channel> channel(bool smallWindow = false) const;

    // Ends every stream and stops the server; start() brings it back on the same port with a new service.
    void stop();
    void start();

    platform::cloud::server::ChangeFanout& fanout() { return m_live->fanout(); }

  private:
    class StandInSessions : public platform::cloud::server::Sessions {
      public:
        grpc::Status authenticate(const grpc::ServerContextBase& context,
                                  platform::cloud::server::Caller& caller) override;
        void add(const std::string& token, const platform::cloud::server::Caller& caller);

      private:
        std::mutex m_mutex;
        std::map<std::string, platform::cloud::server::Caller> m_callers;
    };

    accounttest::SharedProject& m_project;
    const platform::cloud::server::ChangeFanoutOptions m_options;
    std::unique_ptr<platform::cloud::server::ConnectionPool> m_pool;
    StandInSessions m_sessions;
    std::unique_ptr<platform::cloud::server::LiveService> m_live;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

}  // namespace livetest
