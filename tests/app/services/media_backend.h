/*
 * Base fixture giving each test its own temporary folder for preferences, the documents folder and
 * the embedded backend's data. SetUp wires a messenger between the module side used by the app's
 * clients and the host side, where the store, file-store and URL launcher plug-ins answer. It then
 * initialises the storage client, and TearDown takes these down again. storeFile and the await
 * helpers let tests run coroutine calls to completion in line.
 */
#pragma once
// An embedded backend in a temporary folder behind the store and file-store plug-ins, the module's
// clients on the other side of a messenger, and preferences and documents folder in the same place.

#include <gtest/gtest.h>
#include "tests/support/await_task.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"
#include "platform/settings/installation_settings.h"

class MediaBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every later path lives under m_dir, so a failed temporary folder stops the test before
        // anything is written.
        ASSERT_TRUE(m_dir.isValid());
        platform::plugins::Preferences::setInstanceFolder(m_dir.filePath("preferences"));
        platform::plugins::PlatformFolders::setDocumentsFolder(m_dir.filePath("documents"));
        m_messenger = std::make_unique<platform::engine::Messenger>();
        // The module side is registered before the plug-ins exist; TearDown clears it only after
        // the plug-ins are destroyed.
        platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
        auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
        m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data"), settings);
        // Prints the backend's own open error when opening fails.
        ASSERT_TRUE(m_backend->isOpen()) << m_backend->openError().toStdString();
        auto* host = &m_messenger->hostSide();
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::UrlLauncherPlugin>(host));
        // The storage client is initialised only once its plug-in is on the host side to answer
        // it.
        await(cloud::Storage::instance().initialize());
    }

    void TearDown() override {
        // Runs queued deferred deletions and pending events while the plug-ins and backend still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Plug-ins go first since each was built with m_backend and the host side of the
        // messenger.
        m_plugins.clear();
        m_backend.reset();
        platform::plugins::setModuleMessenger(nullptr);
        platform::plugins::PlatformFolders::reset();
    }

    // Puts bytes into the file store and answers the object's download address.
    QString storeFile(const QString& path, const QByteArray& bytes) {
        const auto reference = cloud::Storage::instance().ref(path);
        await(reference.putData(bytes, QStringLiteral("application/octet-stream")));
        return await(reference.downloadUrl());
    }

    // Blocks the test until awaitTask has run the task to completion, then returns its value.
    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return torvel::testing::awaitTask(std::move(task));
    }
    void await(QCoro::Task<>&& task) { torvel::testing::awaitTask(std::move(task)); }

    // Declared first so it is destroyed last, after every member that may use files inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<platform::engine::Messenger> m_messenger;
    // Shared because both store plug-ins were given the same backend.
    std::shared_ptr<platform::cloud::EmbeddedBackend> m_backend;
    std::vector<std::unique_ptr<platform::engine::Plugin>> m_plugins;
};
