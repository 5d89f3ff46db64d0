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
    } else {
        backend->m_settings = *settings;
        QString folder = settings->value(QStringLiteral("backend.dataFolder"));
        backend->open(folder.isEmpty() ? InstallationSettings::dataFolder() : folder);
    }
    if (!backend->isOpen())
        qWarning().noquote() << "cloud backend:" << backend->m_openError;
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
    if (isOpen())
        m_accounts.close();
}

QString EmbeddedBackend::databasePath() const {
    return m_folder + QStringLiteral("/torvel.db");
}

void EmbeddedBackend::open(const QString& folder) {
    m_folder = folder;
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
        const QString file = databasePath() + QLatin1String(suffix);
        if (!QFileInfo::exists(file))
            continue;
        if (QString why = makePrivate(file, 0600); !why.isEmpty()) {
            m_openError =
                QStringLiteral("the database file %1 cannot be made private to its owner: %2").arg(file, why);
            return;
        }
    }
    auto documents = DocumentStore::open(databasePath().toStdString());
    if (!documents) {
        m_openError = QStringLiteral("the database %1 cannot be opened: %2")
                          .arg(databasePath(), QString::fromStdString(documents.error().message));
        return;
    }
    m_documents = std::move(documents).value();
    try {
        m_accounts.open(databasePath());
        QString hostWord = m_settings.value(QStringLiteral("storage.hostWord"));
        m_files.open(folder + QStringLiteral("/files"),
                     hostWord.isEmpty() ? FileStore::kDefaultHostWord : hostWord);
    } catch (const AuthError& e) {
        m_openError = QStringLiteral("the database %1 cannot be opened: %2")
                          .arg(databasePath(), QString::fromStdString(e.message()));
    } catch (const StorageError& e) {
        m_openError =
            QStringLiteral("the file store cannot be opened: %1").arg(QString::fromStdString(e.message()));
    }
}

}  // namespace platform::cloud
