#pragma once
// The native plug-ins a host can register with the engine. Each is defined by the plug-in's own library
// (platform/plugins); a build without those libraries links stand-ins that register nothing.

#include "platform/engine/embedding/embedding.h"

namespace platform::engine::embedding {

// A plug-in as the host registers it: the name to ask the engine's registrar for, and the routine that
// registers the plug-in with that registrar.
struct NativePlugin {
    const char* name;
    void (*registerWith)(PluginRegistrar* registrar);
};

extern const NativePlugin kAudioPlayerPlugin;
extern const NativePlugin kCloudStorePlugin;
extern const NativePlugin kFileSelectorPlugin;
extern const NativePlugin kCloudAuthPlugin;
extern const NativePlugin kCloudCorePlugin;
extern const NativePlugin kCloudStoragePlugin;
extern const NativePlugin kWebViewPlugin;
extern const NativePlugin kPermissionsPlugin;
extern const NativePlugin kPrintingPlugin;
extern const NativePlugin kUrlLauncherPlugin;

}  // namespace platform::engine::embedding
