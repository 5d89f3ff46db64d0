#pragma once
// The native plug-ins the program registers with the engine, in a fixed order.

#include <string>
#include <vector>

#include "platform/engine/embedding/embedding.h"

void RegisterPlugins(platform::engine::embedding::Engine* engine);

// The registration names, in the order RegisterPlugins registers them.
const std::vector<std::string>& RegisteredPluginNames();
