#pragma once
// URL launching: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kUrlLauncherChannel = "torvel/url_launcher";
constexpr const char* kUrlLauncherPluginName = "UrlLauncherPlugin";

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
