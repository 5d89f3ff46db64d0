/*
 * Asks the network's Settings service for its key-value settings and lays the ones the
 * installation knows over the desktop's own. fetchNetworkSettings tries the channel's servers in
 * turn and marks each one that gives no answer as unreachable. It stops at the first answer,
 * whether a success or a refusal. A failure at the end throws, with unavailable or
 * deadline-exceeded reported as network-request-failed. withNetworkSettings copies only keys
 * listed in InstallationSettings::knownKeys() and drops the rest.
 */
#include "platform/cloud/remote/network_settings.h"

#include <grpcpp/grpcpp.h>

#include "platform/cloud/backend_error.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace platform::cloud {

QMap<QString, QString> fetchNetworkSettings(const ServerChannel& channel,
                                            std::chrono::milliseconds deadline) {
    ::torvel::rpc::NetworkSettingsReply reply;
    grpc::Status status;
    // Each of the network's servers in turn, until one answers.
    for (std::size_t tried = 0; tried < channel.servers(); ++tried) {
        const auto server = channel.channel();
        auto stub = ::torvel::rpc::Network::NewStub(server);
        grpc::ClientContext context;
        ServerChannel::prepare(context, {}, deadline);
        status = stub->Settings(&context, ::torvel::rpc::Empty(), &reply);
        if (!ServerChannel::unanswered(status))
            break;
        channel.unreachable(*server);
    }
    // When servers() is zero the loop never runs. The default grpc::Status is OK, so an empty map
    // comes back.
    if (!status.ok()) {
        const rpc::RpcError error = rpc::fromStatus(status);
        const bool unreachable = error.code == "unavailable" || error.code == "deadline-exceeded";
        throw BackendError(unreachable ? "network-request-failed" : error.code, error.message);
    }
    QMap<QString, QString> settings;
    for (const auto& [key, value] : reply.settings())
        settings.insert(QString::fromStdString(key), QString::fromStdString(value));
    return settings;
}

InstallationSettings withNetworkSettings(InstallationSettings settings,
                                         const QMap<QString, QString>& network) {
    for (auto it = network.begin(); it != network.end(); ++it) {
        if (InstallationSettings::knownKeys().contains(it.key()))
            settings.setValue(it.key(), it.value());
    }
    return settings;
}

}  // namespace platform::cloud
