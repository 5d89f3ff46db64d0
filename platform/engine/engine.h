#pragma once
// The engine: loads the application module, runs its entry routine with the root view and the module's
// side of the channels, keeps the plug-in registrars, presents frames and offers the host first refusal
// of its window messages.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/binary_messenger.h"
#include "platform/engine/embedding/embedding.h"
#include "platform/engine/embedding/engine_project.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/engine/view.h"

namespace platform::engine {

class Engine : public QObject, public embedding::Engine {
    Q_OBJECT
  public:
    // Loads the module named by the project and runs its entry routine. Answers null (and prints why)
    // when the module is missing, cannot be loaded, lacks its entry routine or refuses to start.
    static std::unique_ptr<Engine> start(const EngineProject& project, View* view);
    ~Engine() override;

    // Loads the module at `path` for the life of the process, as the application module is loaded, and
    // answers its exported routine `name`; null, with the reason (naming the file) in `error`, when either
    // is missing.
    // A module uses it to load a part of itself that it needs only later.
    static void* loadModuleRoutine(const std::string& path, const char* name, std::string& error);

    BinaryMessenger* messenger() { return &m_messenger->hostSide(); }
    BinaryMessenger* moduleMessenger() { return &m_messenger->moduleSide(); }
    View* view() const { return m_view; }
    const std::string& assetsPath() const { return m_assetsPath; }
    // The application module's resolved path (UTF-8).
    const std::string& modulePath() const { return m_modulePath; }

    // The registrar for a plug-in name, made on first request; names in the order first asked for.
    PluginRegistrar* registrarForPlugin(const std::string& name) override;
    const std::vector<std::string>& registrarNames() const { return m_registrarOrder; }

    // Runs `callback` once, right after the next frame of the view has been produced.
    void setNextFrameCallback(std::function<void()> callback) override;

    // Picks up fonts added to the system or the assets since start and lays the view out again.
    void reloadSystemFonts() override;
    int fontReloads() const { return m_fontReloads; }

    // Offers a top-level window message to the registered delegates; the first answer wins.
    std::optional<LRESULT> processTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    int addTopLevelDelegate(TopLevelWindowProcDelegate delegate);
    void removeTopLevelDelegate(int id);

    int framesPresented() const { return m_frames; }

  private:
    Engine(View* view, std::string assetsPath);
    void scheduleFrame();
    void presentFrame();
    void loadAssetFonts();

    QPointer<View> m_view;
    std::string m_assetsPath;
    std::string m_modulePath;
    std::unique_ptr<Messenger> m_messenger;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::vector<std::string> m_registrarOrder;
    std::vector<std::pair<int, TopLevelWindowProcDelegate>> m_delegates;
    int m_nextDelegateId = 1;
    std::function<void()> m_nextFrame;
    bool m_frameScheduled = false;
    int m_frames = 0;
    int m_fontReloads = 0;
    std::vector<std::string> m_loadedFonts;
    void* m_module = nullptr;
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_argv;
};

}  // namespace platform::engine
