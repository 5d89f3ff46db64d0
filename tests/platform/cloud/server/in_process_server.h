#pragma once
// The network's server for the tests of its file and push services: in this process, on 127.0.0.1, over a
// project database of the test server, holding the Files and Push services and a stand-in for the sessions
// that sign-in issues. Accounts are made as the operator makes them (SharedProject::seed) and signed in
// here; this is the one place to swap for the real server process once sign-in is on the same branch.

#include <QString>

#include <memory>
#include <string>

#include "platform/cloud/server/files_service.h"
#include "tests/platform/cloud/accounts/shared_project.h"

namespace grpc {
class Channel;
}

namespace servertest {

class InProcessServer {
  public:
    explicit InProcessServer(platform::cloud::server::ConnectionPoolOptions pool = {},
                             platform::cloud::server::FilesServiceOptions files = {});
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    accounttest::SharedProject& project() { return m_project; }
    // Makes an account of `kind` ("super", "owner", "coach", "player") in gym `tenantId` (none when empty)
    // and signs it in: the session token its calls carry.
    std::string signedIn(const QString& email, const QString& kind, const QString& tenantId = {});

    int port() const { return m_port; }
    // A channel to the server at `port` (the server's own unless a proxy stands between).
    std::shared_ptr<grpc::Channel> channel(int port = 0) const;

  private:
    class StandInSessions;
    struct Services;

    accounttest::SharedProject m_project;
    std::unique_ptr<StandInSessions> m_sessions;
    std::unique_ptr<Services> m_services;
    int m_port = 0;
};

}  // namespace servertest
