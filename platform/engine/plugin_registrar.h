#pragma once
// What a plug-in receives when it is registered: the native side of the channels, the engine's view,
// a place to keep the plug-in alive as long as the engine, and first refusal of top-level window messages.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/binary_messenger.h"
#include "platform/engine/embedding/embedding.h"
#include "platform/win32/win32.h"

namespace platform::engine {

class Engine;
class View;

class Plugin {
  public:
    virtual ~Plugin() = default;
};

// Answers a window message, or nullopt to let others (and finally the window) handle it.
using TopLevelWindowProcDelegate = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

class PluginRegistrar : public embedding::PluginRegistrar {
  public:
    PluginRegistrar(Engine* engine, std::string name) : m_engine(engine), m_name(std::move(name)) {}
    ~PluginRegistrar() override;

    const std::string& name() const override { return m_name; }
    BinaryMessenger* messenger();
    View* view();
    Engine* engine() const { return m_engine; }

    void addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }

    int registerTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate);
    void unregisterTopLevelWindowProcDelegate(int id);

  private:
    Engine* m_engine;
    std::string m_name;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    std::vector<int> m_delegates;
};

}  // namespace platform::engine
