#pragma once
// Cloud authentication: the native half the host registers, answering the module's auth client from the
// installation's accounts.
//
// Methods on kCloudAuthChannel (maps in, maps out; `app` is the app instance name, "[DEFAULT]" or a
// secondary one):
//   signIn {app, email, password} -> user     createUser {app, email, password} -> user
//   signOut {app}                             currentUser {app} -> user | null
//   reload {app} -> user (fails "user-not-found" when the account is gone, "session-expired" when its
//   session ran out its time)
//   updatePassword {app, uid, currentPassword, newPassword}
//   deleteUser {app, uid, password}           deleteApp {app}
// user: {uid, email}
//
// The signed-in users are this program's own (another copy on the same data folder keeps its own).
// updatePassword and deleteUser name the uid the caller believes is signed in ("user-mismatch" when another
// user is, "no-current-user" when none is) and need the account's current password.

#include <memory>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::cloud {
class EmbeddedBackend;
}

namespace platform::plugins {

constexpr const char* kCloudAuthChannel = "torvel/cloud_auth";
constexpr const char* kCloudAuthPluginName = "CloudAuthPlugin";

class SerialWorker;

class CloudAuthPlugin : public engine::Plugin {
  public:
    CloudAuthPlugin(engine::BinaryMessenger* messenger, std::shared_ptr<cloud::EmbeddedBackend> backend);
    ~CloudAuthPlugin() override;

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
    std::shared_ptr<cloud::EmbeddedBackend> m_backend;
    std::unique_ptr<SerialWorker> m_worker;
};

void registerCloudAuthPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
