#pragma once
// Permission requests: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kPermissionsChannel = "torvel/permissions";
constexpr const char* kPermissionsPluginName = "PermissionsPlugin";

void registerPermissionsPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
