// Sending through the relay: groups of twenty, counted deliveries, the picture's life and refused messages.

#include "app/utils/kit/colors.h"
#include "platform/toolkit/theme.h"
#include "tests/app/screens/gym/messaging_fixture.h"

namespace gym_messaging {
namespace {

// Of 45 members, m03 and m30 have no device token, and t05, t25 and t41 are answered 404, 500 and
// 201, so 40 count as delivered and 5 as failed; 201 is a failure because only 200 counts.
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
    // Progress advances once per group of twenty members, counting those without a device: 20/45,
    // 40/45, then 45/45.
    const QList<double> steps{20.0 / 45, 40.0 / 45, 1.0};
    EXPECT_EQ(screen->progressSteps(), steps);
    const auto bodies = m_messaging.bodies();
    // 45 members minus the two without a token leaves 43 requests.
    ASSERT_EQ(bodies.size(), 43u) << "a member without a device costs no request";
    int lastGroup = 0;
    for (const auto& body : bodies) {
        const std::string token = body["message"]["token"];
        const int index = std::stoi(token.substr(1));
        // index / 20 is a token's group (t00–t19 are 0, t20–t39 are 1, t40–t44 are 2); in arrival
        // order it may never fall back, so no request of a later group comes before one of an
        // earlier group.
        EXPECT_GE(index / 20, lastGroup) << "a group starts only when the one before has ended";
        lastGroup = index / 20;
        EXPECT_EQ(body["message"]["notification"]["title"], "Iron");
        // [#] becomes the member's name, [*] the coach Karim and [@] the brand Iron, and the
        // leading and trailing spaces of the typed text are kept.
        EXPECT_EQ(body["message"]["notification"]["body"],
                  " Hi Member " + twoDigits(index) + ", Karim at Iron ");
        EXPECT_EQ(body["message"]["data"]["type"], "admin_message");
        // No picture was attached, so no notification carries an image field.
        EXPECT_FALSE(body["message"]["notification"].contains("image"));
    }
    EXPECT_NE(find<QWidget>(m_navigator.get(), "sendResultDialog"), nullptr);
}

// The result names what failed and why, in a colour that says how the run went.
struct ResultCase {
    const char* name;
    int members;
    std::set<int> withoutDevice;
    std::vector<std::pair<const char*, int>> answers;
    // Translation key whose text the result title must contain.
    const char* titleKey;
    // The run's tone; the title is expected in the ink readableOn picks for it on the theme's
    // surface, not in this colour as given.
    QColor color;
    // Each reason's translation key with the arguments it is formatted with.
    std::vector<std::pair<const char*, QVariantMap>> reasons;
};

class SendResult : public MessagingTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SendResult, SaysWhatFailedAndWhyInAMatchingColour) {
    const ResultCase& c = GetParam();
    seedMembers(c.members, c.withoutDevice);
    for (const auto& [token, status] : c.answers)
        m_messaging.answer(token, status);
    auto* screen = open();
    screen->setMessageText(QStringLiteral("Hello"));
    send(screen);
    QWidget* dialog = nullptr;
    // The lambda stores the dialog it finds, so it is usable once the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (dialog = find<QWidget>(m_navigator.get(), "sendResultDialog")); }));
    auto* title = find<QLabel>(dialog, "sendResultTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(platform::toolkit::tr(QString::fromLatin1(c.titleKey))))
        << title->text().toStdString();
    title->ensurePolished();
    const QColor ink = title->palette().color(title->foregroundRole());
    const QColor card = platform::toolkit::Theme::colors().surface;
    // The ink must be exactly what readableOn returns for this tone on the surface colour, and it
    // must also reach 4.5:1 on that surface.
    EXPECT_EQ(ink.name(), torvel::kit::readableOn(card, c.color).name());
    EXPECT_GE(torvel::kit::contrastRatio(ink, card), 4.5);
    auto* reasons = find<QLabel>(dialog, "sendResultReasons");
    if (c.reasons.empty()) {
        // A fully delivered run has no reasons, so the label may be absent or hidden.
        EXPECT_TRUE(reasons == nullptr || reasons->isHidden());
    } else {
        ASSERT_NE(reasons, nullptr);
        for (const auto& [key, arguments] : c.reasons)
            EXPECT_TRUE(reasons->text().contains(platform::toolkit::tr(QString::fromLatin1(key), arguments)))
                << key << " in " << reasons->text().toStdString();
        // Plain text keeps a reason's wording from being read as rich-text markup.
        EXPECT_EQ(reasons->textFormat(), Qt::PlainText);
    }
    QTest::mouseClick(find<QPushButton>(dialog, "sendResultOk"), Qt::LeftButton);
}

// Arguments for a reason's translation: counted(1) gives {count: 1}, counted(2, 404) gives {count:
// 2, status: 404}; a status of 0 adds no status key.
QVariantMap counted(int count, int status = 0) {
    QVariantMap arguments{{QStringLiteral("count"), count}};
    if (status != 0)
        arguments.insert(QStringLiteral("status"), status);
    return arguments;
}

// Partly: of m00–m03, m01 has no device and t02 and t03 get 404, leaving one delivered;
// NothingDelivered: m00 has no device and t01 gets 500, leaving none.
INSTANTIATE_TEST_SUITE_P(
    Runs, SendResult,
    ::testing::Values(
        ResultCase{"AllDelivered", 3, {}, {}, "title_send_complete", QColor(0x2E, 0x7D, 0x32), {}},
        ResultCase{"Partly",
                   4,
                   {1},
                   {{"t02", 404}, {"t03", 404}},
                   "title_send_partial",
                   QColor(0xEF, 0x6C, 0x00),
                   {{"send_fail_no_device", counted(1)}, {"send_fail_refused", counted(2, 404)}}},
        ResultCase{"NothingDelivered",
                   2,
                   {0},
                   {{"t01", 500}},
                   "title_send_failed",
                   QColor(0xBA, 0x1A, 0x1A),
                   {{"send_fail_no_device", counted(1)}, {"send_fail_refused", counted(1, 500)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Closed while a run is under way: the group in flight ends, no further group is sent, nothing is shown.
TEST_F(MessagingTest, ClosedWhileSendingStopsAfterTheGroupInFlight) {
    seedMembers(45);
    // A page under the messaging screen, so popping has somewhere to return to and current() can
    // be checked against it.
    auto* below = new QWidget;
    m_navigator->push(below);
    auto* screen = open();
    screen->setMessageText(QStringLiteral("Hello"));
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    // The run is already under way on return from the click, before the screen is closed.
    ASSERT_TRUE(screen->isSending());
    m_navigator->pop();
    ASSERT_TRUE(waitFor([&] { return m_messaging.bodies().size() >= 20u; }));
    QTest::qWait(500);
    // Half a second after the first twenty arrived there are still exactly twenty: the group in
    // flight finished, but no second group started.
    EXPECT_EQ(m_messaging.bodies().size(), 20u);
    EXPECT_EQ(current(), below);
    EXPECT_EQ(find<QWidget>(m_navigator.get(), "sendResultDialog"), nullptr);
}

// Closed while its gym, coaches or member list are being read.
TEST_F(TargetingTest, ClosedWhileLoadingLeavesThePageBelowAlone) {
    seedGym();
    seedCoach("north1", "North");
    setDocument("players/a1", {{"tenantId", kGym}, {"coachId", "north1"}});
    auto* below = new QWidget;
    m_navigator->push(below);
    // Each delay closes the screen at a different moment while its gym, coach and member reads may
    // still be under way.
    for (int delay : {0, 1, 5, 20}) {
        auto* screen = new CommunicationScreen(QString::fromLatin1(kGym));
        m_navigator->push(screen);
        QTest::qWait(delay);
        m_navigator->pop();
        // The 300 ms let any pending read finish; its late arrival must still leave the page below
        // as the current one.
        QTest::qWait(300);
        EXPECT_EQ(current(), below) << delay;
    }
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
    // The 1200-pixel-wide picture is scaled to 700 pixels wide before it is sent.
    EXPECT_EQ(QImage::fromData(screen->imageBytes()).width(), 700);

    // The run's choices are fixed while it runs.
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    EXPECT_TRUE(screen->isSending());
    EXPECT_FALSE(find<QComboBox>(screen, "listChoice")->isEnabled());
    // Choosing another list during the run is ignored, as the unchanged listKey afterwards shows.
    screen->chooseList(QStringLiteral("course_expired"));
    ASSERT_TRUE(waitFor([&] { return !screen->isSending(); }, 30000));
    EXPECT_EQ(screen->listKey(), QStringLiteral("active_all"));
    EXPECT_EQ(screen->lastResult(), qMakePair(3, 0));
    const QString address = screen->lastImageAddress();
    ASSERT_FALSE(address.isEmpty());
    // After a run that delivered, the picture is cleared from the page, unlike after a refused
    // run.
    EXPECT_TRUE(screen->imageFile().isEmpty()) << "the picture leaves the page after the run";
    for (const auto& body : m_messaging.bodies())
        EXPECT_EQ(body["message"]["data"]["image_url"], address.toStdString());
    // Advancing the manual clock by 600,000 ms, ten minutes, must not remove the uploaded file,
    // since the delivered messages still point at it.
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
    // The second run uploads its own copy; only that copy, which no delivered message uses, is
    // removed, and the first one stays.
    ASSERT_NE(screen->lastImageAddress(), address);
    EXPECT_FALSE(fileExists(screen->lastImageAddress()));
    EXPECT_TRUE(fileExists(address));
    // Reset so the stub picker does not leak into later tests.
    torvel::setImagePickerForTesting({});
}

TEST_F(MessagingTest, BlankMessagesAndMissingPhonesAreRefused) {
    seedMembers(2);
    // m00 is rewritten with a phone written with spaces and a dash; m01 keeps no phone.
    setDocument("players/m00", {{"tenantId", kGym},
                                {"coachId", "north1"},
                                {"isActive", true},
                                {"name", "Member 00"},
                                {"fcm_token", "t00"},
                                {"phone", "+964 770-123 4567"}});
    QList<QUrl> opened;
    // The opener records each link instead of opening it and reports success.
    platform::plugins::UrlLauncher::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* screen = open();
    screen->setMessageText(QStringLiteral("  \n "));
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    // A text of only spaces and a newline is refused: no run starts and no request reaches the
    // service.
    EXPECT_FALSE(screen->isSending());
    EXPECT_TRUE(m_messaging.bodies().empty());

    // Another list puts its template in place of what was typed.
    screen->chooseList(QStringLiteral("diet_expired"));
    EXPECT_EQ(screen->messageText(), platform::toolkit::tr(QStringLiteral("template_diet_expired")));
    screen->chooseList(QStringLiteral("active_all"));
    // Switching back reloads the list; the wait makes sure both cards exist before they are
    // counted.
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
            // From "+964 770-123 4567" the spaces and dash are dropped; the tel link keeps the
            // plus, while the sms link starts with the bare digits.
            EXPECT_EQ(opened[0].toString(), QStringLiteral("tel:+9647701234567")) << "a call keeps the plus";
            EXPECT_EQ(opened[1].scheme(), QStringLiteral("sms"));
            EXPECT_TRUE(opened[1].toString().startsWith(QStringLiteral("sms:9647701234567?body=")));
        } else {
            // The pause gives any queued link time to arrive, so an empty list means nothing was
            // opened.
            QTest::qWait(50);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(latestMessage().startsWith(platform::toolkit::tr(QStringLiteral("msg_no_phone"))));
        }
    }
    // Reset so the recording opener does not outlive this test.
    platform::plugins::UrlLauncher::setOpener({});
}

}  // namespace
}  // namespace gym_messaging
