#include "host/plugin_registrant.h"

#include "platform/engine/engine.h"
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

namespace {

using Registration = void (*)(platform::engine::PluginRegistrar*);

struct PluginEntry {
    std::string name;
    Registration registration;
};

const std::vector<PluginEntry>& Plugins() {
    using namespace platform::plugins;
    static const std::vector<PluginEntry> plugins = {
        {kAudioPlayerPluginName, registerAudioPlayerPlugin},
        {kCloudStorePluginName, registerCloudStorePlugin},
        {kFileSelectorPluginName, registerFileSelectorPlugin},
        {kCloudAuthPluginName, registerCloudAuthPlugin},
        {kCloudCorePluginName, registerCloudCorePlugin},
        {kCloudStoragePluginName, registerCloudStoragePlugin},
        {kWebViewPluginName, registerWebViewPlugin},
        {kPermissionsPluginName, registerPermissionsPlugin},
        {kPrintingPluginName, registerPrintingPlugin},
        {kUrlLauncherPluginName, registerUrlLauncherPlugin},
    };
    return plugins;
}

}  // namespace

void RegisterPlugins(platform::engine::Engine* engine) {
    for (const auto& plugin : Plugins()) {
        plugin.registration(engine->registrarForPlugin(plugin.name));
    }
}

const std::vector<std::string>& RegisteredPluginNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& plugin : Plugins())
            out.push_back(plugin.name);
        return out;
    }();
    return names;
}
