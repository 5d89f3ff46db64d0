#pragma once
// The native plug-ins the program registers with the engine, in a fixed order.

#include <string>
#include <vector>

namespace platform::engine {
class Engine;
}

void RegisterPlugins(platform::engine::Engine* engine);

// The registration names, in the order RegisterPlugins registers them.
const std::vector<std::string>& RegisteredPluginNames();
