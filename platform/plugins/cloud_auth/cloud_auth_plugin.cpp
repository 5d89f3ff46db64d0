/*
 * Answers the module's auth client from the embedded backend's account service. A call is refused
 * with "unavailable" and the backend's open error while the backend is not open. Otherwise the
 * arguments are read at once and the work goes as a job to the serial worker, whose answer() sends
 * the job's returned value back through the result. Each job captures a copy of the backend's
 * shared pointer along with the account service reference taken from it.
 */
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/engine.h"
#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/common/serial_worker.h"

namespace platform::plugins {

using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// A missing or empty app name means the default instance, so callers may leave it out.
QString appName(const EncodableValue& arguments) {
    QString app = textArgument(arguments, "app");
    return app.isEmpty() ? cloud::Accounts::kDefaultInstance : app;
}

EncodableValue userValue(const QString& uid, const QString& email) {
    return EncodableValue(EncodableMap{{EncodableValue("uid"), EncodableValue(uid.toStdString())},
                                       {EncodableValue("email"), EncodableValue(email.toStdString())}});
}

// No signed-in user is answered as a null value, which the client reads as nobody.
EncodableValue userValue(const std::optional<cloud::UserRecord>& user) {
    return user ? userValue(user->uid, user->email) : EncodableValue();
}

}  // namespace

CloudAuthPlugin::CloudAuthPlugin(engine::BinaryMessenger* messenger,
                                 std::shared_ptr<cloud::EmbeddedBackend> backend)
    : m_channel(messenger, kCloudAuthChannel),
      m_backend(std::move(backend)),
      m_worker(std::make_unique<SerialWorker>()) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

// The handler is removed before the worker goes, so no new call can queue a job while the worker
// is being destroyed.
CloudAuthPlugin::~CloudAuthPlugin() {
    m_channel.setMethodCallHandler(nullptr);
    m_worker.reset();
}

void CloudAuthPlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (!m_backend->isOpen()) {
        result->error("unavailable", m_backend->openError().toStdString());
        return;
    }
    const std::string method = call.method;
    const EncodableValue arguments = call.arguments;
    // A copy of the shared pointer for the jobs to capture, keeping the backend alive for jobs
    // that run later on the worker.
    auto backend = m_backend;
    cloud::AccountService& accounts = backend->accounts();
    QString app = appName(arguments);

    if (method == "signIn" || method == "createUser") {
        QString email = textArgument(arguments, "email");
        QString password = textArgument(arguments, "password");
        // Both methods share one job: the flag picks the account call, and both answer with the
        // user then signed in on the instance.
        bool create = method == "createUser";
        m_worker->answer(std::move(result), [&accounts, backend, app, email, password, create] {
            if (create) {
                accounts.createUser(email, password, app);
            } else {
                accounts.signIn(email, password, app);
            }
            // The user's documents open now, not at their first use: what waits in his offline copy from
            // an earlier session goes out without waiting for his next save.
            if (app == cloud::Accounts::kDefaultInstance)
                backend->documents();
            return userValue(accounts.currentUser(app));
        });
    } else if (method == "signOut") {
        m_worker->answer(std::move(result), [&accounts, backend, app] {
            accounts.signOut(app);
            // His documents close now: what waits in his offline copy stays there, and goes out with his next
            // session only, never with this one, which a server out of reach has not ended yet.
            if (app == cloud::Accounts::kDefaultInstance)
                backend->documents();
            return EncodableValue();
        });
    } else if (method == "currentUser") {
        m_worker->answer(std::move(result),
                         [&accounts, backend, app] { return userValue(accounts.currentUser(app)); });
    } else if (method == "reload") {
        m_worker->answer(std::move(result), [&accounts, backend, app] {
            auto user = accounts.currentUser(app);
            // An expired session is told apart from a missing user: with no user,
            // "session-expired" is thrown when the session timed out, and "user-not-found"
            // otherwise.
            if (!user && accounts.sessionExpired(app))
                throw ChannelError("session-expired", "the session ran out its time");
            if (!user)
                throw ChannelError("user-not-found", "there is no signed-in user, or the account is gone");
            return userValue(user);
        });
    } else if (method == "updatePassword") {
        QString uid = textArgument(arguments, "uid");
        QString current = textArgument(arguments, "currentPassword");
        QString next = textArgument(arguments, "newPassword");
        m_worker->answer(std::move(result), [&accounts, backend, app, uid, current, next] {
            // The uid is the one the client believes is signed in, passed on with both passwords
            // for the account service to compare.
            accounts.changeOwnPassword(app, uid, current, next);
            return EncodableValue();
        });
    } else if (method == "deleteUser") {
        QString uid = textArgument(arguments, "uid");
        QString password = textArgument(arguments, "password");
        m_worker->answer(std::move(result), [&accounts, backend, app, uid, password] {
            // The cache is dropped only after deleteOwnAccount has returned, so a deletion that
            // throws keeps it.
            accounts.deleteOwnAccount(app, uid, password);
            // What this desktop kept of the account goes with it.
            if (app == cloud::Accounts::kDefaultInstance)
                backend->dropOfflineCache(uid);
            return EncodableValue();
        });
    } else if (method == "deleteApp") {
        m_worker->answer(std::move(result), [&accounts, backend, app] {
            // The default instance is never deleted; asking for it still succeeds with null.
            if (app != cloud::Accounts::kDefaultInstance)
                accounts.deleteInstance(app);
            return EncodableValue();
        });
    } else {
        // Any other method name is answered as not implemented.
        result->notImplemented(method);
    }
}

void registerCloudAuthPlugin(engine::PluginRegistrar* registrar) {
    // The backend comes from EmbeddedBackend::shared for the engine's assets path and is handed to
    // the plugin with the registrar's messenger.
    auto backend = cloud::EmbeddedBackend::shared(QString::fromStdString(registrar->engine()->assetsPath()));
    registrar->addPlugin(std::make_unique<CloudAuthPlugin>(registrar->messenger(), std::move(backend)));
}

}  // namespace platform::plugins
