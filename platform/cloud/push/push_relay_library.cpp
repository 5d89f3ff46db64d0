// The push relay as a library of its own (it brings HTTP, TLS and the signing code), loaded by the cloud
// core plug-in with the first push message it sends.

#include <memory>
#include <mutex>

#include "platform/cloud/push/push_relay.h"

namespace {

// One relay for as long as the program sends with the same settings, so that the access token it holds
// serves the messages that follow.
std::shared_ptr<const platform::cloud::PushRelay> relayFor(const platform::cloud::PushRelayConfig& config) {
    static std::mutex mutex;
    static std::shared_ptr<const platform::cloud::PushRelay> relay;
    static platform::cloud::PushRelayConfig relayConfig;
    std::lock_guard lock(mutex);
    if (!relay || relayConfig.credentialPath != config.credentialPath ||
        relayConfig.messagingBaseAddress != config.messagingBaseAddress ||
        relayConfig.projectId != config.projectId) {
        relay = std::make_shared<const platform::cloud::PushRelay>(config);
        relayConfig = config;
    }
    return relay;
}

}  // namespace

// Sends `operation`: true with the statuses, or false with the code and the message of the failure.
extern "C" __attribute__((visibility("default"))) bool torvel_push_relay_send(
    const platform::cloud::PushRelayConfig& config, const platform::cloud::SendOperation& operation,
    QList<int>& statuses, std::string& code, std::string& message) {
    try {
        statuses = relayFor(config)->send(operation);
        return true;
    } catch (const platform::cloud::PushError& error) {
        code = error.code();
        message = error.message();
        return false;
    }
}
