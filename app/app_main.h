#pragma once
// The application proper: its root, screens and services and the libraries they need, in a module of its
// own that the module's entry (main.cpp) loads once the splash's first frame is on screen. The entry runs
// its routine with the engine's context, as the engine runs the entry's.

namespace torvel {

// Beside the entry, named like it on every system (the engine project names data/app.so).
constexpr const char* kApplicationFile = "app_main.so";
constexpr const char* kApplicationRoutine = "torvel_app_main";

}  // namespace torvel
