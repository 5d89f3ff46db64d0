// The desktop's client of the network as a library of its own (it brings gRPC, TLS and protobuf), loaded by
// the shared backend with its first use (platform/cloud/backend/network_client.h).

#include "platform/cloud/backend/network_client.h"
#include "platform/cloud/backend_error.h"
#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/remote/network_settings.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/remote_file_store.h"
#include "platform/cloud/remote/remote_push_queue.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/remote/server_return_watch.h"
#include "platform/io/optional_library.h"

namespace platform::cloud {

namespace {

// Every service it hands out shares one channel. The accounts object and the return watch exist
// only after openAccounts(), so accounts(), accountService(), sessionToken(), knownAccount() and
// endSignedOutSessions() dereference m_accounts and need that call first; accountsOpened() tells
// whether it was made.
class ServerClient final : public NetworkClient {
  public:
    explicit ServerClient(std::shared_ptr<ServerChannel> channel) : m_channel(std::move(channel)) {}

    std::string target() const override { return m_channel->target(); }

    std::shared_ptr<PushQueue> pushQueue(std::function<std::string()> token) override {
        return std::make_shared<remote::RemotePushQueue>(m_channel, std::move(token));
    }

    // A second call replaces both the accounts object and the watch. The watch is given the
    // channel and the caller's catch-up callback.
    void openAccounts(const QString& folder, std::function<bool()> catchUp) override {
        m_accounts = std::make_unique<RemoteAccounts>(m_channel, folder);
        m_returnWatch = std::make_unique<remote::ServerReturnWatch>(m_channel, std::move(catchUp));
    }
    bool accountsOpened() const override { return m_accounts != nullptr; }
    // Drops only the watch; the accounts and their sessions stay.
    void stopReturnWatch() override { m_returnWatch.reset(); }
    RemoteAccounts& accounts() override { return *m_accounts; }
    AccountService& accountService() override { return *m_accounts; }
    std::optional<std::string> sessionToken() override { return m_accounts->sessionToken(); }
    std::optional<SharedAccount> knownAccount() override { return m_accounts->knownAccount(); }
    bool endSignedOutSessions() override { return m_accounts->endSignedOutSessions(); }

    // An empty string means success, with `*settings` filled. A BackendError becomes its message,
    // or its code when the message is empty. The seconds deadline converts to the milliseconds the
    // fetch takes.
    QString fetchNetworkSettings(QMap<QString, QString>* settings, std::chrono::seconds deadline) override {
        try {
            *settings = cloud::fetchNetworkSettings(*m_channel, deadline);
            return {};
        } catch (const BackendError& e) {
            const QString why = QString::fromStdString(e.message());
            return why.isEmpty() ? QString::fromStdString(e.code()) : why;
        }
    }

    // The token is captured by value, so every backend this factory makes sends this session's
    // token, even after a later sign-in. checkBatch lets commit() refuse at once a batch the
    // remote backend's check rejects, so it is never queued.
    DocumentStore::BackendFactory cachedDocuments(const std::string& cachePath,
                                                  const std::string& token) override {
        // The store sends this session's token only: what this user queued never reaches the server as
        // another.
        return CachedBackend::factory(cachePath,
                                      RemoteDocumentBackend::factory(m_channel, [token] { return token; }),
                                      {.checkBatch = RemoteDocumentBackend::checkBatch});
    }

    // The file store is bound to the same fixed token as the documents.
    std::unique_ptr<FileBackend> files(const std::string& token, const QString& cacheFolder,
                                       const QString& hostWord) override {
        return std::make_unique<remote::RemoteFileStore>(
            m_channel, [token] { return token; }, cacheFolder, hostWord);
    }

  private:
    std::shared_ptr<ServerChannel> m_channel;
    std::unique_ptr<RemoteAccounts> m_accounts;
    std::unique_ptr<remote::ServerReturnWatch> m_returnWatch;
};

}  // namespace

}  // namespace platform::cloud

// Exported entry point: it builds one channel from the addresses in the installation settings and
// returns a client allocated with new, which the caller then holds. On a BackendError it returns
// null with `error` set to the message; other exceptions pass through.
TORVEL_OPTIONAL_LIBRARY_EXPORT platform::cloud::NetworkClient* torvel_open_network_client(
    const platform::InstallationSettings& settings, QString& error) {
    using namespace platform::cloud;
    try {
        return new ServerClient(std::make_shared<ServerChannel>(ServerChannel::addressesFrom(settings)));
    } catch (const BackendError& e) {
        error = QString::fromStdString(e.message());
        return nullptr;
    }
}
