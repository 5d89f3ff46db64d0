/*
 * Serves two method channels for the module: one answers app start-up and option queries from the
 * installation's backend, the other turns send requests into push-queue entries and waits for
 * their outcome. The constructor picks the push queue: the one passed in, or else the shared
 * backend's server queue, or else an embedded queue built from the messaging settings. On the
 * shared backend it also watches network settings and pushes new options to the module from the UI
 * thread. Slow work runs on two serial workers, one for opening the backend and deleting instances
 * and one for sends, so a send waiting out its deadline never delays initializeApp.
 */
#include "platform/plugins/cloud_core/cloud_core_plugin.h"

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/cloud/push/embedded_push_queue.h"
#include "platform/engine/engine.h"
#include "platform/io/optional_library.h"
#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/common/serial_worker.h"

namespace platform::plugins {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The push relay, loaded with the first message the embedded backend sends
// (platform/cloud/push/push_relay_library.cpp).
constexpr const char* kPushRelayLibrary = "libtorvel_push_relay.so";
// The routine is reached through reinterpret_cast, so this pointer type must match the exported
// one exactly; it fills statuses when it returns true, and code and message when it returns false.
constexpr const char* kPushRelaySend = "torvel_push_relay_send";
using SendThroughRelay = bool (*)(const cloud::PushRelayConfig&, const cloud::SendOperation&, QList<int>&,
                                  std::string&, std::string&);

// What the module may read of the installation's settings.
const char* const kPublicSettings[] = {
    "cloud.apiKey",
    "cloud.appId",
    "cloud.messagingSenderId",
    "cloud.projectId",
    "cloud.authDomain",
    "cloud.storageBucket",
    "cloud.measurementId",
    "superAdminEmail",
    "webHost",
    "webAppBaseAddress",
    "notifications.toastActivatorGuid",
    "messaging.clickAction",
    "chat.clickToChatAddress",
    "chat.scheme",
    "supportPhone",
    "storage.hostWord",
};

// Every key in kPublicSettings goes into the map whatever its value, so the module gets the same
// set of keys on each call.
EncodableValue optionsValue(const cloud::EmbeddedBackend& backend) {
    EncodableMap options;
    for (const char* key : kPublicSettings) {
        options[EncodableValue(key)] =
            EncodableValue(backend.setting(QString::fromLatin1(key)).toStdString());
    }
    return EncodableValue(std::move(options));
}

// Any backend.kind other than exactly "shared", a missing one included, counts as the embedded
// backend.
bool onSharedBackend(const cloud::EmbeddedBackend& backend) {
    return backend.settings().value(QStringLiteral("backend.kind")) == QStringLiteral("shared");
}

// The queue push messages go to. A program on the shared backend never sends itself, whatever its settings
// say: the server queues for the relay. On the embedded backend, its own queue and sender when the settings
// name the messaging credential and service, null otherwise; its database sits beside the backend's, opened
// off the UI thread.
std::shared_ptr<cloud::PushQueue> embeddedPushQueue(const std::shared_ptr<cloud::EmbeddedBackend>& backend) {
    // The server queue may itself be null; handleMessaging then answers "unavailable" with the
    // backend's open error.
    if (onSharedBackend(*backend))
        return backend->serverPushQueue();
    const InstallationSettings& settings = backend->settings();
    cloud::PushRelayConfig config{settings.value(QStringLiteral("messaging.credentialPath")),
                                  settings.value(QStringLiteral("messaging.baseAddress")),
                                  settings.value(QStringLiteral("messaging.projectId")), nullptr};
    // If any of the three settings is empty, no queue is made, and every send answers
    // "failed-precondition".
    if (config.credentialPath.isEmpty() || config.messagingBaseAddress.isEmpty() ||
        config.projectId.isEmpty())
        return nullptr;
    // The path callback holds only a weak pointer, so the queue does not keep the backend alive;
    // once the backend is gone it yields an empty path.
    std::weak_ptr<cloud::EmbeddedBackend> weak = backend;
    return std::make_shared<cloud::EmbeddedPushQueue>(
        [weak] {
            const auto opened = weak.lock();
            return opened ? opened->folder() + QStringLiteral("/push-queue.db") : QString();
        },
        [config = std::move(config)](const cloud::SendOperation& operation) {
            QString error;
            // The relay routine is looked up inside the sender for each operation, and a failed
            // lookup throws "unavailable" with the loader's error text.
            auto send = reinterpret_cast<SendThroughRelay>(
                io::optionalLibraryRoutine(kPushRelayLibrary, kPushRelaySend, &error));
            if (send == nullptr)
                throw cloud::PushError("unavailable",
                                       "the push relay cannot be loaded: " + error.toStdString());
            QList<int> statuses;
            std::string code;
            std::string message;
            // A false return becomes a PushError carrying the relay's own code and message, which
            // sendFailure later splits out of the recorded text.
            if (!send(config, operation, statuses, code, message))
                throw cloud::PushError(code, message);
            return statuses;
        });
}

// "code: message", as the senders record why a request failed, split again.
ChannelError sendFailure(const QString& recorded) {
    // Splits at the first ": ", so "unavailable: the push relay cannot be loaded: x" gives code
    // "unavailable" and message "the push relay cannot be loaded: x". With no separator (-1) or
    // one at the very start (0), the code is "internal" and the whole text is the message.
    const qsizetype colon = recorded.indexOf(QStringLiteral(": "));
    if (colon <= 0)
        return ChannelError("internal", recorded.toStdString());
    return ChannelError(recorded.left(colon).toStdString(), recorded.mid(colon + 2).toStdString());
}

}  // namespace

