#pragma once
// The desktop's client of the gym network's server as the shared backend uses it. It brings gRPC, TLS and
// protobuf, so it is a library of its own (platform/cloud/remote/network_client_library.cpp), loaded with
// the shared backend's first use: a program on the embedded backend never loads it.

#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/accounts/account_service.h"
#include "platform/cloud/accounts/shared_account.h"
#include "platform/cloud/files/file_backend.h"
#include "platform/cloud/store/document_store.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud {

class PushQueue;
class RemoteAccounts;

class NetworkClient {
  public:
    virtual ~NetworkClient() = default;

    // "host:port" of the server the settings name.
    virtual std::string target() const = 0;
    // The server's push queue, sending with the session `token` gives at each call.
    virtual std::shared_ptr<PushQueue> pushQueue(std::function<std::string()> token) = 0;

    // Makes the server's accounts, remembering the session in `folder`, and starts watching for the server's
    // return after it was away, calling `catchUp` then. Once only; the calls below need it.
    virtual void openAccounts(const QString& folder, std::function<bool()> catchUp) = 0;
    virtual bool accountsOpened() const = 0;
    // Stops the watch for the server's return: nothing reaches the server for the backend afterwards.
    virtual void stopReturnWatch() = 0;
    virtual RemoteAccounts& accounts() = 0;
    virtual AccountService& accountService() = 0;
    // The session and account of the user signed in on the default instance.
    virtual std::optional<std::string> sessionToken() = 0;
    virtual std::optional<SharedAccount> knownAccount() = 0;
    // Ends at the server the sessions signed out here while it was away; true when it all got through.
    virtual bool endSignedOutSessions() = 0;

    // Reads the network's settings into `settings`; answers why the server did not answer (empty when it
    // did).
    virtual QString fetchNetworkSettings(QMap<QString, QString>* settings, std::chrono::seconds deadline) = 0;
    // The documents of the session `token`, through the offline cache at `cachePath`.
    virtual DocumentStore::BackendFactory cachedDocuments(const std::string& cachePath,
                                                          const std::string& token) = 0;
    // The files of the session `token`, downloads kept in `cacheFolder`.
    virtual std::unique_ptr<FileBackend> files(const std::string& token, const QString& cacheFolder,
                                               const QString& hostWord) = 0;
};

// The library and its one routine: the client of the server `settings` name, or null with the reason in
// `error` when they name no usable server.
constexpr const char* kNetworkClientLibrary = "libtorvel_network_client.so";
constexpr const char* kOpenNetworkClient = "torvel_open_network_client";
using OpenNetworkClient = NetworkClient* (*)(const InstallationSettings& settings, QString& error);

}  // namespace platform::cloud
