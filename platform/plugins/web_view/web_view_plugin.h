#pragma once
// The embedded web view: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kWebViewChannel = "torvel/web_view";
constexpr const char* kWebViewPluginName = "WebViewPlugin";

void registerWebViewPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
