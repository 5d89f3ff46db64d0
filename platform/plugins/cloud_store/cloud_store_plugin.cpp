#include "platform/plugins/cloud_store/cloud_store_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerCloudStorePlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kCloudStoreChannel, "The cloud document store");
}

}  // namespace platform::plugins
