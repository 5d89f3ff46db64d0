#pragma once
// The cloud app core: the native half the host registers. It hands the module the installation's project
// options and public settings, keeps track of app instances, and sends push messages through the backend's
// relay, so that the service-account credential never reaches the module.
//
// Methods on kCloudCoreChannel:
//   initializeApp {name} -> options     deleteApp {name}     options {} -> options
// options: the cloud project options and the settings the module uses, never a secret or a credential path.
// Methods on kCloudMessagingChannel:
//   send {tokens: [text], body: JSON text of {"message": {...}}} -> [HTTP status per token, 0 unreachable]

#include <memory>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::cloud {
class EmbeddedBackend;
}

namespace platform::plugins {

constexpr const char* kCloudCoreChannel = "torvel/cloud_core";
constexpr const char* kCloudMessagingChannel = "torvel/cloud_messaging";
constexpr const char* kCloudCorePluginName = "CloudCorePlugin";

class SerialWorker;

class CloudCorePlugin : public engine::Plugin {
  public:
    CloudCorePlugin(engine::BinaryMessenger* messenger, std::shared_ptr<cloud::EmbeddedBackend> backend);
    ~CloudCorePlugin() override;

  private:
    void handleCore(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    void handleMessaging(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_core;
    engine::MethodChannel m_messaging;
    std::shared_ptr<cloud::EmbeddedBackend> m_backend;
    std::unique_ptr<SerialWorker> m_worker;
};

void registerCloudCorePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
