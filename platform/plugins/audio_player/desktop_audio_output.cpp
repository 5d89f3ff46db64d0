// The desktop's audio output through Qt Multimedia, built as a library of its own that the audio player
// plug-in loads with the first sound (see desktopAudioOutput()).

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/io/optional_library.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"

namespace platform::plugins {

namespace {

// How long a sound may take to load before it counts as failed.
constexpr int kStartTimeoutMs = 5000;

// Plays through one QSoundEffect kept across calls, and answers each play at most once through a
// flag shared by its status handler, its timeout and the restart path.
class DesktopAudioOutput : public AudioOutput {
  public:
    bool available() override { return !QMediaDevices::audioOutputs().isEmpty(); }

    void play(const QString& file, Started started) override {
        if (!available()) {
            started(false, QStringLiteral("no audio output"));
            return;
        }
        if (!m_effect) {
            // Made on the first playable sound; its device is the default output at that moment
            // and stays so for all later sounds.
            m_effect = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
        }
        QSoundEffect* effect = m_effect.get();
        // Drops the previous play's status handler, so a status change for the new source cannot
        // answer an older request.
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
        // The same file, already loaded, is restarted from its start without reloading and
        // answered at once.
        if (effect->source() == source && effect->status() == QSoundEffect::Ready) {
            effect->stop();
            effect->play();
            answer(true, QString());
            return;
        }
        m_statusConnection = QObject::connect(effect, &QSoundEffect::statusChanged, effect, onStatus);
        effect->setSource(source);
        // Checks the status right after setSource, for a source that is already Ready or Error and
        // may emit no further statusChanged.
        onStatus();
        // After 5000 ms the request fails unless it has been answered; a later answer is ignored
        // through the shared flag.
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

}  // namespace

}  // namespace platform::plugins

// Entry point looked up by name in the loaded library; the new object is not kept here, so the
// caller owns it.
TORVEL_OPTIONAL_LIBRARY_EXPORT platform::plugins::AudioOutput* torvel_create_desktop_audio_output() {
    return new platform::plugins::DesktopAudioOutput();
}
