#pragma once
// Cloud authentication: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kCloudAuthChannel = "torvel/cloud_auth";
constexpr const char* kCloudAuthPluginName = "CloudAuthPlugin";

void registerCloudAuthPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
