#pragma once
// The cloud backend of one installation, shared by the native halves of the cloud plug-ins. The setting
// backend.kind chooses it:
// - "embedded" (the default): a database (documents and accounts) and a file folder in the data folder;
// - "shared": the gym network's server (`korvane-cloud serve` at backend.host and backend.port, its
//   certificate checked against backend.caFile), spoken to over one gRPC channel by the network's client
//   (network_client.h), a library loaded only by a backend of this kind; the program holds no database
//   credential. The accounts are the server's; documents and files are read and written as the user
//   signed in on the default instance, over a store that is opened again whenever that user changes, through
//   that user's offline cache of the documents (kept across runs). Before anyone signs in, document and file
//   calls fail "unauthenticated". The data folder keeps the remembered session, the network's own settings as
//   the server last gave them, the users' offline caches and the downloaded files' cache.
// A backend that cannot be opened (a database that will not open, a server out of reach or refusing) is not
// replaced: it stays closed and every cloud call answers with the reason. A server out of reach is tried
// again when asked (reopenIfOutOfReach), and the backend opens once it answers. While the user who stayed
// signed in here has an offline cache, a server out of reach does not keep the backend closed: the program
// starts on that cache, and reaches the server once it answers. Whenever the server is reached after it was
// not (after such a start, or a lost connection), the network's settings are read again, and the sessions
// signed out meanwhile are ended there.

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cloud/accounts/account_service.h"
#include "platform/cloud/accounts/accounts.h"
#include "platform/cloud/files/file_store.h"
#include "platform/cloud/store/document_store.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud {

class NetworkClient;
class RemoteAccounts;
class PushQueue;

class EmbeddedBackend {
  public:
    // The installation's backend, read from its settings (defaults among the assets, then the user's
    // file) and closed when the last holder lets it go. The plug-ins take it when they are registered,
    // before the window shows; its database and folders open on first use, from any thread.
    static std::shared_ptr<EmbeddedBackend> shared(const QString& assetsFolder);

    // A backend in `folder` (tests, tools), of the kind the settings name.
    static std::shared_ptr<EmbeddedBackend> openAt(const QString& folder,
                                                   const InstallationSettings& settings);

    ~EmbeddedBackend();

    // Empty when the backend is usable; otherwise what went wrong, for the user and the log.
    QString openError() const;
    bool isOpen() const { return openError().isEmpty(); }
    // True while the backend stays closed only because the gym network's server could not be reached.
    bool isOutOfReach() const;
    // Asks a server that was out of reach again (blocking, up to the connection's timeout: not on the UI
    // thread); answers whether the backend is open now. Changes nothing for a backend closed for another
    // reason, or open.
    bool reopenIfOutOfReach();

    // The word that marks the file store's download addresses, known without opening anything.
    QString hostWord() const;

    const InstallationSettings& settings() const { return m_settings; }
    // One setting as the program should use it: on the shared backend, the network's own settings
    // (superAdminEmail, the push click action, ...) are the server's.
    QString setting(const QString& key) const;
    // Calls `changed` (on a thread of the backend's) each time the server gives network settings other than
    // those setting() answered, until unwatchNetworkSettings(id) returns; answers the id.
    int watchNetworkSettings(std::function<void()> changed);
    void unwatchNetworkSettings(int id);
    // True on the gym network's server, false on the embedded backend.
    bool isShared() const { return m_isShared; }
    QString folder() const;
    QString databasePath() const;

    AccountService& accounts();
    // The documents of the user signed in on the default instance (on the embedded backend, of the
    // installation). The reference stays valid as long as this backend; on the shared server, a store left
    // behind by a change of user is closed and fails "failed-precondition".
    DocumentStore& documents();
    FileBackend& files();

    // The embedded backend's own parts (tests, tools); only valid when !isShared().
    Accounts& embeddedAccounts() { return m_accounts; }
    FileStore& embeddedFiles() { return m_files; }
    // The server's accounts; only valid when isShared() and open.
    RemoteAccounts& remoteAccounts();
    // The server's push queue, sending as the user signed in on the default instance; only when isShared()
    // and the server's settings are usable (null otherwise). Calls fail "unavailable" while the backend is
    // closed.
    std::shared_ptr<PushQueue> serverPushQueue();
    // On the shared backend, removes the offline cache of the account `uid` (its copies of the server's
    // documents and whatever still waits in it), once that account was deleted from this desktop: its store
    // is closed first. Nothing on the embedded backend, whose one database is the installation's.
    void dropOfflineCache(const QString& uid);

  private:
    EmbeddedBackend();
    void open(const QString& folder);
    void openEmbedded(const QString& folder);
    // Answers why the server's backend cannot be opened, empty when it opened; `outOfReach` tells whether
    // only the server's silence kept it closed.
    QString openShared(const QString& folder, bool* outOfReach);
    void ensureOpen() const;
    // Follows the user signed in on the default instance: opens their store and drops their files'
    // connection when the user changed. Called with m_sessionMutex held.
    void followSignedInUser();

    mutable std::once_flag m_opening;
    std::function<void()> m_deferredOpen;  // empty when there is nothing to open
    bool m_openAttempted = false;
    bool m_isShared = false;
    InstallationSettings m_settings;
    QString m_folder;
    mutable std::mutex m_stateMutex;  // guards m_openError and m_outOfReach once the first opening is over
    QString m_openError;
    bool m_outOfReach = false;
    std::mutex m_reopenMutex;  // one attempt at a time
    std::unique_ptr<DocumentStore> m_documents;
    Accounts m_accounts;
    FileStore m_files;

    // Loads the network's client and makes the push queue on it, before anything is opened.
    void prepareServer();
    // Reads the network's settings from the server, or, out of reach, as it last gave them; answers what
    // stopped the server from answering (empty when it did) and throws nothing.
    QString loadNetworkSettings();
    // Takes the network's settings, telling the watchers when they changed.
    void takeNetworkSettings(QMap<QString, QString> network);
    // What the server, reached again, is owed (ServerReturnWatch): answers whether it all got through.
    bool catchUpWithServer();
    // The session token of the user signed in on the default instance; empty for nobody.
    std::string defaultSessionToken();

    // The shared server's client, made once: its channel reconnects by itself.
    std::unique_ptr<NetworkClient> m_client;
    QString m_clientError;  // why there is no client to a usable server; empty when m_client is made
    std::shared_ptr<PushQueue> m_serverPush;
    QMap<QString, QString> m_networkSettings;  // guarded by m_stateMutex
    std::mutex m_watchersMutex;                // held while the watchers are told
    std::map<int, std::function<void()>> m_settingsWatchers;
    int m_lastWatcher = 0;
    std::recursive_mutex m_sessionMutex;
    std::string m_sessionKey;  // who m_documents and m_sharedFiles serve; empty for nobody
    bool m_sessionOpened = false;
    QElapsedTimer m_lastFailedOpen;  // since the last store that could not be opened
    std::vector<std::unique_ptr<DocumentStore>> m_retiredDocuments;
    std::unique_ptr<FileBackend> m_sharedFiles;
    std::vector<std::unique_ptr<FileBackend>> m_retiredFiles;
};

// The offline cache file of the user `uid` of the server `serverTarget` ("host:port"), in the data folder:
// one per user and server, so that two users of one machine never share one.
QString offlineCachePath(const QString& dataFolder, const std::string& serverTarget, const QString& uid);

}  // namespace platform::cloud
