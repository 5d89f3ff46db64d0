#pragma once
// Cloud file storage: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kCloudStorageChannel = "torvel/cloud_storage";
constexpr const char* kCloudStoragePluginName = "CloudStoragePlugin";

void registerCloudStoragePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
