#include "platform/plugins/audio_player/audio_player_plugin.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "platform/engine/engine.h"
#include "platform/plugins/common/channel_arguments.h"

namespace platform::plugins {

namespace {

// How long a sound may take to load before it counts as failed.
constexpr int kStartTimeoutMs = 5000;

class DesktopAudioOutput : public AudioOutput {
  public:
    bool available() override { return !QMediaDevices::audioOutputs().isEmpty(); }

    void play(const QString& file, Started started) override {
        if (!available()) {
            started(false, QStringLiteral("no audio output"));
            return;
        }
        if (!m_effect) {
            m_effect = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
        }
        QSoundEffect* effect = m_effect.get();
        QObject::disconnect(m_statusConnection);
        auto answered = std::make_shared<bool>(false);
        auto answer = [answered, started](bool ok, const QString& error) {
            if (*answered)
                return;
            *answered = true;
            started(ok, error);
        };
        auto onStatus = [effect, answer] {
            if (effect->status() == QSoundEffect::Ready) {
                effect->play();
                answer(true, QString());
            } else if (effect->status() == QSoundEffect::Error) {
                answer(false, QStringLiteral("the sound could not be loaded"));
            }
        };
        const QUrl source = QUrl::fromLocalFile(file);
        if (effect->source() == source && effect->status() == QSoundEffect::Ready) {
            effect->stop();
            effect->play();
            answer(true, QString());
            return;
        }
        m_statusConnection = QObject::connect(effect, &QSoundEffect::statusChanged, effect, onStatus);
        effect->setSource(source);
        onStatus();
        QTimer::singleShot(kStartTimeoutMs, effect,
                           [answer] { answer(false, QStringLiteral("the sound did not start in time")); });
    }

    void stop() override {
        if (m_effect)
            m_effect->stop();
    }

  private:
    std::unique_ptr<QSoundEffect> m_effect;
    QMetaObject::Connection m_statusConnection;
};

// The asset's file, or an empty text when the name is empty or leaves the assets folder.
QString assetFile(const QString& folder, QString asset) {
    if (asset.startsWith(QLatin1String("assets/")))
        asset.remove(0, 7);
    if (asset.isEmpty() || QDir::isAbsolutePath(asset) ||
        asset.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return QString();
    return QDir(folder).filePath(asset);
}

}  // namespace

std::unique_ptr<AudioOutput> desktopAudioOutput() {
    return std::make_unique<DesktopAudioOutput>();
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
    std::shared_ptr<engine::MethodResult> answer(std::move(result));
    m_output->play(file, [answer](bool started, const QString& error) {
        if (started)
            answer->success(engine::EncodableValue(std::string("played")));
        else
            answer->error("playback-failed", error.toStdString());
    });
}

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    const QString assets = registrar->engine() != nullptr
                               ? QString::fromStdString(registrar->engine()->assetsPath())
                               : QString();
    registrar->addPlugin(std::make_unique<AudioPlayerPlugin>(registrar->messenger(), assets));
}

}  // namespace platform::plugins
