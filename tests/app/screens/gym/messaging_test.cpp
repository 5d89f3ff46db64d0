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
#include "tests/support/fake_messaging.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

using torvel::CommunicationScreen;

const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

std::string iso(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

std::string twoDigits(int i) {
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

TEST_F(TargetingTest, AnOlderBuildNeverReplacesTheLatestList) {
    seedGym();
    seedCoach("north1", "North");
    std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
    QStringList ended;
    // 25 members whose course has ended (read back in lookups of 10, 10 and 5), three active members.
    for (int i = 0; i < 25; ++i) {
        const std::string id = "e" + twoDigits(i);
        documents.push_back(
            {"players/" + id, {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", false}}});
        documents.push_back({"programs/g" + id,
                             {{"tenantId", kGym},
                              {"playerId", id},
                              {"startDate", iso(kNow.addDays(-40))},
                              {"duration", 30}}});
        ended << QString::fromStdString(id);
    }
    for (const char* id : {"a1", "a2", "a3"})
        documents.push_back(
            {std::string("players/") + id, {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", true}}});
    // One plan whose dates cannot be read is skipped; its member is listed by his other, ended plan.
    documents.push_back({"programs/garbled",
                         {{"tenantId", kGym}, {"playerId", "e00"}, {"startDate", "soon"}, {"duration", 30}}});
    setDocuments(documents);

    auto* screen = open();
    const QStringList active{"a1", "a2", "a3"};
    EXPECT_EQ(screen->targetIds(), active);

    // The slow list is asked first, the quick one right after: the quick one stays.
    screen->chooseList(QStringLiteral("course_expired"));
    screen->chooseList(QStringLiteral("active_all"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    QTest::qWait(300);
    EXPECT_EQ(screen->targetIds(), active);
    EXPECT_FALSE(screen->isLoading());

    // And the other way round.
    screen->chooseList(QStringLiteral("active_all"));
    screen->chooseList(QStringLiteral("course_expired"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    QTest::qWait(300);
    EXPECT_EQ(screen->targetIds(), ended);
    EXPECT_EQ(screen->listKey(), QStringLiteral("course_expired"));
}

TEST_F(TargetingTest, CoverageAndBranchNarrowTheList) {
    seedGym({{"allowedCrmBranches", cloud::EncodableList{"North"}}});
    seedCoach("north1", "North");
    seedCoach("south1", "South");
    setDocuments({{"players/n1", {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", true}}},
                  {"players/s1", {{"tenantId", kGym}, {"coachId", "south1"}, {"isActive", true}}},
                  {"players/x1", {{"tenantId", kGym}, {"coachId", "gone"}, {"isActive", true}}},
                  {"players/m1", {{"tenantId", kGym}, {"coachId", "north1"}}}});
    auto* screen = open();
    EXPECT_EQ(screen->targetIds(), QStringList{"n1"})
        << "coverage of North only; a member without isActive is left out";
    auto* branch = find<QComboBox>(screen, "branchChoice");
    ASSERT_EQ(branch->count(), 2);
    EXPECT_EQ(branch->itemText(1), QStringLiteral("North"));

    setDocument(
        std::string("tenants/") + kGym,
        {{"email", kOwner}, {"brandName", "Iron"}, {"branches", cloud::EncodableList{"North", "South"}}});
    auto* wide = open();
    EXPECT_EQ(wide->targetIds(), (QStringList{"n1", "s1", "x1"}));
    wide->chooseBranch(QStringLiteral("South"));
    ASSERT_TRUE(waitFor([&] { return !wide->isLoading(); }));
    EXPECT_EQ(wide->targetIds(), QStringList{"s1"});
}

TEST_F(TargetingTest, ARunTheRelayCannotMakeShowsTheErrorAndRemovesItsPicture) {
    // No messaging credential is configured here: the relay refuses the run before any message.
    seedGym();
    setDocuments({{"players/m1", {{"tenantId", kGym}, {"isActive", true}, {"fcm_token", "t1"}}}});
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("photo.png");
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(picture));
    torvel::setImagePickerForTesting([picture](QWidget*) { return picture; });
    auto* screen = open();
    QTest::mouseClick(find<QPushButton>(screen, "attachImageButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->imageFile().isEmpty(); }));
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isSending(); }, 30000));
    EXPECT_TRUE(messageText().startsWith(platform::toolkit::tr(QStringLiteral("error_prefix")).trimmed()));
    EXPECT_EQ(find<QWidget>(m_navigator.get(), "sendResultDialog"), nullptr);
    EXPECT_FALSE(screen->imageFile().isEmpty()) << "the picture stays on the page for another try";
    ASSERT_FALSE(screen->lastImageAddress().isEmpty());
    EXPECT_FALSE(fileExists(screen->lastImageAddress())) << "no message points at the uploaded copy";
    EXPECT_TRUE(find<QComboBox>(screen, "listChoice")->isEnabled());
    torvel::setImagePickerForTesting({});
}

TEST_F(TargetingTest, BothPagesFollowTheLanguageAndItsReadingSide) {
    seedGym();
    seedCoach("north1", "North");
    setDocuments(
        {{"players/m1", {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", true}, {"name", "Sara"}}},
         {"players/m2",
          {{"tenantId", kGym},
           {"coachId", "north1"},
           {"joinedAt", iso(kNow.addDays(-1))},
           {"name", "Laila"}}}});
    auto* screen = open();
    auto* reports = new torvel::ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(reports);
    ASSERT_TRUE(waitFor([&] { return reports->initialDataLoaded(); }));
    reports->search();
    ASSERT_TRUE(waitFor([&] { return !reports->isLoading() && reports->resultIds().size() == 1; }));

    for (const char* locale : {"ar", "en"}) {
        ASSERT_TRUE(m_localization->setLocale(QString::fromLatin1(locale)));
        QCoreApplication::processEvents();
        const bool rightToLeft = QString::fromLatin1(locale) == QStringLiteral("ar");
        const Qt::Alignment side = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        EXPECT_EQ(find<QPushButton>(reports, "searchButton")->text(),
                  platform::toolkit::tr(QStringLiteral("btn_search")));
        EXPECT_EQ(find<QPushButton>(screen, "refreshListButton")->text(),
                  platform::toolkit::tr(QStringLiteral("btn_refresh_list")));
        auto* row = find<QLabel>(reports, "rowTitle");
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->alignment() & side) << locale << ": a Latin name on the page's reading side";
        auto* name = find<QLabel>(screen, "memberName");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->alignment() & side) << locale;
        EXPECT_EQ(name->text(), QStringLiteral("Sara"));
        // The placeholders line keeps its Arabic wording and reads in English on an English page.
        const QString shortcuts = find<QLabel>(screen, "shortcutsLine")->text();
        if (rightToLeft) {
            EXPECT_EQ(shortcuts, QStringLiteral("اختصارات سريعة: [#] للاعب ، [*] للمدرب ، [@] للنادي"));
        } else {
            EXPECT_TRUE(shortcuts.contains(QStringLiteral("[#]"))) << shortcuts.toStdString();
            EXPECT_FALSE(std::any_of(shortcuts.begin(), shortcuts.end(), [](QChar c) {
                return c.script() == QChar::Script_Arabic;
            })) << shortcuts.toStdString();
        }
    }
}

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

TEST_F(MessagingTest, SendsInGroupsOfTwentyAndCountsOnlyStatus200) {
    seedMembers(45, {3, 30});
    m_messaging.answer("t05", 404);
    m_messaging.answer("t25", 500);
    m_messaging.answer("t41", 201);
    auto* screen = open();
    ASSERT_EQ(screen->targetIds().size(), 45);
    screen->setMessageText(QStringLiteral(" Hi [#], [*] at [@] "));
    send(screen);

    EXPECT_EQ(screen->lastResult(), qMakePair(40, 5));
    const QList<double> steps{20.0 / 45, 40.0 / 45, 1.0};
    EXPECT_EQ(screen->progressSteps(), steps);
    const auto bodies = m_messaging.bodies();
    ASSERT_EQ(bodies.size(), 43u) << "a member without a device costs no request";
    int lastGroup = 0;
    for (const auto& body : bodies) {
        const std::string token = body["message"]["token"];
        const int index = std::stoi(token.substr(1));
        EXPECT_GE(index / 20, lastGroup) << "a group starts only when the one before has ended";
        lastGroup = index / 20;
        EXPECT_EQ(body["message"]["notification"]["title"], "Iron");
        EXPECT_EQ(body["message"]["notification"]["body"],
                  " Hi Member " + twoDigits(index) + ", Karim at Iron ");
        EXPECT_EQ(body["message"]["data"]["type"], "admin_message");
        EXPECT_FALSE(body["message"]["notification"].contains("image"));
    }
    EXPECT_NE(find<QWidget>(m_navigator.get(), "sendResultDialog"), nullptr);
}

TEST_F(MessagingTest, ThePictureStaysWhileDeliveredMessagesPointAtIt) {
    seedMembers(3);
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("photo.png");
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    torvel::setImagePickerForTesting([picture](QWidget*) { return picture; });
    auto* screen = open();
    QTest::mouseClick(find<QPushButton>(screen, "attachImageButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->imageFile().isEmpty(); }));
    EXPECT_EQ(QImage::fromData(screen->imageBytes()).width(), 700);

    // The run's choices are fixed while it runs.
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    EXPECT_TRUE(screen->isSending());
    EXPECT_FALSE(find<QComboBox>(screen, "listChoice")->isEnabled());
    screen->chooseList(QStringLiteral("course_expired"));
    ASSERT_TRUE(waitFor([&] { return !screen->isSending(); }, 30000));
    EXPECT_EQ(screen->listKey(), QStringLiteral("active_all"));
    EXPECT_EQ(screen->lastResult(), qMakePair(3, 0));
    const QString address = screen->lastImageAddress();
    ASSERT_FALSE(address.isEmpty());
    EXPECT_TRUE(screen->imageFile().isEmpty()) << "the picture leaves the page after the run";
    for (const auto& body : m_messaging.bodies())
        EXPECT_EQ(body["message"]["data"]["image_url"], address.toStdString());
    m_clock->advance(600 * 1000);
    QTest::qWait(200);
    EXPECT_TRUE(fileExists(address)) << "delivered messages still point at the picture";

    // A run that delivers nothing removes its picture again.
    for (const char* token : {"t00", "t01", "t02"})
        m_messaging.answer(token, 500);
    QTest::mouseClick(find<QPushButton>(screen, "attachImageButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->imageFile().isEmpty(); }));
    send(screen);
    EXPECT_EQ(screen->lastResult(), qMakePair(0, 3));
    ASSERT_NE(screen->lastImageAddress(), address);
    EXPECT_FALSE(fileExists(screen->lastImageAddress()));
    EXPECT_TRUE(fileExists(address));
    torvel::setImagePickerForTesting({});
}

TEST_F(MessagingTest, BlankMessagesAndMissingPhonesAreRefused) {
    seedMembers(2);
    setDocument("players/m00", {{"tenantId", kGym},
                                {"coachId", "north1"},
                                {"isActive", true},
                                {"name", "Member 00"},
                                {"fcm_token", "t00"},
                                {"phone", "+964 770-123 4567"}});
    QList<QUrl> opened;
    platform::plugins::UrlLauncher::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* screen = open();
    screen->setMessageText(QStringLiteral("  \n "));
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    EXPECT_FALSE(screen->isSending());
    EXPECT_TRUE(m_messaging.bodies().empty());

    // Another list puts its template in place of what was typed.
    screen->chooseList(QStringLiteral("diet_expired"));
    EXPECT_EQ(screen->messageText(), platform::toolkit::tr(QStringLiteral("template_diet_expired")));
    screen->chooseList(QStringLiteral("active_all"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->targetIds().size() == 2; }));

    const auto cards = screen->findChildren<QFrame*>(QStringLiteral("memberCard"));
    ASSERT_EQ(cards.size(), 2);
    for (QFrame* card : cards) {
        const bool withPhone = card->property("memberId").toString() == QStringLiteral("m00");
        opened.clear();
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("callButton")), Qt::LeftButton);
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("smsButton")), Qt::LeftButton);
        if (withPhone) {
            // Each link travels over the launcher's channel and is opened on a later turn.
            ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }));
            EXPECT_EQ(opened[0].toString(), QStringLiteral("tel:9647701234567"));
            EXPECT_EQ(opened[1].scheme(), QStringLiteral("sms"));
            EXPECT_TRUE(opened[1].toString().startsWith(QStringLiteral("sms:9647701234567?body=")));
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(messageText().startsWith(platform::toolkit::tr(QStringLiteral("msg_no_phone"))));
        }
    }
    platform::plugins::UrlLauncher::setOpener({});
}

}  // namespace
