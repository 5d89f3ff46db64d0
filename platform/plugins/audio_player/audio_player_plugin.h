#pragma once
// Audio playback: the native half the host registers. It plays short sounds from the assets folder on
// the desktop's default audio output, and stays silent (with no error) when the desktop has no output.
//
// Methods on kAudioPlayerChannel:
//   play {asset}  -> "played" once the sound has started | "silent" (no audio output)
//                    errors: "invalid-argument" (no name, or a name that leaves the assets folder),
//                            "not-found" (no such asset), "playback-failed" (the sound could not start)
//   stop          -> null; stops what is playing

#include <QString>
#include <functional>
#include <memory>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kAudioPlayerChannel = "torvel/audio_player";
constexpr const char* kAudioPlayerPluginName = "AudioPlayerPlugin";

// Where sounds go: the desktop's audio output. Tests put a recording output in its place.
class AudioOutput {
  public:
    // Called once with true when the sound has started, or false with a reason when it cannot start.
    using Started = std::function<void(bool started, const QString& error)>;

    virtual ~AudioOutput() = default;
    // Whether the desktop has an audio output at all; nothing is played without one.
    virtual bool available() = 0;
    // Plays `file` from its start (restarting a sound still playing).
    virtual void play(const QString& file, Started started) = 0;
    virtual void stop() = 0;
};

// The desktop's default output through Qt Multimedia; the player is made on the first sound, only once an
// output exists. Qt Multimedia itself is loaded (from kDesktopAudioLibrary) when the output is first used;
// without that library the output counts as absent.
std::unique_ptr<AudioOutput> desktopAudioOutput();

constexpr const char* kDesktopAudioLibrary = "libtorvel_desktop_audio.so";
constexpr const char* kCreateDesktopAudioOutput = "torvel_create_desktop_audio_output";

class AudioPlayerPlugin : public engine::Plugin {
  public:
    // Sounds are looked up in `assetsFolder`; without an output the desktop's is used.
    AudioPlayerPlugin(engine::BinaryMessenger* messenger, QString assetsFolder,
                      std::unique_ptr<AudioOutput> output = nullptr);
    ~AudioPlayerPlugin() override;

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    void play(const QString& asset, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
    QString m_assetsFolder;
    std::unique_ptr<AudioOutput> m_output;
};

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
