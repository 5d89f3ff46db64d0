#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerCloudAuthPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kCloudAuthChannel, "Cloud authentication");
}

}  // namespace platform::plugins
