/*
 * Serves the audio player channel. play turns an asset name into a file under the assets folder,
 * checks that the file exists and that an output is available, then hands it to the output. The
 * call is answered once playback starts or fails. stop goes to the output; any other method is
 * answered as not implemented. The default output loads its sound library on first use and
 * remembers a failed load.
 */
#include "platform/plugins/audio_player/audio_player_plugin.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "platform/engine/engine.h"
#include "platform/io/optional_library.h"
#include "platform/plugins/common/channel_arguments.h"

namespace platform::plugins {

namespace {

// The desktop's output, in a library of its own (it brings Qt Multimedia and the sound server's libraries),
// loaded with the first sound or the first question whether there is an output.
class LoadedAudioOutput : public AudioOutput {
  public:
    // Asking for availability is enough to trigger the load.
    bool available() override { return output() != nullptr && output()->available(); }

    void play(const QString& file, Started started) override {
        if (output() == nullptr) {
            started(false, m_error);
            return;
        }
        output()->play(file, std::move(started));
    }

    // stop never loads the library; with nothing loaded there is nothing to stop.
    void stop() override {
        if (m_output)
            m_output->stop();
    }

  private:
    AudioOutput* output() {
        if (!m_loaded) {
            // Set before the attempt, so a failed load is tried only once. Later calls get null
            // and keep the error saved here.
            m_loaded = true;
            using Create = AudioOutput* (*)();
            if (auto create = reinterpret_cast<Create>(
                    io::optionalLibraryRoutine(kDesktopAudioLibrary, kCreateDesktopAudioOutput, &m_error))) {
                m_output.reset(create());
            } else {
                qWarning().noquote() << "audio player: the sound library cannot be loaded:" << m_error;
            }
        }
        return m_output.get();
    }

    bool m_loaded = false;
    QString m_error;
    std::unique_ptr<AudioOutput> m_output;
};

// The asset's file, or an empty text when the name is empty or leaves the assets folder.
QString assetFile(const QString& folder, QString asset) {
    // An 'assets/' prefix is dropped, so 'assets/sfx/ding.wav' becomes 'sfx/ding.wav' under the
    // folder. An empty name, an absolute one or any '..' part gives an empty text.
    if (asset.startsWith(QLatin1String("assets/")))
        asset.remove(0, 7);
    if (asset.isEmpty() || QDir::isAbsolutePath(asset) ||
        asset.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return QString();
    return QDir(folder).filePath(asset);
}

}  // namespace

std::unique_ptr<AudioOutput> desktopAudioOutput() {
    return std::make_unique<LoadedAudioOutput>();
}

AudioPlayerPlugin::AudioPlayerPlugin(engine::BinaryMessenger* messenger, QString assetsFolder,
                                     std::unique_ptr<AudioOutput> output)
    : m_channel(messenger, kAudioPlayerChannel),
      m_assetsFolder(std::move(assetsFolder)),
      m_output(output ? std::move(output) : desktopAudioOutput()) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

AudioPlayerPlugin::~AudioPlayerPlugin() {
    // Detaches the handler that captures this before the plug-in's members are destroyed.
    m_channel.setMethodCallHandler(nullptr);
}

void AudioPlayerPlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "play") {
        play(textArgument(call.arguments, "asset"), std::move(result));
    } else if (call.method == "stop") {
        m_output->stop();
        result->success();
    } else {
        result->notImplemented(call.method);
    }
}

void AudioPlayerPlugin::play(const QString& asset, std::unique_ptr<engine::MethodResult> result) {
    const QString file = assetFile(m_assetsFolder, asset);
    if (file.isEmpty()) {
        // An empty text from assetFile covers both the empty name and a name leaving the folder.
        result->error("invalid-argument", "The sound must be named by a file inside the assets folder");
        return;
    }
    if (!QFileInfo(file).isFile()) {
        result->error("not-found", "No sound asset " + asset.toStdString());
        return;
    }
    // Without an output device nothing is attached and nothing is an error: the call is simply silent.
    if (!m_output->available()) {
        result->success(engine::EncodableValue(std::string("silent")));
        return;
    }
    // The unique result becomes shared so the copyable callback can hold it, and the callback
    // answers it once either way.
    std::shared_ptr<engine::MethodResult> answer(std::move(result));
    m_output->play(file, [answer](bool started, const QString& error) {
        if (started)
            answer->success(engine::EncodableValue(std::string("played")));
        else
            answer->error("playback-failed", error.toStdString());
    });
}

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    // Only the registrar's engine supplies the assets path; without one, the folder text stays
    // empty.
    const QString assets = registrar->engine() != nullptr
                               ? QString::fromStdString(registrar->engine()->assetsPath())
                               : QString();
    registrar->addPlugin(std::make_unique<AudioPlayerPlugin>(registrar->messenger(), assets));
}

}  // namespace platform::plugins
