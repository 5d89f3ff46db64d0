#pragma once
// Printing: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kPrintingChannel = "torvel/printing";
constexpr const char* kPrintingPluginName = "PrintingPlugin";

void registerPrintingPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
