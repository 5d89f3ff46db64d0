/*
 * Talks to the cloud core and messaging native halves over the module messenger. initializeApp
 * asks for the default instance and stores the string options from its answer. It then installs a
 * handler on the core channel that replaces those options whenever the native half pushes a
 * change. The options map is the only state. deleteApp and Messaging::send are one-shot calls
 * whose failures propagate to the awaiting caller.
 */
#include "platform/plugins/cloud_core/client/cloud_app.h"

#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/common/module_messenger.h"

namespace cloud {

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;

namespace {

const std::string kInitializeApp = "initializeApp";
const std::string kDeleteApp = "deleteApp";
const std::string kSend = "send";

platform::engine::MethodChannel channel(const char* name) {
    return platform::engine::MethodChannel(platform::plugins::moduleMessenger(), name);
}

// Arguments are built outside the coroutines: string literals inside an awaited expression trip up the
// compiler's coroutine frames.
EncodableValue named(const QString& name) {
    return EncodableValue(EncodableMap{{EncodableValue("name"), EncodableValue(name.toStdString())}});
}

EncodableValue sendArguments(const QStringList& tokens, const QByteArray& body) {
    EncodableList list;
    for (const QString& token : tokens)
        list.push_back(EncodableValue(token.toStdString()));
    return EncodableValue(EncodableMap{{EncodableValue("tokens"), EncodableValue(std::move(list))},
                                       {EncodableValue("body"), EncodableValue(body.toStdString())}});
}

}  // namespace

CloudApp& CloudApp::instance() {
    // A function-local static, so the this pointer captured by followOptions's handler stays valid
    // for the program's life.
    static CloudApp app;
    return app;
}

QCoro::Task<> CloudApp::initializeApp() {
    EncodableValue arguments = named(QStringLiteral("[DEFAULT]"));
    EncodableValue answer = co_await platform::engine::callMethod(
        channel(platform::plugins::kCloudCoreChannel), kInitializeApp, arguments);
    takeOptions(answer);
    // Installed after each successful initialization; a failed call throws before this point and
    // leaves any earlier handler and options as they were.
    followOptions();
}

void CloudApp::followOptions() {
    channel(platform::plugins::kCloudCoreChannel)
        .setMethodCallHandler([this](const platform::engine::MethodCall& call,
                                     std::unique_ptr<platform::engine::MethodResult> result) {
            // Only the options-changed push is served; any other call on this channel is answered
            // as not implemented.
            if (call.method != platform::plugins::cloud_core_protocol::kOptionsChanged) {
                result->notImplemented(call.method);
                return;
            }
            takeOptions(call.arguments);
            result->success();
        });
}

void CloudApp::takeOptions(const EncodableValue& answer) {
    // Replaced, not merged: a key missing from the new map disappears, and an answer that is not a
    // map leaves none. Only string keys with string values are kept, so {"webHost": "a", "x": 1}
    // keeps webHost alone.
    m_options.clear();
    if (const auto* options = answer.getIf<EncodableMap>()) {
        for (const auto& [key, value] : *options) {
            if (key.is<std::string>() && value.is<std::string>()) {
                m_options.insert(QString::fromStdString(key.as<std::string>()),
                                 QString::fromStdString(value.as<std::string>()));
            }
        }
    }
}

bool CloudApp::isServerOutOfReach(const CloudException& error) {
    const auto& flag = error.details()[platform::plugins::cloud_core_protocol::kServerOutOfReach];
    // The server counts as out of reach only when the code is "unavailable" and the details carry
    // the flag as boolean true.
    return error.code() == "unavailable" && flag.is<bool>() && flag.as<bool>();
}

QCoro::Task<> CloudApp::deleteApp(const QString& name) {
    EncodableValue arguments = named(name);
    co_await platform::engine::callMethod(channel(platform::plugins::kCloudCoreChannel), kDeleteApp,
                                          arguments);
}

QCoro::Task<QList<int>> Messaging::send(const QStringList& tokens, const QByteArray& body) {
    EncodableValue arguments = sendArguments(tokens, body);
    EncodableValue answer = co_await platform::engine::callMethod(
        channel(platform::plugins::kCloudMessagingChannel), kSend, arguments);
    QList<int> statuses;
    if (const auto* list = answer.getIf<EncodableList>()) {
        for (const auto& status : *list) {
            // Each status must be an integer; anything else becomes 0, so the answer [200, "x",
            // 404] gives [200, 0, 404], and an answer that is not a list gives an empty list.
            statuses << (status.is<std::int64_t>() ? static_cast<int>(status.as<std::int64_t>()) : 0);
        }
    }
    co_return statuses;
}

}  // namespace cloud
