#pragma once
// The cloud app core: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kCloudCoreChannel = "torvel/cloud_core";
constexpr const char* kCloudCorePluginName = "CloudCorePlugin";

void registerCloudCorePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
