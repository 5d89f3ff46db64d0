/*
 * Builds the running program's pieces in a fixed order and takes them down in reverse. open()
 * points the assets, theme, preferences and platform folders into the scratch folder, then
 * installs the localization and the messenger. It reads the installation settings with their
 * overrides, opens the embedded backend, registers the plug-ins on the host side, and waits for
 * the module-side cloud clients to start before it shows the navigator. The destructor removes the
 * navigator, and the widgets it deletes later, while the plug-ins and the backend still exist.
 * Only after that does it drop the plug-ins, the backend and the global instances.
 */
#include "tools/screens/scratch_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "app/utils/assets.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/permissions/permissions_plugin.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/settings/installation_settings.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"
#include "tools/screens/event_wait.h"

namespace torvel::screens {

namespace plugins = platform::plugins;
namespace toolkit = platform::toolkit;

// Each variable gets a folder named after it in lower case; for example, XDG_CACHE_HOME becomes
// <scratch>/xdg_cache_home. The owner-only mode (0700) is what the XDG base directory rules ask of
// a runtime folder. Setting the variables before QApplication exists means Qt's standard paths
// pick them up.
void ScratchApp::redirectUserFolders(const QString& scratch) {
    for (const char* variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = scratch + QLatin1Char('/') + QString::fromLatin1(variable).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, folder.toLocal8Bit());
    }
}

ScratchApp::ScratchApp(QString folder, QString assetsFolder)
    : m_folder(std::move(folder)), m_assets(std::move(assetsFolder)) {}

// The navigator goes first, and the deferred deletes it scheduled are flushed at once. This lets
// its screens finish tearing down while the plug-ins, the backend and the messenger they talk to
// still exist. The global instances are cleared last.
ScratchApp::~ScratchApp() {
    toolkit::setNavigatorKey(nullptr);
    m_navigator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    m_plugins.clear();
    m_backend.reset();
    plugins::setModuleMessenger(nullptr);
    toolkit::Localization::setInstance(nullptr);
}

// The order matters. The assets folder and the theme must be set before any widget is built. The
// preferences folder must be set before the Localization reads Preferences::instance().
QString ScratchApp::open() {
    const QDir folder(m_folder);
    torvel::setAssetsFolder(m_assets);
    toolkit::Theme::apply(*qApp, m_assets);
    plugins::Preferences::setInstanceFolder(folder.filePath(QStringLiteral("preferences")));
    plugins::PlatformFolders::setDocumentsFolder(folder.filePath(QStringLiteral("documents")));
    plugins::PlatformFolders::setAppDataFolder(folder.filePath(QStringLiteral("app-data")));
    plugins::PlatformFolders::setTemporaryFolder(folder.filePath(QStringLiteral("temporary")));
    m_localization = std::make_unique<toolkit::Localization>(m_assets + QStringLiteral("/translations"),
                                                             plugins::Preferences::instance());
    toolkit::Localization::setInstance(m_localization.get());
    m_localization->apply();

    // The module messenger is installed before the cloud clients are first used further down; they
    // reach the plug-ins through it.
    m_messenger = std::make_unique<platform::engine::Messenger>();
    plugins::setModuleMessenger(&m_messenger->moduleSide());
    // If the settings cannot be loaded, open() stops here and answers with a message, before the
    // backend or any plug-in exists.
    auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
    if (!settings)
        return QStringLiteral("the installation settings cannot be read");
    settings->setValue(QStringLiteral("superAdminEmail"), QString::fromLatin1(kSuperAdmin));
    settings->setValue(QStringLiteral("webHost"), QStringLiteral("torvel.example"));
    // The overrides are applied after the two fixed values, so a setSetting() call for
    // superAdminEmail or webHost replaces them.
    for (const auto& [key, value] : m_settings)
        settings->setValue(key, value);
    // If the backend fails to open, open() answers with the backend's own error and registers no
    // plug-in.
    m_backend = platform::cloud::EmbeddedBackend::openAt(folder.filePath(QStringLiteral("data")), *settings);
    if (!m_backend->isOpen())
        return m_backend->openError();
    auto* host = &m_messenger->hostSide();
    // All the cloud plug-ins hold the same shared backend, so whatever one plug-in writes, the
    // others read.
    m_plugins.push_back(std::make_unique<plugins::CloudAuthPlugin>(host, m_backend));
    m_plugins.push_back(std::make_unique<plugins::CloudStorePlugin>(host, m_backend));
    m_plugins.push_back(std::make_unique<plugins::CloudCorePlugin>(host, m_backend));
    m_plugins.push_back(std::make_unique<plugins::CloudStoragePlugin>(host, m_backend));
    m_plugins.push_back(
        std::make_unique<plugins::AudioPlayerPlugin>(host, QStringLiteral(TORVEL_SOURCE_ASSETS)));
    // Picking a picture asks for the photos permission first.
    m_plugins.push_back(std::make_unique<plugins::PermissionsPlugin>(host));
    // These three calls run one after another, each through the event loop. A failure is rethrown,
    // and a call still unfinished after 60 s throws. Either way the exception leaves open() rather
    // than coming back as its answer string.
    await(cloud::CloudApp::instance().initializeApp(), "starting the cloud app");
    await(cloud::Storage::instance().initialize(), "starting the file store");
    await(cloud::Auth::instance().fetchCurrentUser(), "reading the signed-in user");

    // The navigator is made only after the signed-in user is known. The 800×600 size is only a
    // start, since main resizes it before every picture.
    m_navigator = std::make_unique<toolkit::Navigator>();
    m_navigator->setWindowTitle(QStringLiteral("Torvel"));
    m_navigator->resize(800, 600);
    toolkit::setNavigatorKey(m_navigator.get());
    m_navigator->show();
    return QString();
}

}  // namespace torvel::screens
