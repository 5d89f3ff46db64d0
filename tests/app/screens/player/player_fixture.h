#pragma once
// A signed-in player on the embedded backend (with its file store): his account, his `players` document and
// his gym's `tenants` document, with helpers to open the player's home and reach its tabs.

#include <QPushButton>
#include <QToolButton>

#include "app/screens/player/player_app_ui.h"
#include "app/screens/player/player_main_screen.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "tests/app/screens/admin/home/admin_fixture.h"
#include "tests/support/wait_for.h"

inline const QString kPlayerEmail = QStringLiteral("player@torvel.test");

// What the desktop's audio device was asked to do.
struct SpeakerLog {
    QStringList played;  // sound files, in order
    int stops = 0;
    bool fails = false;  // when set, no sound can start
};

// The desktop's audio device: it records what it is asked to play and to stop, and starts at once.
class RecordingSpeaker : public platform::plugins::AudioOutput {
  public:
    explicit RecordingSpeaker(SpeakerLog* log) : m_log(log) {}
    bool available() override { return true; }
    void play(const QString& file, Started started) override {
        m_log->played.append(file);
        started(!m_log->fails, m_log->fails ? QStringLiteral("the device is busy") : QString());
    }
    void stop() override { ++m_log->stops; }

  private:
    SpeakerLog* m_log;
};

class PlayerFixture : public AdminFixture {
  protected:
    void SetUp() override {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_plugins.push_back(std::make_unique<platform::plugins::AudioPlayerPlugin>(
            &m_messenger->hostSide(), QStringLiteral(TORVEL_SOURCE_ASSETS),
            std::make_unique<RecordingSpeaker>(&m_speaker)));
    }

    // Creates and signs in the player's account; answers its sign-in id.
    QString signInPlayer(const QString& email = kPlayerEmail) {
        const QString uid = addAccount(email);
        await(cloud::Auth::instance().signIn(email, kPassword));
        return uid;
    }

    // The `players` document of the signed-in player, with `extra` keys; answers its id.
    std::string addPlayer(cloud::EncodableMap extra = {}, const QString& email = kPlayerEmail) {
        extra[cloud::EncodableValue(std::string("email"))] = email.toStdString();
        auto ref = await(cloud::Store::instance().collection("players").add(std::move(extra)));
        return ref.id();
    }

    static cloud::EncodableMap map(
        std::initializer_list<std::pair<const char*, cloud::EncodableValue>> fields) {
        cloud::EncodableMap out;
        for (const auto& [key, value] : fields)
            out[cloud::EncodableValue(std::string(key))] = value;
        return out;
    }

    // A gym, a player of it and the player app opened on the navigator.
    torvel::PlayerMainScreen* openPlayerApp(cloud::EncodableMap tenant = {},
                                            cloud::EncodableMap player = {}) {
        signInPlayer();
        if (tenant.empty())
            tenant =
                map({{"brandName", std::string("Iron Gym")}, {"primaryColor", std::string("0xff1565c0")}});
        setDocument("tenants/gym1", std::move(tenant));
        if (player.find(cloud::EncodableValue(std::string("tenantId"))) == player.end())
            player[cloud::EncodableValue(std::string("tenantId"))] = std::string("gym1");
        m_playerId = addPlayer(std::move(player));
        auto* screen = new torvel::PlayerMainScreen();
        m_navigator->push(screen);
        if (!testsupport::waitFor([&] { return screen->page() == torvel::PlayerMainScreen::Page::Shell; }))
            ADD_FAILURE() << "the player app did not open its tabs";
        return screen;
    }

    // Ends the player app the way his session ends (the sign-in screen replaces every route), with the old
    // routes deleted at once, so that whatever they still await finds them gone.
    void leavePlayerApp() {
        m_navigator->pushAndRemoveAll(new QWidget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string m_playerId;
    SpeakerLog m_speaker;
};
