#pragma once
// The program as it runs, on a scratch data folder: a real embedded backend behind the native halves of the
// cloud plug-ins, the module's clients on the other side of a messenger, the program's theme and
// translations, preferences and documents in the same folder, and the one navigator the screens open in.

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace platform::cloud {
class EmbeddedBackend;
}
namespace platform::engine {
class Messenger;
class Plugin;
}  // namespace platform::engine
namespace platform::toolkit {
class Localization;
class Navigator;
}  // namespace platform::toolkit

namespace torvel::screens {

class ScratchApp {
  public:
    // The super administrator's e-mail, as the installation settings name it.
    static constexpr const char* kSuperAdmin = "admin@torvel.example";

    // `folder` holds everything the program writes: the backend's data, the preferences, the documents.
    ScratchApp(QString folder, QString assetsFolder);
    ~ScratchApp();
    ScratchApp(const ScratchApp&) = delete;
    ScratchApp& operator=(const ScratchApp&) = delete;

    // Points the program's configuration, data, cache, state and runtime folders into `scratch`, so that a
    // run leaves nothing in the user's own folders. Call before the application object exists.
    static void redirectUserFolders(const QString& scratch);

    // An installation setting laid over the program's own before the backend opens (a shared server's
    // address, say). Call before open().
    void setSetting(const QString& key, const QString& value) { m_settings.emplace_back(key, value); }

    // Opens the backend, registers the plug-ins and shows the navigator; answers what failed, or nothing.
    QString open();

    platform::toolkit::Navigator& navigator() { return *m_navigator; }
    platform::toolkit::Localization& localization() { return *m_localization; }
    // The backend the program's plug-ins stand on (for benchmarks that read it straight).
    platform::cloud::EmbeddedBackend& backend() { return *m_backend; }

  private:
    QString m_folder;
    QString m_assets;
    std::vector<std::pair<QString, QString>> m_settings;
    std::unique_ptr<platform::toolkit::Localization> m_localization;
    std::unique_ptr<platform::engine::Messenger> m_messenger;
    std::shared_ptr<platform::cloud::EmbeddedBackend> m_backend;
    std::vector<std::unique_ptr<platform::engine::Plugin>> m_plugins;
    std::unique_ptr<platform::toolkit::Navigator> m_navigator;
};

}  // namespace torvel::screens
