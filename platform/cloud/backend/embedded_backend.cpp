#include "platform/cloud/backend/embedded_backend.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/backend/network_client.h"
#include "platform/cloud/backend_error.h"
#include "platform/cloud/files/storage_error.h"
#include "platform/io/atomic_file.h"
#include "platform/io/optional_library.h"

namespace platform::cloud {

namespace {
std::mutex sharedMutex;
std::weak_ptr<EmbeddedBackend> sharedBackend;

// Gives `path` exactly `mode` and checks that it holds; empty on success, otherwise why not.
QString makePrivate(const QString& path, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    if (::chmod(native.constData(), mode) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if ((info.st_mode & 0777) != mode) {
        return QStringLiteral("its permissions stay %1 (the file system keeps no owner-only permissions)")
            .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
    }
    return {};
}
constexpr qint64 kReopenDelayMs = 5000;

const char* const kSignedOut = "Nobody is signed in: sign in to reach the gym network's server.";

// The documents of nobody, or of a user whose store could not be opened: every call fails with `error`.
class RefusingBackend final : public DocumentBackend {
  public:
    explicit RefusingBackend(StoreError error) : m_error(std::move(error)) {}
    StoreResult<DocumentSnapshot> getDocument(const std::string&) override { return m_error; }
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery&) override { return m_error; }
    StoreResult<std::int64_t> count(const PreparedQuery&) override { return m_error; }
    StoreResult<CommitResult> commit(const std::vector<Write>&, Timestamp) override { return m_error; }
    StoreResult<std::int64_t> latestChange() override { return m_error; }
    StoreResult<ChangeBatch> changesSince(std::int64_t) override { return m_error; }
    bool mayHaveChanged() override { return false; }
    StoreStatus beginSnapshot() override { return m_error; }
    void endSnapshot() override {}

  private:
    StoreError m_error;
};

std::unique_ptr<DocumentStore> refusingStore(const StoreError& error) {
    auto store = DocumentStore::open([error]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        return std::unique_ptr<DocumentBackend>(std::make_unique<RefusingBackend>(error));
    });
    return std::move(store).value();
}

// The files of nobody: every call fails "unauthenticated"; addresses are still recognised.
class SignedOutFiles final : public FileBackend {
  public:
    explicit SignedOutFiles(QString hostWord) : m_hostWord(std::move(hostWord)) {}
    QString hostWord() const override { return m_hostWord; }
    StoredObject putBytes(const QString&, const QByteArray&, const QString&) override { refuse(); }
    StoredObject putFile(const QString&, const QString&, const QString&) override { refuse(); }
    StoredObject putStream(const QString&, int, const QString&, qint64, const CopyProgress&) override {
        refuse();
    }
    QByteArray getBytes(const QString&) const override { refuse(); }
    StoredObject metadata(const QString&) const override { refuse(); }
    void remove(const QString&) override { refuse(); }
    QString downloadAddress(const QString&) const override { refuse(); }
    QString referenceFromDownloadAddress(const QString& address) const override {
        return parseDownloadAddress(m_hostWord, address).path;
    }
    QString localFileFor(const QString&) const override { refuse(); }
    bool isDownloadAddress(const QString& url) const override {
        try {
            parseDownloadAddress(m_hostWord, url);
            return true;
        } catch (const StorageError&) {
            return false;
        }
    }

  private:
    [[noreturn]] static void refuse() { throw StorageError("unauthenticated", kSignedOut); }
    QString m_hostWord;
};

QString hostWordOf(const InstallationSettings& settings) {
    QString hostWord = settings.value(QStringLiteral("storage.hostWord"));
    return hostWord.isEmpty() ? FileBackend::kDefaultHostWord : hostWord;
}

// The network's settings as the server last gave them, kept in the data folder for a start while it is away.
constexpr const char* kNetworkSettingsFile = "network-settings.json";

void keepNetworkSettings(const QString& folder, const QMap<QString, QString>& settings) {
    QJsonObject kept;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        kept.insert(it.key(), it.value());
    QString error;
    if (!io::writeFileAtomically(folder + QLatin1Char('/') + QLatin1String(kNetworkSettingsFile),
                                 QJsonDocument(kept).toJson(QJsonDocument::Compact), 0600, &error))
        qWarning().noquote() << "cloud backend: the network's settings cannot be kept:" << error;
}

QMap<QString, QString> keptNetworkSettings(const QString& folder) {
    QFile file(folder + QLatin1Char('/') + QLatin1String(kNetworkSettingsFile));
    QMap<QString, QString> settings;
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        settings.insert(it.key(), it.value().toString());
    return settings;
}

// How long the server may take to answer the first call before it counts as out of reach.
constexpr std::chrono::seconds kReachDeadline{5};

}  // namespace

