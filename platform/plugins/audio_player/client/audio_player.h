#pragma once
// The module's sound player: plays a sound asset through the audio plug-in's native half. A desktop
// without an audio output answers "silent", which is no failure.
//
//     const auto outcome = co_await AudioPlayer::play(QStringLiteral("alert.wav"));

#include <qcoro/qcorotask.h>
#include <QString>

namespace platform::plugins {

class AudioPlayer {
  public:
    enum class Outcome { Played, Silent };

    // Plays the asset (a name inside the assets folder, optionally written "assets/…") and answers once
    // the sound has started, or at once when there is no audio output. Throws PlatformError when the asset
    // is missing or cannot be played.
    static QCoro::Task<Outcome> play(QString asset);
    // Stops what is playing. Throws PlatformError when the plug-in cannot be reached.
    static QCoro::Task<> stop();
};

}  // namespace platform::plugins
