/*
 * Extends AppFixture so that each test starts with the coach's account created and signed in, the
 * cloud storage and audio player plug-ins attached to the messenger's host side, and storage
 * initialized. Tests then seed the coach, gym and help-request documents through the helpers here,
 * push screens on the navigator and poll for results with waitFor. The audio output and the
 * fixture share m_sounds by pointer, so a test can read which files were played directly from that
 * list. uid() only has a value after SetUp has added the account.
 */
#pragma once
// A coach signed in on the embedded backend, with his gym, the file store and the audio plug-in (whose
// audio device records what it was asked to play), and helpers that open his dashboard and seed his
// documents.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/screens/coach/coach_dashboard_screen.h"
#include "platform/plugins/audio_player/audio_player_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/wait_for.h"

inline constexpr char kCoachEmail[] = "coach@torvel.test";
inline constexpr char kGym[] = "gymA";

// The desktop's audio device: it records each sound it is asked to play and starts it at once.
class RecordingAudioOutput : public platform::plugins::AudioOutput {
  public:
    // The list is borrowed, not owned: it is the fixture's m_sounds.
    explicit RecordingAudioOutput(QStringList* played) : m_played(played) {}
    bool available() override { return true; }
    void play(const QString& file, Started started) override {
        m_played->append(file);
        // Reports success with an empty error inside the same call, so the player sees playback
        // begin before play returns.
        started(true, QString());
    }
    void stop() override {}

  private:
    QStringList* m_played;
};

class CoachFixture : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Stops when the base set-up failed, since the plug-ins below need its messenger and
        // backend.
        if (HasFatalFailure())
            return;
        auto* host = &m_messenger->hostSide();
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(host, m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::AudioPlayerPlugin>(
            host, QStringLiteral(TORVEL_SOURCE_ASSETS), std::make_unique<RecordingAudioOutput>(&m_sounds)));
        // Awaited before the account is made and signed in, so no test starts while storage is
        // still initializing.
        await(cloud::Storage::instance().initialize());
        m_uid = addAccount(QString::fromLatin1(kCoachEmail));
        await(cloud::Auth::instance().signIn(QString::fromLatin1(kCoachEmail), kPassword));
    }

    // Keys in extra and gymExtra are written after the defaults and so replace them; for example,
    // extra {{"isActive", false}} stores an inactive coach.
    void seedCoach(cloud::EncodableMap extra = {}, cloud::EncodableMap gymExtra = {}) {
        cloud::EncodableMap coach{{"tenantId", kGym},
                                  {"role", "coach"},
                                  {"name", "Karim"},
                                  {"email", kCoachEmail},
                                  {"isActive", true}};
        for (auto& [key, value] : extra)
            coach[key] = value;
        setDocument("users/" + uid(), coach);
        cloud::EncodableMap gym{{"brandName", "Iron"}, {"primaryColor", "0xff4caf50"}};
        for (auto& [key, value] : gymExtra)
            gym[key] = value;
        setDocument(std::string("tenants/") + kGym, gym);
    }

    torvel::CoachDashboardScreen* openDashboard() {
        auto* screen = new torvel::CoachDashboardScreen();
        m_navigator->push(screen);
        // An EXPECT rather than an ASSERT, so on timeout the failure is recorded and the screen is
        // still returned.
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return screen->page() == torvel::CoachDashboardScreen::Page::Shell; }));
        return screen;
    }

    std::string uid() const { return m_uid.toStdString(); }

    // Counts from the toolkit clock, not the system one; with that clock at T milliseconds,
    // secondsAgo(30) gives T - 30000.
    cloud::Timestamp secondsAgo(qint64 seconds) {
        return cloud::Timestamp::fromMilliseconds(platform::toolkit::Clock::now().toMSecsSinceEpoch() -
                                                  seconds * 1000);
    }

    // A pending request from player p1; extra can replace any of these fields, such as status.
    void addRequest(const std::string& coachId, const cloud::Timestamp& time,
                    cloud::EncodableMap extra = {}) {
        cloud::EncodableMap request{{"coachId", coachId}, {"playerId", "p1"},      {"status", "pending"},
                                    {"timestamp", time},  {"playerName", "Ahmed"}, {"exerciseName", "Squat"}};
        for (auto& [key, value] : extra)
            request[key] = value;
        addDocument("help_requests", request);
    }

    std::int64_t count(const cloud::Query& query) { return await(query.count()); }

    template <typename T>
    T* find(QWidget* root, const char* name) {
        // Searches the whole tree under root by object name and yields null when nothing matches;
        // most callers dereference the result at once.
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        // Returns false when the condition still fails after the given milliseconds, ten seconds
        // by default.
        return QTest::qWaitFor(condition, milliseconds);
    }

    QString m_uid;
    QStringList m_sounds;
};