CloudCorePlugin::CloudCorePlugin(engine::BinaryMessenger* messenger,
                                 std::shared_ptr<cloud::EmbeddedBackend> backend,
                                 std::shared_ptr<cloud::PushQueue> pushQueue)
    : m_core(messenger, kCloudCoreChannel),
      m_messaging(messenger, kCloudMessagingChannel),
      m_backend(std::move(backend)),
      m_pushQueue(pushQueue ? std::move(pushQueue) : embeddedPushQueue(m_backend)),
      m_worker(std::make_unique<SerialWorker>()),
      m_sendWorker(std::make_unique<SerialWorker>()) {
    m_core.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handleCore(call, std::move(result));
        });
    m_messaging.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handleMessaging(call, std::move(result));
        });
    // Only the shared backend has server network settings to watch, so only it gets a context and
    // a watch id.
    if (onSharedBackend(*m_backend)) {
        m_uiThread = std::make_unique<QObject>();
        // The backend's notice is re-posted with a queued call onto the thread that owns
        // m_uiThread, which is the thread that ran the constructor, so sendOptions and the channel
        // are only used there.
        m_settingsWatch = m_backend->watchNetworkSettings([context = m_uiThread.get(), this] {
            QMetaObject::invokeMethod(
                context, [this] { sendOptions(); }, Qt::QueuedConnection);
        });
    }
}

void CloudCorePlugin::sendOptions() {
    // No reply handler is passed, so the module's answer to optionsChanged is ignored.
    m_core.invokeMethod(cloud_core_protocol::kOptionsChanged, optionsValue(*m_backend), nullptr);
}

CloudCorePlugin::~CloudCorePlugin() {
    // No word of new settings comes after this; one on its way is dropped with its context.
    if (m_settingsWatch)
        m_backend->unwatchNetworkSettings(*m_settingsWatch);
    // The context goes only after the watch is removed, so no further notice can post onto it.
    m_uiThread.reset();
    // The handlers are cleared before the workers go, so no new job can be queued on a worker that
    // is about to be destroyed.
    m_core.setMethodCallHandler(nullptr);
    m_messaging.setMethodCallHandler(nullptr);
    // A send waiting for its outcome answers at once; its message stays queued for the next start.
    if (m_pushQueue)
        m_pushQueue->endWaits();
    // Resetting a worker waits for its running job, so endWaits must come first; otherwise this
    // could block for a whole send deadline.
    m_sendWorker.reset();
    m_worker.reset();
}

