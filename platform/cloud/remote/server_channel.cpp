#include "platform/cloud/remote/server_channel.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/security/credentials.h>

#include <QFile>
#include <QStringList>

#include "platform/cloud/backend_error.h"
#include "platform/cloud/rpc/rpc_status.h"

namespace platform::cloud {

namespace {

// The server accepts a desktop's pings no closer than ten seconds apart (torvel_server.cpp); a desktop pings
// every 30 s, so that a dead connection shows within 40 s.
constexpr int kKeepaliveMs = 30'000;
constexpr int kKeepaliveTimeoutMs = 10'000;
// After a lost connection: first try again after one second, then back off up to five seconds, so that a
// desktop is back within seconds of its server however long it was away (gRPC spreads the tries of many
// desktops apart). (gRPC's "min reconnect backoff" is the time a connection attempt may take, left at its
// 20 s: a busy server may take a while to finish a handshake.)
constexpr int kFirstReconnectMs = 1'000;
constexpr int kLongestReconnectMs = 5'000;

std::string targetOf(const ServerAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::shared_ptr<grpc::Channel> channelTo(const ServerAddress& address) {
    grpc::SslCredentialsOptions tls;
    if (!address.caFile.empty()) {
        QFile file(QString::fromStdString(address.caFile));
        if (!file.open(QIODevice::ReadOnly))
            throw BackendError("invalid-argument", "cannot read the server's CA file " + address.caFile);
        tls.pem_root_certs = file.readAll().toStdString();
    }
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, kKeepaliveMs);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, kKeepaliveTimeoutMs);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kFirstReconnectMs);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kLongestReconnectMs);
    // A lost connection asks for the server's address again; by default that waits half a minute after the
    // last lookup, which would hold a desktop back that long after a restart of the server.
    arguments.SetInt(GRPC_ARG_DNS_MIN_TIME_BETWEEN_RESOLUTIONS_MS, kFirstReconnectMs);
    arguments.SetMaxReceiveMessageSize(static_cast<int>(rpc::kMaxMessageBytes));
    arguments.SetMaxSendMessageSize(static_cast<int>(rpc::kMaxMessageBytes));
    return grpc::CreateCustomChannel(targetOf(address), grpc::SslCredentials(tls), arguments);
}

int portOf(const QString& text) {
    bool numeric = text.isEmpty();
    const int port = text.isEmpty() ? ServerChannel::kDefaultPort : text.toInt(&numeric);
    if (!numeric || port < 1 || port > 65535)
        throw BackendError("invalid-argument", "not a port number: " + text.toStdString());
    return port;
}

// One entry of backend.host: "host", "host:port", "[v6]", "[v6]:port" or a bare v6 address.
ServerAddress addressOf(const QString& entry, const QString& defaultPort) {
    QString host = entry;
    QString port = defaultPort;
    if (entry.startsWith(QLatin1Char('['))) {
        const auto close = entry.indexOf(QLatin1Char(']'));
        const QString rest = close < 0 ? QString() : entry.mid(close + 1);
        if (close < 0 || (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))))
            throw BackendError("invalid-argument", "backend.host: not a server: " + entry.toStdString());
        host = entry.mid(1, close - 1);
        if (!rest.isEmpty())
            port = rest.mid(1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        host = entry.section(QLatin1Char(':'), 0, 0);
        port = entry.section(QLatin1Char(':'), 1);
    }
    host = host.trimmed();
    if (host.isEmpty() || host.contains(QLatin1Char(' ')))
        throw BackendError("invalid-argument", "backend.host: not a server: " + entry.toStdString());
    try {
        return {host.toStdString(), portOf(port.trimmed()), {}};
    } catch (const BackendError& e) {
        throw BackendError("invalid-argument", "backend.host " + entry.toStdString() + ": " + e.message());
    }
}

}  // namespace

ServerChannel::ServerChannel(ServerAddress address) : ServerChannel(std::vector<ServerAddress>{address}) {}

