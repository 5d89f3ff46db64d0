#include "platform/plugins/url_launcher/url_launcher_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kUrlLauncherChannel, "URL launching");
}

}  // namespace platform::plugins