void CloudCorePlugin::handleCore(const engine::MethodCall& call,
                                 std::unique_ptr<engine::MethodResult> result) {
    // A backend that could not open is reported here first: the module's start-up stops with this message.
    // Opening it may wait for the server, as may asking again a server that was out of reach: off the UI
    // thread.
    if (call.method == "initializeApp") {
        // The job holds its own copy of the backend pointer, so the backend stays alive for the
        // job even if the plugin is torn down meanwhile.
        auto backend = m_backend;
        m_worker->answer(std::move(result), [backend] {
            // The serverOutOfReach details are attached only when the server being out of reach is
            // the reason; any other open failure carries no details.
            if (!backend->reopenIfOutOfReach()) {
                throw ChannelError("unavailable", backend->openError().toStdString(),
                                   backend->isOutOfReach() ? cloud_core_protocol::serverOutOfReachDetails()
                                                           : EncodableValue());
            }
            return optionsValue(*backend);
        });
        return;
    }
    // Every method except initializeApp needs an open backend, and each answers "unavailable" with
    // the open error until initializeApp succeeds.
    if (!m_backend->isOpen()) {
        result->error("unavailable", m_backend->openError().toStdString());
        return;
    }
    if (call.method == "options") {
        result->success(optionsValue(*m_backend));
    } else if (call.method == "deleteApp") {
        QString name = textArgument(call.arguments, "name");
        auto backend = m_backend;
        m_worker->answer(std::move(result), [backend, name] {
            // An empty name and the default instance are both left alone, and the call still
            // succeeds with null.
            if (!name.isEmpty() && name != cloud::Accounts::kDefaultInstance)
                backend->accounts().deleteInstance(name);
            return EncodableValue();
        });
    } else {
        result->notImplemented(call.method);
    }
}

void CloudCorePlugin::handleMessaging(const engine::MethodCall& call,
                                      std::unique_ptr<engine::MethodResult> result) {
    if (call.method != "send") {
        result->notImplemented(call.method);
        return;
    }
    // The two reasons for having no queue are told apart by the backend kind.
    if (!m_pushQueue) {
        if (onSharedBackend(*m_backend))  // the settings name no usable server
            result->error("unavailable",
                          "push messages cannot be queued: " + m_backend->openError().toStdString());
        else
            result->error(
                "failed-precondition",
                "push messages are not configured: set messaging.credentialPath, messaging.baseAddress and "
                "messaging.projectId in the installation's settings");
        return;
    }
    cloud::SendOperation operation;
    // A missing or non-list tokens argument leaves the list empty, and non-text entries are
    // skipped, so the queued operation can hold fewer tokens than the module sent.
    if (const auto* tokens = call.arguments["tokens"].getIf<EncodableList>()) {
        for (const auto& token : *tokens) {
            if (token.is<std::string>())
                operation.tokens << QString::fromStdString(token.as<std::string>());
        }
    }
    const EncodableValue& body = call.arguments["body"];
    // A body that is not text is queued as empty bytes.
    operation.body =
        body.is<std::string>() ? QByteArray::fromStdString(body.as<std::string>()) : QByteArray();
    // The deadline is copied when the call arrives, so setSendDeadline only affects later sends.
    m_sendWorker->answer(std::move(result), [queue = m_pushQueue, operation, deadline = m_sendDeadline] {
        const qint64 id = queue->enqueue(operation);
        // Queued means the deadline passed with no recorded outcome. The message stays in the
        // queue, and the caller still gets an error.
        const cloud::PushOutcome outcome = queue->awaitOutcome(id, deadline);
        if (outcome.state == cloud::PushOutcome::State::Failed)
            throw sendFailure(outcome.error);
        if (outcome.state == cloud::PushOutcome::State::Queued)
            throw ChannelError("deadline-exceeded",
                               "no sender has sent the push message yet; it stays queued and will be sent");
        // On success the statuses come back in the order the sender reported them, as integers.
        EncodableList statuses;
        for (int status : outcome.statuses)
            statuses.push_back(EncodableValue(status));
        return EncodableValue(std::move(statuses));
    });
}

// No push queue is passed, so the constructor chooses one from the backend's kind and settings.
void registerCloudCorePlugin(engine::PluginRegistrar* registrar) {
    auto backend = cloud::EmbeddedBackend::shared(QString::fromStdString(registrar->engine()->assetsPath()));
    registrar->addPlugin(std::make_unique<CloudCorePlugin>(registrar->messenger(), std::move(backend)));
}

}  // namespace platform::plugins