ServerChannel::ServerChannel(const std::vector<ServerAddress>& servers) {
    if (servers.empty())
        throw BackendError("invalid-argument", "no server is named");
    for (const auto& address : servers)
        m_servers.push_back({targetOf(address), channelTo(address)});
    m_target = m_servers.front().target;
}

std::shared_ptr<ServerChannel> ServerChannel::over(std::shared_ptr<grpc::Channel> channel) {
    std::shared_ptr<ServerChannel> made(new ServerChannel());
    made->m_target = "(given channel)";
    made->m_servers.push_back({made->m_target, std::move(channel)});
    return made;
}

ServerChannel::~ServerChannel() = default;

std::vector<ServerAddress> ServerChannel::addressesFrom(const InstallationSettings& settings) {
    auto value = [&settings](const char* key) { return settings.value(QLatin1String(key)).trimmed(); };
    const QString port = value("backend.port");
    try {
        portOf(port);
    } catch (const BackendError&) {
        throw BackendError("invalid-argument", "backend.port is not a port number: " + port.toStdString());
    }
    std::vector<ServerAddress> servers;
    for (const QString& entry : value("backend.host").split(QLatin1Char(','))) {
        if (entry.trimmed().isEmpty())
            continue;
        servers.push_back(addressOf(entry.trimmed(), port));
        servers.back().caFile = value("backend.caFile").toStdString();
    }
    if (servers.empty())
        throw BackendError("invalid-argument", "backend.host names no server");
    return servers;
}

std::shared_ptr<grpc::Channel> ServerChannel::channel() const {
    std::lock_guard lock(m_mutex);
    return m_servers[m_inUse].channel;
}

std::string ServerChannel::current() const {
    std::lock_guard lock(m_mutex);
    return m_servers[m_inUse].target;
}

void ServerChannel::unreachable(const grpc::Channel& channel) const {
    std::lock_guard lock(m_mutex);
    if (m_servers.size() < 2 || m_servers[m_inUse].channel.get() != &channel)
        return;  // nowhere to go, or another call moved on already
    // A server that is still connected but answers slowly (a call that ran out of time) is no reason to go
    // back to one given up on moments ago, or whose last try to connect failed: a busy network's desktops
    // did that after a server was lost, each finding the one left slow, and were found on the lost one long
    // after. One that refuses connections itself gives way to the next whatever its state.
    const auto now = std::chrono::steady_clock::now();
    const auto refused = [](const Server& server) {
        return server.channel->GetState(false) == GRPC_CHANNEL_TRANSIENT_FAILURE;
    };
    const auto givenUpLately = [&](const Server& server) {
        return server.givenUpAt && now - *server.givenUpAt < kGivenUpFor;
    };
    const bool inUseRefused = refused(m_servers[m_inUse]);
    for (std::size_t step = 1; step < m_servers.size(); ++step) {
        const std::size_t next = (m_inUse + step) % m_servers.size();
        if (!inUseRefused && (refused(m_servers[next]) || givenUpLately(m_servers[next])))
            continue;
        m_servers[m_inUse].givenUpAt = now;
        m_inUse = next;
        // It may have been given up on for a while earlier: it is tried at once.
        grpc::experimental::ChannelResetConnectionBackoff(m_servers[m_inUse].channel.get());
        return;
    }
}

bool ServerChannel::unanswered(const grpc::Status& status) {
    if (status.error_code() != grpc::StatusCode::UNAVAILABLE &&
        status.error_code() != grpc::StatusCode::DEADLINE_EXCEEDED)
        return false;
    // The server names its own refusals ("unavailable: the database ..."); all its peers share its database.
    const rpc::RpcError error = rpc::fromStatus(status);
    return status.error_message().rfind(error.code + ": ", 0) != 0;
}

void ServerChannel::prepare(grpc::ClientContext& context, const std::string& token,
                            std::chrono::milliseconds deadline) {
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    if (!token.empty())
        context.AddMetadata("authorization", "Bearer " + token);
}

}  // namespace platform::cloud