QString offlineCachePath(const QString& dataFolder, const std::string& serverTarget, const QString& uid) {
    const QByteArray identity = QByteArray::fromStdString(serverTarget) + '\n' + uid.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex();
    return dataFolder + QStringLiteral("/offline-cache/") + QString::fromLatin1(digest.left(40)) +
           QStringLiteral(".db");
}

EmbeddedBackend::EmbeddedBackend() = default;

std::shared_ptr<EmbeddedBackend> EmbeddedBackend::shared(const QString& assetsFolder) {
    std::lock_guard lock(sharedMutex);
    if (auto existing = sharedBackend.lock())
        return existing;
    QString error;
    auto settings = InstallationSettings::load(assetsFolder + QStringLiteral("/settings.defaults.json"),
                                               InstallationSettings::filePath(), &error);
    std::shared_ptr<EmbeddedBackend> backend(new EmbeddedBackend());
    if (settings)
        backend->m_isShared = settings->value(QStringLiteral("backend.kind")) == QLatin1String("shared");
    if (!settings) {
        backend->m_openError = error;
        qWarning().noquote() << "cloud backend:" << error;
    } else {
        backend->m_settings = *settings;
        if (backend->m_isShared)
            backend->prepareServer();
        QString folder = settings->value(QStringLiteral("backend.dataFolder"));
        if (folder.isEmpty())
            folder = InstallationSettings::dataFolder();
        EmbeddedBackend* opened = backend.get();
        backend->m_deferredOpen = [opened, folder] {
            opened->open(folder);
            if (!opened->m_openError.isEmpty())
                qWarning().noquote() << "cloud backend:" << opened->m_openError;
        };
    }
    sharedBackend = backend;
    return backend;
}

std::shared_ptr<EmbeddedBackend> EmbeddedBackend::openAt(const QString& folder,
                                                         const InstallationSettings& settings) {
    std::shared_ptr<EmbeddedBackend> backend(new EmbeddedBackend());
    backend->m_settings = settings;
    backend->m_isShared = settings.value(QStringLiteral("backend.kind")) == QLatin1String("shared");
    if (backend->m_isShared)
        backend->prepareServer();
    backend->open(folder);
    return backend;
}

void EmbeddedBackend::prepareServer() {
    QString error;
    auto open = reinterpret_cast<OpenNetworkClient>(
        io::optionalLibraryRoutine(kNetworkClientLibrary, kOpenNetworkClient, &error));
    if (open == nullptr) {
        m_clientError = QStringLiteral("the network's client cannot be loaded: %1").arg(error);
        return;
    }
    m_client.reset(open(m_settings, error));
    if (!m_client) {
        m_clientError = QStringLiteral("the server settings are not usable: %1").arg(error);
        return;
    }
    // The queue lives as long as this backend (its holders go first), and asks for the token at each call.
    m_serverPush = m_client->pushQueue([this] { return defaultSessionToken(); });
}

std::string EmbeddedBackend::defaultSessionToken() {
    if (!isOpen() || !m_client || !m_client->accountsOpened())
        return {};
    return m_client->sessionToken().value_or(std::string());
}

EmbeddedBackend::~EmbeddedBackend() {
    // Nothing reaches the server for this backend from now on.
    if (m_client)
        m_client->stopReturnWatch();
    // A backend nobody used was never opened, and is not opened now.
    if (m_openAttempted && m_openError.isEmpty() && !m_isShared)
        m_accounts.close();
    // Listeners stop before the connections their stores read through go.
    if (m_documents)
        m_documents->close();
    for (auto& retired : m_retiredDocuments)
        retired->close();
}

void EmbeddedBackend::ensureOpen() const {
    std::call_once(m_opening, [this] {
        if (m_deferredOpen)
            m_deferredOpen();
    });
}

QString EmbeddedBackend::openError() const {
    ensureOpen();
    std::lock_guard lock(m_stateMutex);
    return m_openError;
}

bool EmbeddedBackend::isOutOfReach() const {
    ensureOpen();
    std::lock_guard lock(m_stateMutex);
    return m_outOfReach;
}

bool EmbeddedBackend::reopenIfOutOfReach() {
    // When this call is the backend's first use, it opens it: the server is not asked twice in a row.
    bool openedNow = false;
    std::call_once(m_opening, [this, &openedNow] {
        if (m_deferredOpen) {
            m_deferredOpen();
            openedNow = true;
        }
    });
    if (openedNow)
        return isOpen();
    std::lock_guard attempt(m_reopenMutex);
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_outOfReach)
            return m_openError.isEmpty();
    }
    // Nobody uses the server's parts while the backend is closed: they are made again here, and only then
    // is the backend told open.
    bool outOfReach = false;
    const QString error = openShared(m_folder, &outOfReach);
    if (!error.isEmpty())
        qWarning().noquote() << "cloud backend:" << error;
    std::lock_guard lock(m_stateMutex);
    m_openError = error;
    m_outOfReach = outOfReach;
    return error.isEmpty();
}

