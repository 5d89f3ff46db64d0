#include "platform/plugins/cloud_core/cloud_core_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerCloudCorePlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kCloudCoreChannel, "The cloud app core");
}

}  // namespace platform::plugins
