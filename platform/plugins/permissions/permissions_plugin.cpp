/*
 * Native half of the permissions channel: handle answers openAppSettings with false and answers
 * request and status alike, first from a program-wide table of scripted answers and otherwise from
 * the desktop's fixed answers. The table is a function-local static, so it is shared by every
 * plug-in instance and outlives them.
 */
#include "platform/plugins/permissions/permissions_plugin.h"

#include <map>

namespace platform::plugins {

namespace {

std::map<std::string, std::string>& scripted() {
    static std::map<std::string, std::string> answers;
    return answers;
}

// The desktop grants both without a prompt; anything it does not know is denied.
std::optional<std::string> desktopAnswer(const std::string& permission) {
    if (permission == "notification" || permission == "photos")
        return std::string("granted");
    return std::nullopt;
}

}  // namespace

PermissionsPlugin::PermissionsPlugin(engine::BinaryMessenger* messenger)
    : m_channel(messenger, kPermissionsChannel) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

PermissionsPlugin::~PermissionsPlugin() {
    // Removes the handler whose lambda captures this, so the channel cannot call into a destroyed
    // plug-in.
    m_channel.setMethodCallHandler(nullptr);
}

void PermissionsPlugin::scriptAnswer(const std::string& permission, std::optional<std::string> status) {
    if (status)
        scripted()[permission] = *status;
    else
        scripted().erase(permission);
}

void PermissionsPlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "openAppSettings") {
        result->success(engine::EncodableValue(false));
        return;
    }
    if (call.method != "request" && call.method != "status") {
        result->notImplemented(call.method);
        return;
    }
    const engine::EncodableValue& name = call.arguments["permission"];
    const std::string permission = name.is<std::string>() ? name.as<std::string>() : std::string();
    // A scripted answer wins for any name, even one the desktop does not know, and is sent as
    // written without checking that it is a known status.
    const auto found = scripted().find(permission);
    if (found != scripted().end()) {
        result->success(engine::EncodableValue(found->second));
        return;
    }
    const std::optional<std::string> answer = desktopAnswer(permission);
    if (!answer) {
        // An unknown or missing permission name becomes a channel error rather than a denied
        // status.
        result->error("unknown-permission", "no such permission: \"" + permission + "\"");
        return;
    }
    result->success(engine::EncodableValue(*answer));
}

void registerPermissionsPlugin(engine::PluginRegistrar* registrar) {
    registrar->addPlugin(std::make_unique<PermissionsPlugin>(registrar->messenger()));
}

}  // namespace platform::plugins
