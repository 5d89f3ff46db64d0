#pragma once
// The cloud document store: the native half the host registers, answering the module's store client from
// the installation's database (see cloud_store_protocol.h for what travels).

#include <QObject>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::cloud {
class EmbeddedBackend;
class ListenerRegistration;
}  // namespace platform::cloud

namespace platform::plugins {

constexpr const char* kCloudStoreChannel = "torvel/cloud_store";
constexpr const char* kCloudStorePluginName = "CloudStorePlugin";

class SerialWorker;

class CloudStorePlugin : public engine::Plugin {
  public:
    CloudStorePlugin(engine::BinaryMessenger* messenger, std::shared_ptr<cloud::EmbeddedBackend> backend);
    ~CloudStorePlugin() override;

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    void listen(const engine::EncodableValue& arguments, std::unique_ptr<engine::MethodResult> result);
    void cancel(const std::string& channel);

    engine::BinaryMessenger* m_messenger;
    engine::MethodChannel m_channel;
    std::shared_ptr<cloud::EmbeddedBackend> m_backend;
    std::unique_ptr<SerialWorker> m_worker;
    std::unique_ptr<QObject> m_events;  // snapshots reach the UI thread through it
    std::map<std::string, std::unique_ptr<cloud::ListenerRegistration>> m_listeners;
};

void registerCloudStorePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
