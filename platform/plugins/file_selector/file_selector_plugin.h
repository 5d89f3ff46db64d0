#pragma once
// File selection: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kFileSelectorChannel = "torvel/file_selector";
constexpr const char* kFileSelectorPluginName = "FileSelectorPlugin";

void registerFileSelectorPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