QString EmbeddedBackend::hostWord() const {
    return hostWordOf(m_settings);
}

QString EmbeddedBackend::folder() const {
    ensureOpen();
    return m_folder;
}

QString EmbeddedBackend::databasePath() const {
    return folder() + QStringLiteral("/torvel.db");
}

AccountService& EmbeddedBackend::accounts() {
    ensureOpen();
    if (m_isShared)
        return m_client->accountService();
    return m_accounts;
}

RemoteAccounts& EmbeddedBackend::remoteAccounts() {
    ensureOpen();
    return m_client->accounts();
}

std::shared_ptr<PushQueue> EmbeddedBackend::serverPushQueue() {
    return m_serverPush;
}

QString EmbeddedBackend::setting(const QString& key) const {
    if (m_isShared) {
        std::lock_guard lock(m_stateMutex);
        if (const auto found = m_networkSettings.constFind(key); found != m_networkSettings.constEnd())
            return *found;
    }
    return m_settings.value(key);
}

int EmbeddedBackend::watchNetworkSettings(std::function<void()> changed) {
    std::lock_guard lock(m_watchersMutex);
    m_settingsWatchers.emplace(++m_lastWatcher, std::move(changed));
    return m_lastWatcher;
}

void EmbeddedBackend::unwatchNetworkSettings(int id) {
    std::lock_guard lock(m_watchersMutex);
    m_settingsWatchers.erase(id);
}

DocumentStore& EmbeddedBackend::documents() {
    ensureOpen();
    if (m_isShared) {
        std::lock_guard lock(m_sessionMutex);
        followSignedInUser();
    }
    return *m_documents;
}

FileBackend& EmbeddedBackend::files() {
    ensureOpen();
    if (!m_isShared)
        return m_files;
    std::lock_guard lock(m_sessionMutex);
    followSignedInUser();
    if (!m_sharedFiles) {
        const auto token = m_client->sessionToken();
        if (!token)
            return *(m_sharedFiles = std::make_unique<SignedOutFiles>(hostWordOf(m_settings)));
        // The files of the user signed in now: a later user gets a store of his own.
        m_sharedFiles =
            m_client->files(*token, m_folder + QStringLiteral("/file-cache"), hostWordOf(m_settings));
    }
    return *m_sharedFiles;
}

void EmbeddedBackend::dropOfflineCache(const QString& uid) {
    if (!m_isShared || !isOpen() || !m_client)
        return;
    std::lock_guard lock(m_sessionMutex);
    // The deleted account is signed out here: its store is closed, and left to those still holding it.
    followSignedInUser();
    const QString path = offlineCachePath(m_folder, m_client->target(), uid);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFile::exists(file) && !QFile::remove(file))
            qWarning().noquote() << "cloud backend: the offline cache of a deleted account stays:" << file;
    }
}

void EmbeddedBackend::followSignedInUser() {
    const auto account = m_client->knownAccount();
    const std::string token = m_client->sessionToken().value_or(std::string());
    const std::string key = account && !token.empty() ? account->user.uid.toStdString() + '\n' + token : "";
    if (m_sessionOpened && key == m_sessionKey)
        return;
    // A store that just failed to open for this user is not tried again at every call.
    if (!m_sessionOpened && key == m_sessionKey && m_documents && m_lastFailedOpen.isValid() &&
        m_lastFailedOpen.elapsed() < kReopenDelayMs)
        return;
    // Earlier holders may still be using what the last user had: it is closed, not destroyed.
    if (m_documents) {
        m_documents->close();
        m_retiredDocuments.push_back(std::move(m_documents));
    }
    if (m_sharedFiles)
        m_retiredFiles.push_back(std::move(m_sharedFiles));
    m_sessionKey = key;
    m_sessionOpened = true;
    if (key.empty()) {
        m_documents = refusingStore(storeError("unauthenticated", kSignedOut));
        return;
    }
    // The user's own cache of the server's documents, kept across runs, in a private folder of its own.
    const QString cachePath = offlineCachePath(m_folder, m_client->target(), account->user.uid);
    if (!QDir().mkpath(QFileInfo(cachePath).path())) {
        m_documents = refusingStore(storeError("unavailable", "The offline cache's folder cannot be made."));
        m_sessionOpened = false;
        m_lastFailedOpen.start();
        return;
    }
    // The store sends this session's token only: what this user queued never reaches the server as another.
    auto store = DocumentStore::open(m_client->cachedDocuments(cachePath.toStdString(), token));
    if (!store) {
        qWarning().noquote() << "cloud backend: the documents cannot be opened:"
                             << QString::fromStdString(store.error().message);
        m_documents = refusingStore(store.error());
        m_sessionOpened = false;  // tried again after a while
        m_lastFailedOpen.start();
        return;
    }
    m_documents = std::move(store).value();
}

