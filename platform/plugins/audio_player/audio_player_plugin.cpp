#include "platform/plugins/audio_player/audio_player_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kAudioPlayerChannel, "Audio playback");
}

}  // namespace platform::plugins
