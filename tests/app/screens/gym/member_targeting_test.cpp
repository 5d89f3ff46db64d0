// Which members a message reaches (coverage and branch, never an older list), a run the relay cannot make,
// and both pages in either language.

#include "tests/app/screens/gym/messaging_fixture.h"

namespace gym_messaging {
namespace {

// Two list choices made back to back start two builds, and the list chosen last must be the one
// shown once loading has stopped, even when the other build is slower and finishes after it.
TEST_F(TargetingTest, AnOlderBuildNeverReplacesTheLatestList) {
    seedGym();
    seedCoach("north1", "North");
    std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
    QStringList ended;
    // 25 members whose course has ended (read back in lookups of 10, 10 and 5), three active members.
    for (int i = 0; i < 25; ++i) {
        // Zero padding gives e00 to e24, so the ids' text order follows i, which is the order
        // `ended` is filled in and later compared in exactly.
        const std::string id = "e" + twoDigits(i);
        documents.push_back(
            {"players/" + id, {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", false}}});
        // Each plan starts 40 days before kNow and runs 30 days, so it ended 10 days before the
        // manual clock's present; with isActive false these members stay out of the default list.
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
    // open() has already waited for the first load, which lists only the three active members and
    // none of the 25 ended ones.
    EXPECT_EQ(screen->targetIds(), active);

    // The slow list is asked first, the quick one right after: the quick one stays.
    screen->chooseList(QStringLiteral("course_expired"));
    screen->chooseList(QStringLiteral("active_all"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    // The pause gives the first, slower build time to finish after isLoading has turned false;
    // without it a late result could land after the check and go unnoticed.
    QTest::qWait(300);
    EXPECT_EQ(screen->targetIds(), active);
    EXPECT_FALSE(screen->isLoading());

    // And the other way round.
    screen->chooseList(QStringLiteral("active_all"));
    screen->chooseList(QStringLiteral("course_expired"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    QTest::qWait(300);
    // The exact match also shows e00 only once, although it has two plans, and the garbled plan
    // adds no entry of its own.
    EXPECT_EQ(screen->targetIds(), ended);
    EXPECT_EQ(screen->listKey(), QStringLiteral("course_expired"));
}

TEST_F(TargetingTest, CoverageAndBranchNarrowTheList) {
    // Coverage is limited to North, so only members of North's coaches count: s1 (South) and x1
    // (whose coach was never seeded) are left out, f1 is inactive, and both a missing and a null
    // isActive count as active.
    seedGym({{"allowedCrmBranches", cloud::EncodableList{"North"}}});
    seedCoach("north1", "North");
    seedCoach("south1", "South");
    setDocuments(
        {{"players/n1", {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", true}}},
         {"players/s1", {{"tenantId", kGym}, {"coachId", "south1"}, {"isActive", true}}},
         {"players/x1", {{"tenantId", kGym}, {"coachId", "gone"}, {"isActive", true}}},
         {"players/m1", {{"tenantId", kGym}, {"coachId", "north1"}}},
         {"players/f1", {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", false}}},
         {"players/z1", {{"tenantId", kGym}, {"coachId", "north1"}, {"isActive", cloud::EncodableValue()}}}});
    auto* screen = open();
    QStringList listed = screen->targetIds();
    // Sorted because only the set of ids is checked here, not the order the screen lists them in.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"m1", "n1", "z1"}))
        << "coverage of North only; a member without isActive is active, as everywhere else";
    auto* branch = find<QComboBox>(screen, "branchChoice");
    ASSERT_EQ(branch->count(), 2);
    EXPECT_EQ(branch->itemText(1), QStringLiteral("North"));

    // Rewriting the tenant drops allowedCrmBranches and names both branches; a newly opened screen
    // reads it afresh, and now x1, whose coach is unknown, is listed too while f1 still is not.
    setDocument(
        std::string("tenants/") + kGym,
        {{"email", kOwner}, {"brandName", "Iron"}, {"branches", cloud::EncodableList{"North", "South"}}});
    auto* wide = open();
    listed = wide->targetIds();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"m1", "n1", "s1", "x1", "z1"}));
    // Choosing South leaves s1 alone, because x1's unseeded coach ties it to no branch.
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
    // The picker returns the saved file without any dialog; it is reset at the end so later tests
    // do not inherit it.
    torvel::setImagePickerForTesting([picture](QWidget*) { return picture; });
    auto* screen = open();
    QTest::mouseClick(find<QPushButton>(screen, "attachImageButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->imageFile().isEmpty(); }));
    QTest::mouseClick(find<QPushButton>(screen, "sendButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isSending(); }, 30000));
    EXPECT_TRUE(messageText().startsWith(platform::toolkit::tr(QStringLiteral("error_prefix")).trimmed()));
    // A refused run shows only the error message, not the result dialog that a run reaching the
    // relay's service shows.
    EXPECT_EQ(find<QWidget>(m_navigator.get(), "sendResultDialog"), nullptr);
    EXPECT_FALSE(screen->imageFile().isEmpty()) << "the picture stays on the page for another try";
    ASSERT_FALSE(screen->lastImageAddress().isEmpty());
    // A non-empty address proves the picture was uploaded; the file behind it must be gone,
    // because no message was sent that could point at it.
    EXPECT_FALSE(fileExists(screen->lastImageAddress())) << "no message points at the uploaded copy";
    // The list choice, disabled while sending, is usable again after the failure.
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
    // Waiting for exactly one result gives the reports page the rowTitle label checked below.
    ASSERT_TRUE(waitFor([&] { return !reports->isLoading() && reports->resultIds().size() == 1; }));

    for (const char* locale : {"ar", "en"}) {
        ASSERT_TRUE(m_localization->setLocale(QString::fromLatin1(locale)));
        // Processing events lets both pages apply the new language before their texts and
        // alignments are read.
        QCoreApplication::processEvents();
        const bool rightToLeft = QString::fromLatin1(locale) == QStringLiteral("ar");
        const Qt::Alignment side = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        EXPECT_EQ(find<QPushButton>(reports, "searchButton")->text(),
                  platform::toolkit::tr(QStringLiteral("btn_search")));
        EXPECT_EQ(find<QPushButton>(screen, "refreshListButton")->text(),
                  platform::toolkit::tr(QStringLiteral("btn_refresh_list")));
        auto* row = find<QLabel>(reports, "rowTitle");
        ASSERT_NE(row, nullptr);
        // The name in the row is Latin, yet it follows the page's reading side rather than its own
        // script's direction.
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

}  // namespace
}  // namespace gym_messaging
