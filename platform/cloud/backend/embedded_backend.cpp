#include "platform/cloud/backend/embedded_backend.h"

#include <QDir>
#include <QFile>
#include <mutex>

#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/files/storage_error.h"

namespace platform::cloud {

namespace {
std::mutex sharedMutex;
std::weak_ptr<EmbeddedBackend> sharedBackend;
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
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
