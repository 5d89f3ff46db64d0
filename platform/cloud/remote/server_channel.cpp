#include "platform/cloud/remote/server_channel.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/security/credentials.h>

#include <QFile>

#include "platform/cloud/backend_error.h"

namespace platform::cloud {

namespace {

// The server accepts a desktop's pings no closer than ten seconds apart (torvel_server.cpp); a desktop pings
// every 30 s, so that a dead connection shows within 40 s.
constexpr int kKeepaliveMs = 30'000;
constexpr int kKeepaliveTimeoutMs = 10'000;
// After a lost connection: first try again after one second, then back off up to half a minute. (gRPC's
// "min reconnect backoff" is the time a connection attempt may take, left at its 20 s: a busy server may
// take a while to finish a handshake.)
constexpr int kFirstReconnectMs = 1'000;
constexpr int kLongestReconnectMs = 30'000;
constexpr int kMostMessageBytes = 16 * 1024 * 1024;

}  // namespace

ServerChannel::ServerChannel(ServerAddress address)
    : m_target(address.host + ":" + std::to_string(address.port)) {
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
    arguments.SetMaxReceiveMessageSize(kMostMessageBytes);
    arguments.SetMaxSendMessageSize(kMostMessageBytes);
    m_channel = grpc::CreateCustomChannel(m_target, grpc::SslCredentials(tls), arguments);
}

ServerChannel::~ServerChannel() = default;

ServerAddress ServerChannel::addressFrom(const InstallationSettings& settings) {
    auto value = [&settings](const char* key) { return settings.value(QLatin1String(key)).trimmed(); };
    ServerAddress address;
    address.host = value("backend.host").toStdString();
    if (address.host.empty())
        throw BackendError("invalid-argument", "backend.host names no server");
    const QString port = value("backend.port");
    bool numeric = port.isEmpty();
    address.port = port.isEmpty() ? kDefaultPort : port.toInt(&numeric);
    if (!numeric || address.port < 1 || address.port > 65535)
        throw BackendError("invalid-argument", "backend.port is not a port number: " + port.toStdString());
    address.caFile = value("backend.caFile").toStdString();
    return address;
}

void ServerChannel::prepare(grpc::ClientContext& context, const std::string& token,
                            std::chrono::milliseconds deadline) {
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    if (!token.empty())
        context.AddMetadata("authorization", "Bearer " + token);
}

}  // namespace platform::cloud
