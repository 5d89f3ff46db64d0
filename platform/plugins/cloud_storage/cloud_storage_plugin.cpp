/*
 * Answers the storage client's calls from the backend's file store. handle rejects every call
 * while the backend is closed and reads the common path and url arguments once. Each storage
 * operation then goes to a single serial worker, so file-store calls run off the UI thread one at
 * a time; only hostWord answers at once. For putFile it checks the progress channel and opens the
 * source through ReadableFiles, excluding the backend folder, the settings file and the
 * credential. It then streams the file into the store while progressSender thins out the progress
 * reports and forwards them to the UI thread.
 */
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"

#include <unistd.h>

#include <QScopeGuard>

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/engine.h"
#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/common/serial_worker.h"
#include "platform/plugins/common/ui_thread_sender.h"
#include "platform/plugins/file_selector/readable_files.h"

namespace platform::plugins {

using engine::Bytes;
using engine::EncodableMap;
using engine::EncodableValue;
namespace protocol = cloud_storage_protocol;

namespace {

EncodableValue textValue(const QString& value) {
    return EncodableValue(value.toStdString());
}

// The size goes out as a 64-bit integer, the type the client's progress and object readers expect
// for counts.
EncodableValue objectValue(const cloud::StoredObject& object) {
    return EncodableValue(
        EncodableMap{{EncodableValue("path"), textValue(object.path)},
                     {EncodableValue("contentType"), textValue(object.contentType)},
                     {EncodableValue("size"), EncodableValue(static_cast<std::int64_t>(object.size))}});
}

}  // namespace

CloudStoragePlugin::CloudStoragePlugin(engine::BinaryMessenger* messenger,
                                       std::shared_ptr<cloud::EmbeddedBackend> backend)
    : m_messenger(messenger),
      m_channel(messenger, kCloudStorageChannel),
      m_backend(std::move(backend)),
      m_worker(std::make_unique<SerialWorker>()),
      m_events(std::make_unique<QObject>()) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

CloudStoragePlugin::~CloudStoragePlugin() {
    m_channel.setMethodCallHandler(nullptr);
    // The worker goes before m_events, so a copy still running sends its progress through a
    // context that still exists.
    m_worker.reset();  // waits for a copy that is running
    m_events.reset();
}

std::function<void(qint64, qint64)> CloudStoragePlugin::progressSender(const std::string& channel) const {
    // With no channel the copy gets an empty function, and no progress is reported.
    if (channel.empty())
        return {};
    auto send = uiThreadSender(m_events.get(), m_messenger, channel);
    // The last step is shared through a pointer because the returned function is copied into the
    // worker's job. Starting at -1 ensures the first report, (0, total), is always sent.
    auto lastStep = std::make_shared<qint64>(-1);
    // Runs on the worker; the envelope travels from the UI thread, ahead of the call's answer.
    return [send, lastStep](qint64 sent, qint64 total) {
        // Worked example with a step size of 5: 37 of 200 bytes is 18 percent, and 18 / 5 gives
        // step 3. Later calls are sent only once the step changes, and a total of 0 always gives
        // step 0. The final call, where sent equals total, is always sent.
        const qint64 step = total > 0 ? sent * 100 / total / protocol::kProgressStepPercent : 0;
        if (sent != total && step == *lastStep)
            return;
        *lastStep = step;
        send(engine::encodeSuccessEnvelope(
            EncodableValue(EncodableMap{{EncodableValue("sent"), EncodableValue(std::int64_t{sent})},
                                        {EncodableValue("total"), EncodableValue(std::int64_t{total})}})));
    };
}

void CloudStoragePlugin::handle(const engine::MethodCall& call,
                                std::unique_ptr<engine::MethodResult> result) {
    // A closed backend fails every method "unavailable", hostWord included.
    if (!m_backend->isOpen()) {
        result->error("unavailable", m_backend->openError().toStdString());
        return;
    }
    // Each job captures its own copy of the backend pointer, which keeps the backend alive until
    // the job finishes.
    auto backend = m_backend;
    const EncodableValue& arguments = call.arguments;
    QString path = textArgument(arguments, "path");
    QString url = textArgument(arguments, "url");
    const std::string& method = call.method;

    if (method == "putData") {
        // A bytes argument that is missing or of another type stores an empty object.
        const auto* bytes = arguments["bytes"].getIf<Bytes>();
        QByteArray data =
            bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : QByteArray();
        QString contentType = textArgument(arguments, "contentType");
        m_worker->answer(std::move(result), [backend, path, data, contentType] {
            return objectValue(backend->files().putBytes(path, data, contentType));
        });
    } else if (method == "putFile") {
        QString file = textArgument(arguments, "file");
        QString contentType = textArgument(arguments, "contentType");
        const std::string progressChannel = textArgument(arguments, "progressChannel").toStdString();
        // rfind at position 0 is a prefix test, so progress envelopes only go to channels named
        // the way the client's nextProgressChannel names them.
        if (!progressChannel.empty() && progressChannel.rfind(protocol::kProgressChannelPrefix, 0) != 0) {
            result->error("invalid-argument", "progress needs a channel of its own");
            return;
        }
        // The sender is built here on the UI thread, where the plugin's context and messenger are
        // used.
        auto progress = progressSender(progressChannel);
        // What the module must never have uploaded, wherever it lies.
        QStringList excluded{backend->folder(), InstallationSettings::filePath(),
                             backend->settings().value(QStringLiteral("messaging.credentialPath"))};
        m_worker->answer(std::move(result), [backend, path, file, contentType, excluded, progress] {
            const int source = ReadableFiles::open(file, excluded);
            // The guard closes the descriptor when the job ends, whether putStream returns or
            // throws.
            const auto closeSource = qScopeGuard([source] { ::close(source); });
            // putStream gets the size limit along with the descriptor, so the limit applies to the
            // bytes actually copied, not a size checked beforehand.
            return objectValue(backend->files().putStream(path, source, contentType,
                                                          protocol::kMaxUploadFileBytes, progress));
        });
    } else if (method == "getData") {
        m_worker->answer(std::move(result), [backend, path] {
            QByteArray data = backend->files().getBytes(path);
            return EncodableValue(Bytes(data.begin(), data.end()));
        });
    } else if (method == "delete") {
        m_worker->answer(std::move(result), [backend, path] {
            backend->files().remove(path);
            return EncodableValue();
        });
    } else if (method == "downloadUrl") {
        m_worker->answer(std::move(result), [backend, path] {
            // The metadata lookup exists only for its failure: without it, a download address
            // would be returned for an object that does not exist.
            backend->files().metadata(path);  // "object-not-found" for an object that is not there
            return textValue(backend->files().downloadAddress(path));
        });
    } else if (method == "refFromUrl") {
        m_worker->answer(std::move(result), [backend, url] {
            return textValue(backend->files().referenceFromDownloadAddress(url));
        });
    } else if (method == "localFile") {
        m_worker->answer(std::move(result),
                         [backend, url] { return textValue(backend->files().localFileFor(url)); });
    } else if (method == "hostWord") {
        // Known from the settings: asking the file store would reach for the server on the UI thread.
        result->success(textValue(backend->hostWord()));
    } else {
        // Names this client does not send, such as a misspelled method, answer as not implemented.
        result->notImplemented(method);
    }
}

// The backend is fetched through EmbeddedBackend::shared with the same assets path the core plugin
// uses.
void registerCloudStoragePlugin(engine::PluginRegistrar* registrar) {
    auto backend = cloud::EmbeddedBackend::shared(QString::fromStdString(registrar->engine()->assetsPath()));
    registrar->addPlugin(std::make_unique<CloudStoragePlugin>(registrar->messenger(), std::move(backend)));
}

}  // namespace platform::plugins
