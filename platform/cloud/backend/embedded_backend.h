#pragma once
// The embedded backend of one installation: its database (documents and accounts) and its file folder,
// opened once and shared by the native halves of the cloud plug-ins. A database that cannot be opened is
// not replaced: the backend stays closed and every cloud call answers with the reason.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/cloud/accounts/accounts.h"
#include "platform/cloud/files/file_store.h"
#include "platform/cloud/store/document_store.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud {

class EmbeddedBackend {
  public:
    // The installation's backend, read from its settings (defaults among the assets, then the user's
    // file) and closed when the last holder lets it go. The plug-ins take it when they are registered,
    // before the window shows; its database and folders open on first use, from any thread.
    static std::shared_ptr<EmbeddedBackend> shared(const QString& assetsFolder);

    // A backend in `folder` (tests, tools).
    static std::shared_ptr<EmbeddedBackend> openAt(const QString& folder,
                                                   const InstallationSettings& settings);

    ~EmbeddedBackend();

    // Empty when the backend is usable; otherwise what went wrong, for the user and the log.
    const QString& openError() const;
    bool isOpen() const { return openError().isEmpty(); }

    const InstallationSettings& settings() const { return m_settings; }
    QString folder() const;
    QString databasePath() const;

    Accounts& accounts();
    DocumentStore& documents();
    FileStore& files();

  private:
    EmbeddedBackend() = default;
    void open(const QString& folder);
    void ensureOpen() const;

    mutable std::once_flag m_opening;
    std::function<void()> m_deferredOpen;  // empty when there is nothing to open
    bool m_openAttempted = false;
    InstallationSettings m_settings;
    QString m_folder;
    QString m_openError;
    std::unique_ptr<DocumentStore> m_documents;
    Accounts m_accounts;
    FileStore m_files;
};

}  // namespace platform::cloud
