#pragma once
// What a host program sees of the engine: a view controller created from an engine project, the engine
// it holds, the view the host embeds in its window (a native window handle), and a plug-in registrar per
// registration name. Plain C++ over the Win32 types, so a host builds against it with nothing of the
// toolkit the engine itself is written in.
//
// The engine in platform/engine implements it; the Windows cross build links a stand-in
// (platform/engine/stub) in its place.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/embedding/engine_project.h"
#include "platform/win32/win32.h"

namespace platform::engine::embedding {

// What a plug-in's registration routine receives: the plug-in's place in the engine.
class PluginRegistrar {
  public:
    virtual ~PluginRegistrar() = default;

    // The registration name the registrar was asked for by.
    virtual const std::string& name() const = 0;
};

// The surface the module draws into.
class View {
  public:
    virtual ~View() = default;

    // The window handle the host embeds in its client area.
    virtual HWND nativeWindow() = 0;
};

// The running engine, with the module it loaded.
class Engine {
  public:
    virtual ~Engine() = default;

    // The registrar for a plug-in name, made on first request.
    virtual PluginRegistrar* registrarForPlugin(const std::string& name) = 0;

    // Runs `callback` once, right after the next frame of the view has been produced.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;

    // Picks up fonts added to the system since start and lays the view out again.
    virtual void reloadSystemFonts() = 0;
};

// Holds the engine and its view. Creating it starts the engine; releasing it shuts the engine and the
// module down. Either may be absent when the module could not be started.
class ViewController {
  public:
    virtual ~ViewController() = default;

    virtual Engine* engine() const = 0;
    virtual View* view() const = 0;

    virtual void forceRedraw() = 0;

    // The engine's first refusal of a top-level window message: its answer, or nothing to let the
    // window handle the message.
    virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                            LPARAM lparam) = 0;
};

// Creates the view controller at `width` × `height` pixels, which starts the engine from `project`.
std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject& project);

// The DPI of a monitor, as the host needs it for window placement.
UINT dpiForMonitor(HMONITOR monitor);

// Re-attaches the engine's own output to the process's standard streams after a console was opened.
void resyncOutputStreams();

}  // namespace platform::engine::embedding
