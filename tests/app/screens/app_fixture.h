#pragma once
// A real embedded backend in a temporary folder behind the cloud plug-ins' native halves, the module's
// clients on the other side of a messenger, the translations and theme of the program, preferences in
// the same folder, and a navigator window the screens open in.

#include <gtest/gtest.h>
#include "tests/support/await_task.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/utils/assets.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/permissions/permissions_plugin.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"
#include "platform/settings/installation_settings.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

inline const QString kSuperAdmin = QStringLiteral("admin@torvel.test");
inline const QString kPassword = QStringLiteral("secret1");

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        torvel::setAssetsFolder(QStringLiteral(TORVEL_SOURCE_ASSETS));
        static bool themed = false;
        if (!themed) {
            platform::toolkit::Theme::apply(*qApp, QStringLiteral(TORVEL_SOURCE_ASSETS));
            themed = true;
        }
        platform::plugins::Preferences::setInstanceFolder(m_dir.filePath("preferences"));
        m_localization = std::make_unique<platform::toolkit::Localization>(
            QStringLiteral(TORVEL_SOURCE_ASSETS "/translations"), platform::plugins::Preferences::instance());
        platform::toolkit::Localization::setInstance(m_localization.get());
        m_localization->apply();

        m_messenger = std::make_unique<platform::engine::Messenger>();
        platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
        auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
        settings.setValue("superAdminEmail", kSuperAdmin);
        settings.setValue("webHost", "torvel.example");
        configureSettings(settings);
        m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data"), settings);
        ASSERT_TRUE(m_backend->isOpen()) << m_backend->openError().toStdString();
        auto* host = &m_messenger->hostSide();
        m_plugins.push_back(std::make_unique<platform::plugins::CloudAuthPlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudCorePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::UrlLauncherPlugin>(host));
        m_plugins.push_back(std::make_unique<platform::plugins::PermissionsPlugin>(host));
        await(cloud::CloudApp::instance().initializeApp());
        await(cloud::Auth::instance().fetchCurrentUser());

        m_navigator = std::make_unique<platform::toolkit::Navigator>();
        m_navigator->resize(800, 600);
        platform::toolkit::setNavigatorKey(m_navigator.get());
        m_navigator->show();
    }

    void TearDown() override {
        platform::toolkit::setNavigatorKey(nullptr);
        m_navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        m_plugins.clear();
        m_backend.reset();
        platform::plugins::setModuleMessenger(nullptr);
        platform::toolkit::Localization::setInstance(nullptr);
        m_localization.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Lets a fixture add installation settings before the backend opens.
    virtual void configureSettings(platform::InstallationSettings&) {}

    // Creates an account (signed out afterwards) and answers its sign-in id.
    QString addAccount(const QString& email) {
        cloud::User user = await(cloud::Auth::instance().createUser(email, kPassword));
        await(cloud::Auth::instance().signOut());
        return user.uid;
    }

    void addDocument(const std::string& collection, cloud::EncodableMap data) {
        await(cloud::Store::instance().collection(collection).add(std::move(data)));
    }

    void setDocument(const std::string& path, cloud::EncodableMap data) {
        await(cloud::Store::instance().doc(path).set(std::move(data)));
    }

    bool signedIn() { return await(cloud::Auth::instance().fetchCurrentUser()).has_value(); }

    // The current screen once no fade is running.
    QWidget* current() {
        m_navigator->finishTransitions();
        return m_navigator->currentScreen();
    }

    template <typename Screen>
    bool waitForScreen(int milliseconds = 20000) {
        return QTest::qWaitFor([&] { return qobject_cast<Screen*>(m_navigator->currentScreen()) != nullptr; },
                               milliseconds);
    }

    QString messageText() {
        auto* bar = platform::toolkit::MessageBar::of(m_navigator.get());
        return bar != nullptr && bar->isShowing() ? bar->text() : QString();
    }

    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return torvel::testing::awaitTask(std::move(task));
    }
    void await(QCoro::Task<>&& task) { torvel::testing::awaitTask(std::move(task)); }

    QTemporaryDir m_dir;
    std::unique_ptr<platform::toolkit::Localization> m_localization;
    std::unique_ptr<platform::engine::Messenger> m_messenger;
    std::shared_ptr<platform::cloud::EmbeddedBackend> m_backend;
    std::vector<std::unique_ptr<platform::engine::Plugin>> m_plugins;
    std::unique_ptr<platform::toolkit::Navigator> m_navigator;
};
