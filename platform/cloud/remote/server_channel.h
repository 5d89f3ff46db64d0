#pragma once
// The desktop's connection to the network's server: a gRPC channel over HTTP/2 and TLS, checked against
// the CA the settings name (backend.caFile), with keepalive pings and reconnection with back-off. Every
// client of the server (accounts, documents, live announcements, files) takes its channel from here at each
// call; each call adds the session token of its user with authorize().
//
// A network may run several servers on one database (backend.host lists them). The desktop uses one at a
// time, with a channel of its own (its certificate checked against its own name), and moves to the next in
// the list when a client tells it that the one in use did not answer (unreachable()): the sessions and the
// batch ids live in the database, so the same token is good there and a batch sent again lands once.
// (gRPC's own balancing over several addresses would check every server's certificate against one name, and
// takes addresses rather than host names: a channel per server keeps each one's own name.)
//
// gRPC's headers stay out of this one. Thread-safe.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/installation_settings.h"

namespace grpc {
class Channel;
class ClientContext;
class Status;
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

    // Throws BackendError("invalid-argument") when a CA file cannot be read or no server is given.
    explicit ServerChannel(ServerAddress address);
    explicit ServerChannel(const std::vector<ServerAddress>& servers);
    // One channel made elsewhere, used as it is (nowhere to move to).
    static std::shared_ptr<ServerChannel> over(std::shared_ptr<grpc::Channel> channel);
    ~ServerChannel();
    ServerChannel(const ServerChannel&) = delete;
    ServerChannel& operator=(const ServerChannel&) = delete;

    // From the installation's settings: backend.host (one host, or several separated by commas, each
    // optionally "host:port" or "[v6 address]:port"), backend.port (for a host without one; kDefaultPort when
    // empty) and backend.caFile. Throws BackendError("invalid-argument") when they name no server.
    static std::vector<ServerAddress> addressesFrom(const InstallationSettings& settings);

    // The channel of the server in use now.
    std::shared_ptr<grpc::Channel> channel() const;
    // "host:port" of the first server listed, which names the network a kept session and the offline cache
    // belong to (the same whichever of its servers answers).
    const std::string& target() const { return m_target; }
    // "host:port" of the server in use now.
    std::string current() const;

    // Word that a call on `channel` failed without an answer from its server: when it is the server in use,
    // the next in the list is used from now on; while the one in use is still connected (slow rather than
    // gone), passing over those that could not be connected to at their last try or were given up on in the
    // last kGivenUpFor (the one in use stays when every other one is passed over).
    void unreachable(const grpc::Channel& channel) const;
    // How many servers the network lists.
    std::size_t servers() const { return m_servers.size(); }
    // Whether a call's failure means that its server did not answer (no connection, or no answer in time),
    // rather than an answer of the server's.
    static bool unanswered(const grpc::Status& status);

    // Prepares a call's context: its deadline, and the session's token when one is given.
    static void prepare(grpc::ClientContext& context, const std::string& token,
                        std::chrono::milliseconds deadline = kCallDeadline);

  private:
    // How long a server given up on is passed over while the one in use is still connected.
    static constexpr std::chrono::seconds kGivenUpFor{30};

    struct Server {
        std::string target;
        std::shared_ptr<grpc::Channel> channel;
        std::optional<std::chrono::steady_clock::time_point> givenUpAt;  // when it was last moved away from
    };
    ServerChannel() = default;

    std::string m_target;
    mutable std::vector<Server> m_servers;
    mutable std::mutex m_mutex;
    mutable std::size_t m_inUse = 0;
};

}  // namespace platform::cloud
