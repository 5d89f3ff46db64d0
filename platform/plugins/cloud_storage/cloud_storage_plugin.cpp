#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerCloudStoragePlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kCloudStorageChannel, "Cloud file storage");
}

}  // namespace platform::plugins
