#pragma once
// The network's server for the tests of its file and push services: the real server (TorvelServer, with its
// sessions and sign-in) in this process, so that a test may give it options of its own (a pool of one, a
// short wait for an upload's next chunk), on 127.0.0.1 over a project database of the test server, set up
// as the operator sets it up (`korvane-cloud server init`, a certificate of a throwaway authority).
// Accounts are made as the screens make them: the super administrator makes a gym's owner and then the
// gym's document naming him, the owner makes its coaches, a coach its players; each signs in through
// Accounts.SignIn.

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/cloud/server/files_service.h"
#include "platform/cloud/server/torvel_server.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/support/torvel_server_process.h"

namespace grpc {
class Channel;
}

namespace platform::cloud {
class RemoteAccounts;
}

namespace servertest {

class InProcessServer {
  public:
    // The network's super administrator, and every account's password.
    static constexpr const char* kAdmin = "super@torvel.example";
    static constexpr const char* kPassword = "account-pass-1";

    // `adjust`, when given, changes the server's options last (a call rate no desktop reaches, ...).
    explicit InProcessServer(platform::cloud::server::ConnectionPoolOptions pool = {},
                             platform::cloud::server::FilesServiceOptions files = {},
                             std::function<void(platform::cloud::server::TorvelServerOptions&)> adjust = {});
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    accounttest::SharedProject& project() { return m_project; }
    // Signs in the account with `email`, of `kind` ("super": the network's administrator, kAdmin; "owner",
    // "coach", "player") in gym `tenantId`, making it first as the screens do when it is new; the session
    // token its calls carry. A gym's owner is owner@<gym>.example and its first coach coach@<gym>.example
    // (gym in lower case), made when a coach or player of a gym without them is asked for.
    std::string signedIn(const QString& email, const QString& kind, const QString& tenantId = {});

    // The uid of the account with `email`, which signedIn() signed in.
    std::string uidOf(const QString& email);
    // The login of the server's own role, as its pool connects.
    platform::cloud::PgParameters serverLogin() const { return m_network.serverRole(); }

    int port() const;
    // The server's address, with the authority that signed its certificate.
    platform::cloud::ServerAddress address() const;
    // A channel to the server at `port` (the server's own unless a proxy stands between), over TLS.
    std::shared_ptr<grpc::Channel> channel(int port = 0) const;
    // The live streams the server holds open.
    std::size_t liveStreams() const;

  private:
    // The program of `email`'s desktop, signed in (made first when new).
    platform::cloud::RemoteAccounts& desktop(const QString& email, const QString& kind, const QString& gym);

    accounttest::SharedProject m_project;
    testsupport::TorvelServerProcess m_network;
    std::unique_ptr<platform::cloud::server::TorvelServer> m_server;
    QTemporaryDir m_desktops;
    std::map<QString, std::unique_ptr<platform::cloud::RemoteAccounts>> m_signedIn;
};

}  // namespace servertest
