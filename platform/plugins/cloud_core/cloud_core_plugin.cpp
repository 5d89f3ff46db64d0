#include "platform/plugins/cloud_core/cloud_core_plugin.h"

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/cloud/push/push_relay.h"
#include "platform/engine/engine.h"
#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/common/optional_library.h"
#include "platform/plugins/common/serial_worker.h"

namespace platform::plugins {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The push relay, loaded with the first message sent (platform/cloud/push/push_relay_library.cpp).
constexpr const char* kPushRelayLibrary = "libtorvel_push_relay.so";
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

EncodableValue optionsValue(const cloud::EmbeddedBackend& backend) {
    EncodableMap options;
    for (const char* key : kPublicSettings) {
        options[EncodableValue(key)] =
            EncodableValue(backend.settings().value(QString::fromLatin1(key)).toStdString());
    }
    return EncodableValue(std::move(options));
}

}  // namespace

CloudCorePlugin::CloudCorePlugin(engine::BinaryMessenger* messenger,
                                 std::shared_ptr<cloud::EmbeddedBackend> backend)
    : m_core(messenger, kCloudCoreChannel),
      m_messaging(messenger, kCloudMessagingChannel),
      m_backend(std::move(backend)),
      m_worker(std::make_unique<SerialWorker>()) {
    m_core.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handleCore(call, std::move(result));
        });
    m_messaging.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handleMessaging(call, std::move(result));
        });
}

CloudCorePlugin::~CloudCorePlugin() {
    m_core.setMethodCallHandler(nullptr);
    m_messaging.setMethodCallHandler(nullptr);
    m_worker.reset();
}

void CloudCorePlugin::handleCore(const engine::MethodCall& call,
                                 std::unique_ptr<engine::MethodResult> result) {
    // A backend that could not open is reported here first: the module's start-up stops with this message.
    if (!m_backend->isOpen()) {
        result->error("unavailable", m_backend->openError().toStdString());
        return;
    }
    if (call.method == "initializeApp" || call.method == "options") {
        result->success(optionsValue(*m_backend));
    } else if (call.method == "deleteApp") {
        QString name = textArgument(call.arguments, "name");
        auto backend = m_backend;
        m_worker->answer(std::move(result), [backend, name] {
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
    const InstallationSettings& settings = m_backend->settings();
    cloud::PushRelayConfig config{settings.value(QStringLiteral("messaging.credentialPath")),
                                  settings.value(QStringLiteral("messaging.baseAddress")),
                                  settings.value(QStringLiteral("messaging.projectId")), nullptr};
    if (config.credentialPath.isEmpty() || config.messagingBaseAddress.isEmpty() ||
        config.projectId.isEmpty()) {
        result->error(
            "failed-precondition",
            "push messages are not configured: set messaging.credentialPath, messaging.baseAddress and "
            "messaging.projectId in the installation's settings");
        return;
    }
    cloud::SendOperation operation;
    if (const auto* tokens = call.arguments["tokens"].getIf<EncodableList>()) {
        for (const auto& token : *tokens) {
            if (token.is<std::string>())
                operation.tokens << QString::fromStdString(token.as<std::string>());
        }
    }
    const EncodableValue& body = call.arguments["body"];
    operation.body =
        body.is<std::string>() ? QByteArray::fromStdString(body.as<std::string>()) : QByteArray();
    m_worker->answer(std::move(result), [config, operation] {
        QString error;
        auto send = reinterpret_cast<SendThroughRelay>(
            optionalLibraryRoutine(kPushRelayLibrary, kPushRelaySend, &error));
        if (send == nullptr)
            throw ChannelError("unavailable", "the push relay cannot be loaded: " + error.toStdString());
        QList<int> answered;
        std::string code;
        std::string message;
        if (!send(config, operation, answered, code, message))
            throw ChannelError(code, message);
        EncodableList statuses;
        for (int status : answered)
            statuses.push_back(EncodableValue(status));
        return EncodableValue(std::move(statuses));
    });
}

void registerCloudCorePlugin(engine::PluginRegistrar* registrar) {
    auto backend = cloud::EmbeddedBackend::shared(QString::fromStdString(registrar->engine()->assetsPath()));
    registrar->addPlugin(std::make_unique<CloudCorePlugin>(registrar->messenger(), std::move(backend)));
}

}  // namespace platform::plugins
