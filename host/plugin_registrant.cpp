/*
 * Keeps one fixed list of native plug-ins. RegisterPlugins registers each one with the engine
 * under the plug-in's own name, in list order. RegisteredPluginNames reads the same list, so its
 * names come out in that order.
 */
#include "host/plugin_registrant.h"

#include "platform/engine/embedding/native_plugins.h"

namespace {

using platform::engine::embedding::NativePlugin;

// Built once, on the first call, as a function-local static, so both public functions see the same
// list.
const std::vector<const NativePlugin*>& Plugins() {
    using namespace platform::engine::embedding;
    static const std::vector<const NativePlugin*> plugins = {
        &kAudioPlayerPlugin, &kCloudStorePlugin,   &kFileSelectorPlugin, &kCloudAuthPlugin,
        &kCloudCorePlugin,   &kCloudStoragePlugin, &kWebViewPlugin,      &kPermissionsPlugin,
        &kPrintingPlugin,    &kUrlLauncherPlugin,
    };
    return plugins;
}

}  // namespace

void RegisterPlugins(platform::engine::embedding::Engine* engine) {
    for (const NativePlugin* plugin : Plugins()) {
        plugin->registerWith(engine->registrarForPlugin(plugin->name));
    }
}

const std::vector<std::string>& RegisteredPluginNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const NativePlugin* plugin : Plugins())
            out.push_back(plugin->name);
        return out;
    }();
    return names;
}
