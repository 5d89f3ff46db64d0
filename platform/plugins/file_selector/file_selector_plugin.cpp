#include "platform/plugins/file_selector/file_selector_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerFileSelectorPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kFileSelectorChannel, "File selection");
}

}  // namespace platform::plugins
