#pragma once
// Permission requests: the native half the host registers. It answers the desktop's facts: a desktop
// program may show notifications and read the pictures the user picks without asking, and it has no
// per-program settings page to open. Tests may script other answers here.
//
// Methods on kPermissionsChannel (permission: "notification" | "photos";
// status: "granted" | "denied" | "permanentlyDenied" | "limited"):
//   request {permission} -> status        asks the user where the desktop would, then answers
//   status {permission} -> status         without asking
//   openAppSettings -> bool               whether a settings page was opened

#include <optional>
#include <string>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kPermissionsChannel = "torvel/permissions";
constexpr const char* kPermissionsPluginName = "PermissionsPlugin";

class PermissionsPlugin : public engine::Plugin {
  public:
    explicit PermissionsPlugin(engine::BinaryMessenger* messenger);
    ~PermissionsPlugin() override;

    // Makes the permission (by its channel name) answer `status`; std::nullopt goes back to the desktop's
    // answer.
    static void scriptAnswer(const std::string& permission, std::optional<std::string> status);

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
};

void registerPermissionsPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
