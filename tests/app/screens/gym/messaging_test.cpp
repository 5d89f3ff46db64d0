// Sending through the relay: groups of twenty, counted deliveries, the picture's life and refused messages.

#include "tests/app/screens/gym/messaging_fixture.h"

namespace gym_messaging {
namespace {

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
}  // namespace gym_messaging
