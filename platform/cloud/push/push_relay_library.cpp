// The push relay as a library of its own (it brings HTTP, TLS and the signing code), loaded by the cloud
// core plug-in with the first push message it sends.

#include "platform/cloud/push/push_relay.h"

// Sends `operation`: true with the statuses, or false with the code and the message of the failure.
extern "C" __attribute__((visibility("default"))) bool torvel_push_relay_send(
    const platform::cloud::PushRelayConfig& config, const platform::cloud::SendOperation& operation,
    QList<int>& statuses, std::string& code, std::string& message) {
    try {
        statuses = platform::cloud::PushRelay(config).send(operation);
        return true;
    } catch (const platform::cloud::PushError& error) {
        code = error.code();
        message = error.message();
        return false;
    }
}
