#pragma once
// The gym owner's messaging page on the embedded backend, with a moved clock; MessagingTest adds the relay
// pointed at a loopback stand-in of the messaging service.

#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <algorithm>
#include <set>

#include "app/models/iso_date.h"
#include "app/screens/gym/communication_screen.h"
#include "app/screens/gym/member_messaging.h"
#include "app/screens/gym/reports_screen.h"
#include "app/utils/image_picker.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/gym/gym_fixture.h"
#include "tests/support/fake_messaging.h"

namespace gym_messaging {

using torvel::CommunicationScreen;

inline const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

inline std::string iso(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

inline std::string twoDigits(int i) {
    return (i < 10 ? "0" : "") + std::to_string(i);
}

class TargetingTest : public GymFixture {
  protected:
    void SetUp() override {
        GymFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_clock = std::make_unique<platform::toolkit::ManualClock>(kNow);
    }
    void TearDown() override {
        m_clock.reset();
        GymFixture::TearDown();
    }

    CommunicationScreen* open() {
        auto* screen = new CommunicationScreen(QString::fromLatin1(kGym));
        m_navigator->push(screen);
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }

    std::unique_ptr<platform::toolkit::ManualClock> m_clock;
};

// The gym owner's backend with the relay pointed at a loopback stand-in of the messaging service.
class MessagingTest : public TargetingTest {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        ASSERT_TRUE(m_credentialDir.isValid());
        m_messaging.configure(settings, m_credentialDir.filePath(QStringLiteral("service-account.json")));
    }

    // `count` active members m00…, each with device token t00… unless listed in `withoutDevice`.
    void seedMembers(int count, const std::set<int>& withoutDevice = {}) {
        seedGym();
        seedCoach("north1", "North", {{"name", "Karim"}});
        std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
        for (int i = 0; i < count; ++i) {
            cloud::EncodableMap member{{"tenantId", kGym},
                                       {"coachId", "north1"},
                                       {"isActive", true},
                                       {"name", "Member " + twoDigits(i)}};
            if (!withoutDevice.contains(i))
                member["fcm_token"] = "t" + twoDigits(i);
            documents.push_back({"players/m" + twoDigits(i), member});
        }
        setDocuments(documents);
    }

    void send(CommunicationScreen* screen) {
        QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !screen->isSending(); }, 30000));
    }

    QTemporaryDir m_credentialDir;
    FakeMessaging m_messaging;
};

}  // namespace gym_messaging
