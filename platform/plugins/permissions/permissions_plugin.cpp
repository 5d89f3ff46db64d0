#include "platform/plugins/permissions/permissions_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerPermissionsPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kPermissionsChannel, "Permission requests");
}

}  // namespace platform::plugins
