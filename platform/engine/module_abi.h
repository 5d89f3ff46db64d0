#pragma once
// The contract between the engine and an application module: the module exports a C entry routine that
// the engine calls once, on the UI thread, after loading it; and, optionally, a shutdown routine that the
// engine calls once what the root view shows has gone, before the plug-ins and the channels go.

#include <cstdint>

namespace platform::engine {
class BinaryMessenger;
class Engine;
class View;
}  // namespace platform::engine

extern "C" {

struct TorvelModuleContext {
    std::uint32_t abi_version;
    platform::engine::View* root_view;             // the module shows its screens inside it
    platform::engine::BinaryMessenger* messenger;  // the module's side of the plug-in channels
    platform::engine::Engine* engine;              // registrars for the module's own plug-in halves
    int argc;                                      // entry-point arguments, UTF-8
    const char* const* argv;
    const char* assets_path;  // the resolved assets folder, UTF-8
};

// Answers 0 when the module started; anything else means the module cannot run.
using TorvelModuleEntry = int (*)(const TorvelModuleContext* context);
using TorvelModuleShutdown = void (*)();
}

namespace platform::engine {
constexpr std::uint32_t kModuleAbiVersion = 1;
constexpr const char* kDefaultEntryPoint = "torvel_module_main";
constexpr const char* kShutdownRoutine = "torvel_module_shutdown";
}  // namespace platform::engine

#if defined(_WIN32)
#define TORVEL_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TORVEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
