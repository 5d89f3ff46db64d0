#include "platform/plugins/web_view/web_view_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerWebViewPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kWebViewChannel, "The embedded web view");
}

}  // namespace platform::plugins