void EmbeddedBackend::open(const QString& folder) {
    m_openAttempted = true;
    if (m_isShared) {
        m_folder = folder;
        m_openError = openShared(folder, &m_outOfReach);
    } else {
        openEmbedded(folder);
    }
}

QString EmbeddedBackend::loadNetworkSettings() {
    QMap<QString, QString> network;
    const QString unreachable = m_client->fetchNetworkSettings(&network, kReachDeadline);
    if (unreachable.isEmpty())
        keepNetworkSettings(m_folder, network);
    else
        network = keptNetworkSettings(m_folder);
    takeNetworkSettings(std::move(network));
    return unreachable;
}

void EmbeddedBackend::takeNetworkSettings(QMap<QString, QString> network) {
    {
        std::lock_guard lock(m_stateMutex);
        if (network == m_networkSettings)
            return;
        m_networkSettings = std::move(network);
    }
    std::lock_guard lock(m_watchersMutex);
    for (const auto& [id, changed] : m_settingsWatchers)
        changed();
}

bool EmbeddedBackend::catchUpWithServer() {
    QMap<QString, QString> network;
    const bool settingsRead = m_client->fetchNetworkSettings(&network, kReachDeadline).isEmpty();
    if (settingsRead) {
        keepNetworkSettings(m_folder, network);
        takeNetworkSettings(std::move(network));
    }
    const bool signOutsEnded = m_client->endSignedOutSessions();
    return settingsRead && signOutsEnded;
}

QString EmbeddedBackend::openShared(const QString& folder, bool* outOfReach) {
    *outOfReach = false;
    if (!m_client)
        return m_clientError;
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the data folder %1").arg(folder);
    // The folder keeps the remembered session and the downloaded files.
    if (QString why = makePrivate(folder, 0700); !why.isEmpty())
        return QStringLiteral("the data folder %1 cannot be made private to its owner: %2").arg(folder, why);
    if (!m_client->accountsOpened())
        m_client->openAccounts(folder, [this] { return catchUpWithServer(); });
    const QString where = QString::fromStdString(m_client->target());
    const QString unreachable = loadNetworkSettings();
    if (unreachable.isEmpty())
        return {};
    // A user who stayed signed in here works from his offline cache until the server answers again (the
    // store and the accounts reach it again by themselves); anyone else has nothing to work with until then.
    const auto account = m_client->knownAccount();
    if (account && QFileInfo::exists(offlineCachePath(folder, m_client->target(), account->user.uid))) {
        qWarning().noquote() << "cloud backend: the gym network's server" << where << "is out of reach ("
                             << unreachable << "): working from the offline cache";
        return {};
    }
    *outOfReach = true;
    return QStringLiteral("the gym network's server %1: the server cannot be reached: %2")
        .arg(where, unreachable);
}

void EmbeddedBackend::openEmbedded(const QString& folder) {
    m_folder = folder;
    const QString database = m_folder + QStringLiteral("/torvel.db");
    if (!QDir().mkpath(folder)) {
        m_openError = QStringLiteral("cannot create the data folder %1").arg(folder);
        return;
    }
    // The database holds the accounts' password hashes: the folder and the database's files are for their
    // owner only, whatever an earlier version or a copy left, before anything is opened. The store itself
    // makes a missing database owner-only.
    if (QString why = makePrivate(folder, 0700); !why.isEmpty()) {
        m_openError =
            QStringLiteral("the data folder %1 cannot be made private to its owner: %2").arg(folder, why);
        return;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = database + QLatin1String(suffix);
        if (!QFileInfo::exists(file))
            continue;
        if (QString why = makePrivate(file, 0600); !why.isEmpty()) {
            m_openError =
                QStringLiteral("the database file %1 cannot be made private to its owner: %2").arg(file, why);
            return;
        }
    }
    auto documents = DocumentStore::open(database.toStdString());
    if (!documents) {
        m_openError = QStringLiteral("the database %1 cannot be opened: %2")
                          .arg(database, QString::fromStdString(documents.error().message));
        return;
    }
    m_documents = std::move(documents).value();
    try {
        m_accounts.open(database);
        QString hostWord = m_settings.value(QStringLiteral("storage.hostWord"));
        m_files.open(folder + QStringLiteral("/files"),
                     hostWord.isEmpty() ? FileStore::kDefaultHostWord : hostWord);
    } catch (const AuthError& e) {
        m_openError = QStringLiteral("the database %1 cannot be opened: %2")
                          .arg(database, QString::fromStdString(e.message()));
    } catch (const StorageError& e) {
        m_openError =
            QStringLiteral("the file store cannot be opened: %1").arg(QString::fromStdString(e.message()));
    }
}

}  // namespace platform::cloud
