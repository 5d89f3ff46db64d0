#pragma once
// Audio playback: the native half the host registers.

#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kAudioPlayerChannel = "torvel/audio_player";
constexpr const char* kAudioPlayerPluginName = "AudioPlayerPlugin";

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
