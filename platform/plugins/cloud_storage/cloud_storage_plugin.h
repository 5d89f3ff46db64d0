#pragma once
// Cloud file storage: the native half the host registers, answering the module's storage client from the
// installation's file store.
//
// Methods on kCloudStorageChannel (maps in):
//   putData {path, bytes, contentType} -> object
//   putFile {path, file, contentType, progressChannel (optional)} -> object
//   getData {path} -> bytes                          delete {path}
//   downloadUrl {path} -> text                       refFromUrl {url} -> path
//   localFile {url} -> local file path               hostWord {} -> text
// object: {path, contentType, size}
//
// putFile reads only files the module may hand over (see ReadableFiles): picked by the user through the
// file selector, or inside the program's own folders, never the backend's data, the service credential or
// the settings file; others fail "unauthorized". It copies the file into the store a chunk at a time, never
// holding it whole, refuses one larger than kMaxUploadFileBytes with "file-too-large" (also when it grows
// past it while being copied) and reports progress on `progressChannel` (see cloud_storage_protocol.h).

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/plugins/cloud_storage/cloud_storage_protocol.h"

namespace platform::cloud {
class EmbeddedBackend;
}

namespace platform::plugins {

constexpr const char* kCloudStorageChannel = "torvel/cloud_storage";
constexpr const char* kCloudStoragePluginName = "CloudStoragePlugin";

class SerialWorker;

class CloudStoragePlugin : public engine::Plugin {
  public:
    CloudStoragePlugin(engine::BinaryMessenger* messenger, std::shared_ptr<cloud::EmbeddedBackend> backend);
    ~CloudStoragePlugin() override;

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    // What the copy calls with its progress: sends the steps worth telling on `channel`, from the UI thread.
    std::function<void(qint64, qint64)> progressSender(const std::string& channel) const;

    engine::BinaryMessenger* m_messenger;
    engine::MethodChannel m_channel;
    std::shared_ptr<cloud::EmbeddedBackend> m_backend;
    std::unique_ptr<SerialWorker> m_worker;
    std::unique_ptr<QObject> m_events;  // progress reaches the UI thread through it
};

void registerCloudStoragePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
