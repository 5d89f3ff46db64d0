#include "platform/cloud/backend/embedded_backend.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/files/storage_error.h"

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
}  // namespace

std::shared_ptr<EmbeddedBackend> EmbeddedBackend::shared(const QString& assetsFolder) {
    std::lock_guard lock(sharedMutex);
    if (auto existing = sharedBackend.lock())
        return existing;
    QString error;
    auto settings = InstallationSettings::load(assetsFolder + QStringLiteral("/settings.defaults.json"),
                                               InstallationSettings::filePath(), &error);
    std::shared_ptr<EmbeddedBackend> backend(new EmbeddedBackend());
    if (!settings) {
        backend->m_openError = error;
        qWarning().noquote() << "cloud backend:" << error;
    } else {
        backend->m_settings = *settings;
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
    backend->open(folder);
    return backend;
}

EmbeddedBackend::~EmbeddedBackend() {
    // A backend nobody used was never opened, and is not opened now.
    if (m_openAttempted && m_openError.isEmpty())
        m_accounts.close();
}

void EmbeddedBackend::ensureOpen() const {
    std::call_once(m_opening, [this] {
        if (m_deferredOpen)
            m_deferredOpen();
    });
}

const QString& EmbeddedBackend::openError() const {
    ensureOpen();
    return m_openError;
}

QString EmbeddedBackend::folder() const {
    ensureOpen();
    return m_folder;
}

QString EmbeddedBackend::databasePath() const {
    return folder() + QStringLiteral("/torvel.db");
}

Accounts& EmbeddedBackend::accounts() {
    ensureOpen();
    return m_accounts;
}

DocumentStore& EmbeddedBackend::documents() {
    ensureOpen();
    return *m_documents;
}

FileStore& EmbeddedBackend::files() {
    ensureOpen();
    return m_files;
}

void EmbeddedBackend::open(const QString& folder) {
    m_openAttempted = true;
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
