#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/engine.h"
#include "platform/plugins/common/serial_worker.h"

namespace platform::plugins {

using engine::Bytes;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

QString text(const EncodableValue& arguments, const char* name) {
    const EncodableValue& value = arguments[name];
    return value.is<std::string>() ? QString::fromStdString(value.as<std::string>()) : QString();
}

EncodableValue textValue(const QString& value) {
    return EncodableValue(value.toStdString());
}

EncodableValue objectValue(const cloud::StoredObject& object) {
    return EncodableValue(
        EncodableMap{{EncodableValue("path"), textValue(object.path)},
                     {EncodableValue("contentType"), textValue(object.contentType)},
                     {EncodableValue("size"), EncodableValue(static_cast<std::int64_t>(object.size))}});
}

// The file store speaks in StorageError; the channel speaks in codes.
template <typename Job>
EncodableValue translated(Job job) {
    try {
        return job();
    } catch (const cloud::StorageError& e) {
        throw ChannelError(e.code(), e.message());
    }
}

}  // namespace

CloudStoragePlugin::CloudStoragePlugin(engine::BinaryMessenger* messenger,
                                       std::shared_ptr<cloud::EmbeddedBackend> backend)
    : m_channel(messenger, kCloudStorageChannel),
      m_backend(std::move(backend)),
      m_worker(std::make_unique<SerialWorker>()) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

CloudStoragePlugin::~CloudStoragePlugin() {
    m_channel.setMethodCallHandler(nullptr);
    m_worker.reset();
}

void CloudStoragePlugin::handle(const engine::MethodCall& call,
                                std::unique_ptr<engine::MethodResult> result) {
    if (!m_backend->isOpen()) {
        result->error("unavailable", m_backend->openError().toStdString());
        return;
    }
    auto backend = m_backend;
    const EncodableValue& arguments = call.arguments;
    QString path = text(arguments, "path");
    QString url = text(arguments, "url");
    const std::string& method = call.method;

    if (method == "putData") {
        const auto* bytes = arguments["bytes"].getIf<Bytes>();
        QByteArray data =
            bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : QByteArray();
        QString contentType = text(arguments, "contentType");
        m_worker->answer(std::move(result), [backend, path, data, contentType] {
            return translated(
                [&] { return objectValue(backend->files().putBytes(path, data, contentType)); });
        });
    } else if (method == "putFile") {
        QString file = text(arguments, "file");
        QString contentType = text(arguments, "contentType");
        m_worker->answer(std::move(result), [backend, path, file, contentType] {
            return translated([&] { return objectValue(backend->files().putFile(path, file, contentType)); });
        });
    } else if (method == "getData") {
        m_worker->answer(std::move(result), [backend, path] {
            return translated([&] {
                QByteArray data = backend->files().getBytes(path);
                return EncodableValue(Bytes(data.begin(), data.end()));
            });
        });
    } else if (method == "delete") {
        m_worker->answer(std::move(result), [backend, path] {
            return translated([&] {
                backend->files().remove(path);
                return EncodableValue();
            });
        });
    } else if (method == "downloadUrl") {
        m_worker->answer(std::move(result), [backend, path] {
            return translated([&] {
                backend->files().metadata(path);  // "object-not-found" for an object that is not there
                return textValue(backend->files().downloadAddress(path));
            });
        });
    } else if (method == "refFromUrl") {
        m_worker->answer(std::move(result), [backend, url] {
            return translated([&] { return textValue(backend->files().referenceFromDownloadAddress(url)); });
        });
    } else if (method == "localFile") {
        m_worker->answer(std::move(result), [backend, url] {
            return translated([&] { return textValue(backend->files().localFileFor(url)); });
        });
    } else if (method == "hostWord") {
        result->success(textValue(backend->files().hostWord()));
    } else {
        result->notImplemented(method);
    }
}

void registerCloudStoragePlugin(engine::PluginRegistrar* registrar) {
    auto backend = cloud::EmbeddedBackend::shared(QString::fromStdString(registrar->engine()->assetsPath()));
    registrar->addPlugin(std::make_unique<CloudStoragePlugin>(registrar->messenger(), std::move(backend)));
}

}  // namespace platform::plugins
