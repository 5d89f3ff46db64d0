#pragma once
// The network's own settings, which every desktop takes from its server so that it needs only the server's
// address and CA: the super administrator's e-mail, the push click action, the support phone and the web
// addresses, from the server's configuration. The super administrator's e-mail, when the configuration
// names none, is the one of the account `korvane-cloud server init` made. Nothing here is secret: no
// session is asked for.

#include <map>
#include <string>
#include <vector>

#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud::server {

// The settings a desktop takes from its server, by the names the installation settings give them.
const std::vector<std::string>& networkSettingKeys();

class NetworkService final : public ::torvel::rpc::Network::Service {
  public:
    NetworkService(ConnectionPool& pool, const InstallationSettings& configuration);

    grpc::Status Settings(grpc::ServerContext* context, const ::torvel::rpc::Empty* request,
                          ::torvel::rpc::NetworkSettingsReply* reply) override;

  private:
    ConnectionPool& m_pool;
    std::map<std::string, std::string> m_settings;
};

}  // namespace platform::cloud::server
