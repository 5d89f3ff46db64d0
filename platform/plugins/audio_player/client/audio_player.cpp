/*
 * Sends the module's sound requests to the audio plug-in's native half. Each call opens its own
 * channel on the module messenger and awaits the method's answer, and a failed call propagates
 * from callMethod to the awaiting caller.
 */
#include "platform/plugins/audio_player/client/audio_player.h"

#include "platform/engine/async_method_call.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/common/module_messenger.h"

namespace platform::plugins {

namespace {

const std::string kPlay = "play";
const std::string kStop = "stop";
const std::string kSilent = "silent";

// Built outside the coroutine: string literals inside an awaited expression trip up the compiler's
// coroutine frames.
engine::EncodableValue playArguments(const QString& asset) {
    return engine::EncodableValue(
        engine::EncodableMap{{engine::EncodableValue("asset"), engine::EncodableValue(asset.toStdString())}});
}

}  // namespace

QCoro::Task<AudioPlayer::Outcome> AudioPlayer::play(QString asset) {
    engine::MethodChannel channel(moduleMessenger(), kAudioPlayerChannel);
    engine::EncodableValue arguments = playArguments(asset);
    const engine::EncodableValue answer = co_await engine::callMethod(channel, kPlay, std::move(arguments));
    // Only the exact string "silent" means there is no output; "played", or any other answer,
    // counts as played.
    const bool silent = answer.is<std::string>() && answer.as<std::string>() == kSilent;
    co_return silent ? Outcome::Silent : Outcome::Played;
}

QCoro::Task<> AudioPlayer::stop() {
    engine::MethodChannel channel(moduleMessenger(), kAudioPlayerChannel);
    // stop takes no arguments, so an empty value is sent.
    engine::EncodableValue arguments;
    co_await engine::callMethod(channel, kStop, std::move(arguments));
}

}  // namespace platform::plugins
