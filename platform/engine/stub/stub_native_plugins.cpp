// Stand-ins for the ten native plug-ins in the Windows cross build, where their native halves (written
// over the Qt toolkit) are not built: each keeps its registration name and registers nothing.

#include "platform/engine/embedding/native_plugins.h"

namespace platform::engine::embedding {

namespace {

void registerNothing(PluginRegistrar*) {}

}  // namespace

const NativePlugin kAudioPlayerPlugin{"AudioPlayerPlugin", registerNothing};
const NativePlugin kCloudStorePlugin{"CloudStorePlugin", registerNothing};
const NativePlugin kFileSelectorPlugin{"FileSelectorPlugin", registerNothing};
const NativePlugin kCloudAuthPlugin{"CloudAuthPlugin", registerNothing};
const NativePlugin kCloudCorePlugin{"CloudCorePlugin", registerNothing};
const NativePlugin kCloudStoragePlugin{"CloudStoragePlugin", registerNothing};
const NativePlugin kWebViewPlugin{"WebViewPlugin", registerNothing};
const NativePlugin kPermissionsPlugin{"PermissionsPlugin", registerNothing};
const NativePlugin kPrintingPlugin{"PrintingPlugin", registerNothing};
const NativePlugin kUrlLauncherPlugin{"UrlLauncherPlugin", registerNothing};

}  // namespace platform::engine::embedding
