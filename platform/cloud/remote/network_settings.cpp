#include "platform/cloud/remote/network_settings.h"

#include <grpcpp/grpcpp.h>

#include "platform/cloud/backend_error.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace platform::cloud {

QMap<QString, QString> fetchNetworkSettings(const ServerChannel& channel,
                                            std::chrono::milliseconds deadline) {
    auto stub = ::torvel::rpc::Network::NewStub(channel.channel());
    grpc::ClientContext context;
    ServerChannel::prepare(context, {}, deadline);
    ::torvel::rpc::NetworkSettingsReply reply;
    const grpc::Status status = stub->Settings(&context, ::torvel::rpc::Empty(), &reply);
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
