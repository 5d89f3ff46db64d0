/*
 * Tests the audio player plug-in through the client-side AudioPlayer calls, which travel over an
 * in-process messenger. The fixture creates the messenger and registers its module side as the
 * module messenger. Each test builds AudioPlayerPlugin on the host side, either with
 * RecordingOutput or with the desktop output. RecordingOutput records the files it is given and
 * the stops, and reports start results later from the event loop. The tests cover how asset names
 * resolve, error codes for refused names, the silent outcome without a device, start failures,
 * stop forwarding, the real desktop output and the lookup of optional libraries.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QMediaDevices>
#include <QTimer>

#include "platform/engine/async_method_call.h"
#include "platform/engine/binary_messenger.h"
#include "platform/io/optional_library.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/audio_player/client/audio_player.h"
#include "platform/plugins/common/module_messenger.h"
#include "tests/support/await_task.h"

using platform::plugins::AudioOutput;
using platform::plugins::AudioPlayer;
using platform::plugins::AudioPlayerPlugin;
namespace plugins = platform::plugins;
namespace io = platform::io;

namespace {

// The desktop's audio device as the plug-in sees it: present or not, and whether a sound starts.
class RecordingOutput : public AudioOutput {
  public:
    // When hasDevice is false, play must answer Silent without calling play, as
    // WithoutAnOutputDeviceTheCallIsSilentAndNothingIsAttached checks.
    bool available() override { return hasDevice; }
    // The file is recorded before answering. ok is captured at call time, so changing starts
    // afterwards does not alter a pending answer, and a failure carries the message busy.
    void play(const QString& file, Started started) override {
        played << file;
        // Devices answer later, never inside the call.
        QTimer::singleShot(0,
                           [started, ok = starts] { started(ok, ok ? QString() : QStringLiteral("busy")); });
    }
    void stop() override { ++stops; }

    // By default a device is present and every sound starts.
    bool hasDevice = true;
    bool starts = true;
    QStringList played;
    int stops = 0;
};

class AudioPlayerTest : public ::testing::Test {
  protected:
    // Every test gets a fresh messenger, and client calls are routed to its module side.
    void SetUp() override {
        m_messenger = std::make_unique<platform::engine::Messenger>();
        platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
    }
    // The plug-in goes first, while the messenger and the module messenger still exist. Clearing
    // the global pointer stops a later test from reaching a destroyed messenger. m_messenger is
    // declared before m_plugin, so its member destruction also comes after the plug-in's.
    void TearDown() override {
        m_plugin.reset();
        platform::plugins::setModuleMessenger(nullptr);
    }

    // The returned pointer is owned by the plug-in and is valid only until m_plugin is reset or
    // replaced.
    RecordingOutput* useRecordingOutput() {
        auto output = std::make_unique<RecordingOutput>();
        RecordingOutput* raw = output.get();
        m_plugin = std::make_unique<AudioPlayerPlugin>(&m_messenger->hostSide(), assets(), std::move(output));
        return raw;
    }

    static QString assets() { return QStringLiteral(TORVEL_SOURCE_ASSETS); }

    // Blocks until the coroutine finishes and returns its value; errors reach the caller as
    // exceptions, which errorCodeOf catches.
    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return torvel::testing::awaitTask(std::move(task));
    }
    void await(QCoro::Task<>&& task) { torvel::testing::awaitTask(std::move(task)); }

    // Returns the PlatformError code, or none when play succeeds, so an unexpected success shows
    // as none in the failure message.
    std::string errorCodeOf(const QString& asset) {
        try {
            await(AudioPlayer::play(asset));
        } catch (const platform::engine::PlatformError& error) {
            return error.code();
        }
        return "none";
    }

    std::unique_ptr<platform::engine::Messenger> m_messenger;
    std::unique_ptr<AudioPlayerPlugin> m_plugin;
};

struct AssetCase {
    const char* name;
    QString asset;
};

class AlertAssetNames : public AudioPlayerTest, public ::testing::WithParamInterface<AssetCase> {};

TEST_P(AlertAssetNames, PlayTheAssetFromTheAssetsFolderOnceTheSoundHasStarted) {
    RecordingOutput* output = useRecordingOutput();
    EXPECT_EQ(await(AudioPlayer::play(GetParam().asset)), AudioPlayer::Outcome::Played);
    ASSERT_EQ(output->played.size(), 1);
    // Both paths are normalised with cleanPath, so a bare name and one that starts with assets/
    // must land on the same alert.wav in the assets folder.
    EXPECT_EQ(QDir::cleanPath(output->played.front()),
              QDir::cleanPath(assets() + QStringLiteral("/alert.wav")));
}

INSTANTIATE_TEST_SUITE_P(Names, AlertAssetNames,
                         ::testing::Values(AssetCase{"Bare", QStringLiteral("alert.wav")},
                                           AssetCase{"AsAssetsWriteIt", QStringLiteral("assets/alert.wav")}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    QString asset;
    const char* code;
};

class RefusedSounds : public AudioPlayerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedSounds, AnswerAnErrorAndPlayNothing) {
    RecordingOutput* output = useRecordingOutput();
    // An empty name, a path leaving the folder and an absolute path give invalid-argument; an
    // absent file gives not-found. In no case may a file reach the output.
    EXPECT_EQ(errorCodeOf(GetParam().asset), GetParam().code);
    EXPECT_TRUE(output->played.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedSounds,
    ::testing::Values(RefusalCase{"NoName", QString(), "invalid-argument"},
                      RefusalCase{"LeavesTheFolder", QStringLiteral("../CMakeLists.txt"), "invalid-argument"},
                      RefusalCase{"AbsolutePath", QStringLiteral("/etc/hostname"), "invalid-argument"},
                      RefusalCase{"Missing", QStringLiteral("siren.wav"), "not-found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPlayerTest, WithoutAnOutputDeviceTheCallIsSilentAndNothingIsAttached) {
    RecordingOutput* output = useRecordingOutput();
    output->hasDevice = false;
    EXPECT_EQ(await(AudioPlayer::play(QStringLiteral("alert.wav"))), AudioPlayer::Outcome::Silent);
    EXPECT_TRUE(output->played.isEmpty());
}

TEST_F(AudioPlayerTest, ASoundThatCannotStartIsReportedAsAFailure) {
    RecordingOutput* output = useRecordingOutput();
    // The output reports a failed start with the message busy, and the client must see the code
    // playback-failed.
    output->starts = false;
    EXPECT_EQ(errorCodeOf(QStringLiteral("alert.wav")), "playback-failed");
}

TEST_F(AudioPlayerTest, StopReachesTheOutput) {
    RecordingOutput* output = useRecordingOutput();
    await(AudioPlayer::stop());
    // One stop call must reach the output exactly once.
    EXPECT_EQ(output->stops, 1);
}

// The desktop's own output: silent on a machine without audio devices, played where there is one.
TEST_F(AudioPlayerTest, TheDesktopOutputPlaysOrStaysSilentWithoutADevice) {
    // Without an output argument the plug-in uses the desktop output, so the expected outcome
    // depends on whether QMediaDevices lists any audio output.
    m_plugin = std::make_unique<AudioPlayerPlugin>(&m_messenger->hostSide(), assets());
    const bool hasDevice = !QMediaDevices::audioOutputs().isEmpty();
    EXPECT_EQ(await(AudioPlayer::play(QStringLiteral("alert.wav"))),
              hasDevice ? AudioPlayer::Outcome::Played : AudioPlayer::Outcome::Silent);
    await(AudioPlayer::stop());
}

// The desktop output lives in a library of its own, found beside the program's other libraries and loaded
// with the first sound; a library that is not there is reported, not fatal.
TEST(OptionalLibraries, AreFoundBesideTheOtherLibrariesAndMissingOnesAreReported) {
    QString error;
    // The routine lookup returns the routine or null, and fills error on failure; each failure
    // message must name the missing routine or library.
    EXPECT_NE(
        io::optionalLibraryRoutine(plugins::kDesktopAudioLibrary, plugins::kCreateDesktopAudioOutput, &error),
        nullptr)
        << error.toStdString();
    EXPECT_EQ(io::optionalLibraryRoutine(plugins::kDesktopAudioLibrary, "no_such_routine", &error), nullptr);
    EXPECT_TRUE(error.contains("no_such_routine")) << error.toStdString();
    EXPECT_EQ(io::optionalLibraryRoutine("libtorvel_no_such_library.so", plugins::kCreateDesktopAudioOutput,
                                         &error),
              nullptr);
    EXPECT_TRUE(error.contains("libtorvel_no_such_library.so")) << error.toStdString();
}

}  // namespace
