#pragma once
// The desktop's one connection to the network's server: a gRPC channel over HTTP/2 and TLS, checked against
// the CA the settings name (backend.caFile), with keepalive pings and reconnection with back-off. Every
// client of the server (accounts, documents, live announcements, files) makes its stubs on this channel;
// each call adds the session token of its user with authorize().
//
// gRPC's headers stay out of this one.

#include <chrono>
#include <memory>
#include <string>

#include "platform/settings/installation_settings.h"

namespace grpc {
class Channel;
class ClientContext;
}  // namespace grpc

namespace platform::cloud {

struct ServerAddress {
    std::string host;
    int port = 0;
    std::string caFile;  // PEM; empty trusts the system's authorities
};

class ServerChannel {
  public:
    static constexpr int kDefaultPort = 7443;
    // How long one call may take before it fails "deadline-exceeded" (sign-in hashes a password on purpose).
    static constexpr std::chrono::seconds kCallDeadline{20};

    // Throws BackendError("invalid-argument") when the CA file cannot be read.
    explicit ServerChannel(ServerAddress address);
    ~ServerChannel();
    ServerChannel(const ServerChannel&) = delete;
    ServerChannel& operator=(const ServerChannel&) = delete;

    // From the installation's settings: backend.host, backend.port (kDefaultPort when empty) and
    // backend.caFile. Throws BackendError("invalid-argument") when they name no server.
    static ServerAddress addressFrom(const InstallationSettings& settings);

    const std::shared_ptr<grpc::Channel>& channel() const { return m_channel; }
    // "host:port", which also names the server a kept session belongs to.
    const std::string& target() const { return m_target; }

    // Prepares a call's context: its deadline, and the session's token when one is given.
    static void prepare(grpc::ClientContext& context, const std::string& token,
                        std::chrono::milliseconds deadline = kCallDeadline);

  private:
    std::string m_target;
    std::shared_ptr<grpc::Channel> m_channel;
};

}  // namespace platform::cloud
