#pragma once
// A plug-in channel whose native half is not filled yet: every call fails with the code "unavailable"
// and a message that names the plug-in, so callers see a clear error instead of silence.

#include <string>

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kUnavailableCode = "unavailable";

void registerUnavailableChannel(engine::PluginRegistrar* registrar, const std::string& channel,
                                const std::string& displayName);

}  // namespace platform::plugins
