#pragma once
// The cloud document store: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kCloudStoreChannel = "torvel/cloud_store";
constexpr const char* kCloudStorePluginName = "CloudStorePlugin";

void registerCloudStorePlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
