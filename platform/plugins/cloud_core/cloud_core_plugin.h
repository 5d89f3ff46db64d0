#pragma once
// The cloud app core: the native half the host registers. It hands the module the installation's project
// options and public settings, keeps track of app instances, and queues push messages for the backend's
// sender (the relay beside the shared server, or this installation's own sender on the embedded backend),
// so that the service-account credential never reaches the module.
//
// Methods on kCloudCoreChannel:
//   initializeApp {name} -> options     deleteApp {name}     options {} -> options
// options: the cloud project options and the settings the module uses, never a secret or a credential path.
// Sent to the module on kCloudCoreChannel:
//   optionsChanged {options}   the gym network's server, reached again, gave network settings of its own
// A backend that cannot be opened fails every call "unavailable" with the reason; when only the gym
// network's server kept it closed (out of reach), initializeApp asks the server again, and its failure
// carries the details {serverOutOfReach: true}.
// Methods on kCloudMessagingChannel:
//   send {tokens: [text], body: JSON text of {"message": {...}}} -> [HTTP status per token, 0 unreachable]
//     answered once the sender has recorded the outcome; "deadline-exceeded" when it has not within the
//     send deadline (the message stays queued and will still be sent).

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::cloud {
class EmbeddedBackend;
class PushQueue;
}  // namespace platform::cloud

namespace platform::plugins {

constexpr const char* kCloudCoreChannel = "torvel/cloud_core";
constexpr const char* kCloudMessagingChannel = "torvel/cloud_messaging";
constexpr const char* kCloudCorePluginName = "CloudCorePlugin";

namespace cloud_core_protocol {
inline constexpr const char* kServerOutOfReach = "serverOutOfReach";
inline constexpr const char* kOptionsChanged = "optionsChanged";
inline engine::EncodableValue serverOutOfReachDetails() {
    return engine::EncodableValue(
        engine::EncodableMap{{engine::EncodableValue(kServerOutOfReach), engine::EncodableValue(true)}});
}
}  // namespace cloud_core_protocol

class SerialWorker;

class CloudCorePlugin : public engine::Plugin {
  public:
    // Push messages go to `pushQueue`; without one, on the shared backend to the server's queue (sending as
    // the signed-in user), on the embedded backend to its own queue, which starts sending what an earlier run
    // left queued at once when the installation's messaging settings are complete.
    CloudCorePlugin(engine::BinaryMessenger* messenger, std::shared_ptr<cloud::EmbeddedBackend> backend,
                    std::shared_ptr<cloud::PushQueue> pushQueue = nullptr);
    ~CloudCorePlugin() override;

    // How long a send waits for its outcome before it answers "deadline-exceeded".
    static constexpr std::chrono::milliseconds kSendDeadline{30000};
    void setSendDeadline(std::chrono::milliseconds deadline) { m_sendDeadline = deadline; }

  private:
    void handleCore(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    void handleMessaging(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    // Tells the module of the options the server's new network settings make.
    void sendOptions();

    engine::MethodChannel m_core;
    engine::MethodChannel m_messaging;
    std::shared_ptr<cloud::EmbeddedBackend> m_backend;
    std::shared_ptr<cloud::PushQueue> m_pushQueue;  // null: push messages are not configured
    std::chrono::milliseconds m_sendDeadline = kSendDeadline;
    std::unique_ptr<SerialWorker> m_worker;
    std::unique_ptr<SerialWorker> m_sendWorker;  // sends wait for their outcome without holding up the rest
    std::unique_ptr<QObject> m_uiThread;         // brings the backend's word of new settings to the UI thread
    std::optional<int> m_settingsWatch;
};

void registerCloudCorePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
