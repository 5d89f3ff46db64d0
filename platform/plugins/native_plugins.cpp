// The host's view of the ten native plug-ins: each plug-in's registration name and its registration
// routine, reached through the engine's registrar.

#include "platform/engine/embedding/native_plugins.h"

#include "platform/engine/plugin_registrar.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/file_selector/file_selector_plugin.h"
#include "platform/plugins/permissions/permissions_plugin.h"
#include "platform/plugins/printing/printing_plugin.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"
#include "platform/plugins/web_view/web_view_plugin.h"

namespace platform::engine::embedding {

namespace {

// Every registrar a host holds was made by the engine, so it is the engine's own.
template <void (*Register)(engine::PluginRegistrar*)>
void registerWith(PluginRegistrar* registrar) {
    Register(static_cast<engine::PluginRegistrar*>(registrar));
}

}  // namespace

using namespace platform::plugins;

const NativePlugin kAudioPlayerPlugin{kAudioPlayerPluginName, registerWith<registerAudioPlayerPlugin>};
const NativePlugin kCloudStorePlugin{kCloudStorePluginName, registerWith<registerCloudStorePlugin>};
const NativePlugin kFileSelectorPlugin{kFileSelectorPluginName, registerWith<registerFileSelectorPlugin>};
const NativePlugin kCloudAuthPlugin{kCloudAuthPluginName, registerWith<registerCloudAuthPlugin>};
const NativePlugin kCloudCorePlugin{kCloudCorePluginName, registerWith<registerCloudCorePlugin>};
const NativePlugin kCloudStoragePlugin{kCloudStoragePluginName, registerWith<registerCloudStoragePlugin>};
const NativePlugin kWebViewPlugin{kWebViewPluginName, registerWith<registerWebViewPlugin>};
const NativePlugin kPermissionsPlugin{kPermissionsPluginName, registerWith<registerPermissionsPlugin>};
const NativePlugin kPrintingPlugin{kPrintingPluginName, registerWith<registerPrintingPlugin>};
const NativePlugin kUrlLauncherPlugin{kUrlLauncherPluginName, registerWith<registerUrlLauncherPlugin>};

}  // namespace platform::engine::embedding
