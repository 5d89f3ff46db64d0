#include "app/screens/coach/player_profile_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>

#include "app/models/iso_date.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/current_course.h"
#include "app/screens/coach/player_deletion.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/coach/player_fixture.h"

namespace {

using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;
using Documents = std::vector<std::pair<std::string, EncodableMap>>;
namespace coach = torvel::coach;

std::string numbered(const char* prefix, int index) {
    return prefix + QString::number(index).rightJustified(3, QLatin1Char('0')).toStdString();
}

cloud::DocumentSnapshot snapshot(const std::string& id, EncodableMap data) {
    cloud::DocumentSnapshot document;
    document.id = id;
    document.exists = true;
    document.data = std::move(data);
    return document;
}

const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0));

std::string iso(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

// ---------------------------------------------------------------------------------------------------------
// Which program is the current course.

struct ChoiceCase {
    const char* name;
    qint64 startOffsetMs;  // start relative to now
    EncodableMap extra;
    bool current;
};

class CurrentCourseChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CurrentCourseChoice, FollowsTheFortyEightHourMargins) {
    EncodableMap data = GetParam().extra;
    if (!data.contains(EncodableValue("startDate")))
        data[EncodableValue("startDate")] = iso(kNow.addMSecs(GetParam().startOffsetMs));
    const auto choice = coach::chooseCurrentCourse({snapshot("p1", data)}, kNow);
    EXPECT_EQ(choice.has_value(), GetParam().current);
}

constexpr qint64 kHour = 3600LL * 1000;
constexpr qint64 kDay = 24 * kHour;

INSTANTIATE_TEST_SUITE_P(
    Margins, CurrentCourseChoice,
    ::testing::Values(ChoiceCase{"startsTomorrow", kDay, {}, true},
                      ChoiceCase{"endedYesterday", -31 * kDay, {{"duration", std::int64_t{30}}}, true},
                      ChoiceCase{
                          "endedExactly48HoursAgo", -32 * kDay, {{"duration", std::int64_t{30}}}, false},
                      ChoiceCase{"startsIn48Hours", 2 * kDay, {}, false},
                      ChoiceCase{"startsIn47Hours", 47 * kHour, {}, true},
                      ChoiceCase{"noDurationRuns30Days", -31 * kDay, {}, true},
                      ChoiceCase{"durationAsTextCounts", -11 * kDay, {{"duration", "10"}}, true},
                      ChoiceCase{"withoutStart", 0, {{"startDate", EncodableValue()}}, false},
                      ChoiceCase{"startNotADate", 0, {{"startDate", "next monday"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurrentCourse, TheLaterOfTwoOverlappingProgramsWins) {
    const std::vector<cloud::DocumentSnapshot> programs{
        snapshot("late", {{"startDate", iso(kNow.addDays(-2))}, {"title", "Late"}}),
        snapshot("early", {{"startDate", iso(kNow.addDays(-10))}, {"title", "Early"}})};
    const auto choice = coach::chooseCurrentCourse(programs, kNow);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->program.id, "late");
    EXPECT_EQ(choice->storedTitle, QStringLiteral("Late"));
}

// ---------------------------------------------------------------------------------------------------------
// How much of the course is ticked off.

EncodableMap day(std::int64_t index, int exercises, int ticked) {
    EncodableList entries;
    EncodableMap ticks;
    for (int j = 0; j < exercises; ++j) {
        const std::string id = "ex" + std::to_string(index) + "_" + std::to_string(j);
        entries.push_back(EncodableMap{{"exerciseId", id}});
        if (j < ticked)
            ticks[EncodableValue(id + "_" + std::to_string(j))] = cloud::Timestamp{1, 0};
    }
    return {{"dayIndex", index}, {"exercises", entries}, {"completionTimes", ticks}};
}

struct ProgressCase {
    const char* name;
    EncodableMap program;
    std::vector<EncodableMap> days;
    int done;
    int expected;
    int percent;
};

class CourseProgressRule : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CourseProgressRule, CountsTicksAgainstTheWholeCourse) {
    EncodableMap program = GetParam().program;
    program[EncodableValue("startDate")] = iso(kNow);
    const auto choice = coach::chooseCurrentCourse({snapshot("p", program)}, kNow);
    ASSERT_TRUE(choice);
    std::vector<cloud::DocumentSnapshot> days;
    for (const auto& data : GetParam().days)
        days.push_back(snapshot("d" + std::to_string(days.size()), data));
    const auto progress = coach::courseProgress(days, *choice);
    EXPECT_EQ(progress.done, GetParam().done);
    EXPECT_EQ(progress.expected, GetParam().expected);
    EXPECT_EQ(progress.percent, GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, CourseProgressRule,
    ::testing::Values(
        ProgressCase{"twelveOfNinety",
                     {{"duration", std::int64_t{30}},
                      {"trainingDays", std::int64_t{3}},
                      {"restDays", std::int64_t{1}}},
                     {day(1, 4, 4), day(2, 4, 4), day(3, 4, 4)},
                     12,
                     90,
                     13},
        ProgressCase{"noDaysExpectsOne", {}, {}, 0, 1, 0},
        ProgressCase{
            "dayBeyondTrainingDaysOnlyAddsTicks",
            {{"duration", std::int64_t{4}}, {"trainingDays", std::int64_t{1}}, {"restDays", std::int64_t{1}}},
            {day(1, 2, 0), day(2, 3, 3)},
            3,
            4,
            75},
        ProgressCase{
            "moreTicksThanExpectedCapsAtFull",
            {{"duration", std::int64_t{1}}, {"trainingDays", std::int64_t{3}}, {"restDays", std::int64_t{1}}},
            {day(1, 4, 4)},
            4,
            1,
            100},
        ProgressCase{
            "zeroCycleLengthUsesTheDuration",
            {{"duration", std::int64_t{5}}, {"trainingDays", std::int64_t{0}}, {"restDays", std::int64_t{0}}},
            {day(0, 2, 1)},
            1,
            10,
            10}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The file store's own addresses.

TEST_F(CoachFixture, FileStoreAddressesAreKnownByTheirExactHost) {
    const QString own = storeFile(QStringLiteral("players_progress/p_1.jpg"));
    EXPECT_TRUE(coach::isFileStoreAddress(own));
    const QString word = cloud::Storage::instance().hostWord();
    for (const QString& outside :
         {QStringLiteral("https://cdn.example.com/%1/pic.jpg").arg(word),
          QStringLiteral("https://%1.evil.example/pic.jpg").arg(word),
          QStringLiteral("https://evil.example/?u=torvel-files://%1/x").arg(word), QString()}) {
        EXPECT_FALSE(coach::isFileStoreAddress(outside)) << outside.toStdString();
    }
    // An outside address that names the host word is left alone, never an error.
    EXPECT_FALSE(await(coach::safeDeleteImage(QStringLiteral("https://cdn.example.com/%1/x.jpg").arg(word))));
}

// ---------------------------------------------------------------------------------------------------------
// The sheet's branding comes from the program, not from whoever prints.

TEST_F(CoachFixture, SheetBrandingComesFromTheProgramsCoachAndGym) {
    setDocument("users/otherCoach", {{"name", "Laila"}, {"tenantId", "gymOther"}});
    setDocument("tenants/gymOther", {{"brandName", "Forge"}, {"logoUrl", "https://logo.example/forge.png"}});
    // Signed in as this coach, printing another gym's program (as the administrator does read-only).
    const auto branding =
        await(coach::fetchSheetBranding({{"coachId", "otherCoach"}, {"tenantId", "gymOther"}}));
    EXPECT_EQ(branding.coachName, QStringLiteral("Laila"));
    EXPECT_EQ(branding.brandName, QStringLiteral("Forge"));
    EXPECT_EQ(branding.logoUrl, std::optional<QString>(QStringLiteral("https://logo.example/forge.png")));

    const auto unknown = await(coach::fetchSheetBranding({{"coachId", "nobody"}}));
    EXPECT_EQ(unknown.brandName, QStringLiteral("Gym App"));
    EXPECT_FALSE(unknown.logoUrl);
    EXPECT_EQ(unknown.coachName, platform::toolkit::tr(QStringLiteral("coach_default_name")));
}

TEST_F(CoachFixture, SheetTitleTranslatesTheDefaultTitleBeforeItNamesTheFile) {
    const QString translated = platform::toolkit::tr(QStringLiteral("default_program_title"));
    ASSERT_NE(translated, QStringLiteral("default_program_title"));
    EXPECT_EQ(coach::sheetTitle({{"title", "default_program_title"}}), translated);
    EXPECT_EQ(coach::sheetTitle({{"programName", "Strength"}}), QStringLiteral("Strength"));
    EXPECT_EQ(coach::sheetTitle({}), platform::toolkit::tr(QStringLiteral("fallback_current_course")));
}

// ---------------------------------------------------------------------------------------------------------
// Deleting a player with everything that belongs to him.

class PlayerDeletionTest : public CoachFixture {
  protected:
    // 1,022 counted deletions: two programs of 300 days, 80 diets, 40 supplement plans, 40 help requests,
    // then 260 progress reports, the first 80 of them with a stored photo (the second batch ends among
    // them). Beside them what must stay: another player's documents, an outside photo link.
    void seedCascade() {
        m_player = seedPlayer(
            "pX", {{"profileUrl", storeFile(QStringLiteral("players_profiles/pX.jpg")).toStdString()}});
        Documents documents;
        for (int p = 0; p < 2; ++p) {
            const std::string program = "programs/" + numbered("prog", p);
            documents.push_back({program, {{"playerId", "pX"}, {"startDate", iso(kNow)}}});
            for (int d = 0; d < 300; ++d)
                documents.push_back(
                    {program + "/daily_workouts/" + numbered("d", d), {{"dayIndex", std::int64_t{d}}}});
        }
        for (int i = 0; i < 80; ++i)
            documents.push_back({"diets/" + numbered("diet", i), {{"playerId", "pX"}}});
        for (int i = 0; i < 40; ++i) {
            documents.push_back({"supplements/" + numbered("sup", i), {{"playerId", "pX"}}});
            documents.push_back({"help_requests/" + numbered("help", i), {{"playerId", "pX"}}});
        }
        for (int i = 0; i < 260; ++i) {
            EncodableMap report{{"note", "n"}};
            if (i < 80) {
                const QString url = storeFile(QStringLiteral("players_progress/pX_%1.jpg").arg(i));
                report[EncodableValue("imageUrl")] = url.toStdString();
                m_reportFiles.push_back(url);
            } else if (i == 100) {
                report[EncodableValue("imageUrl")] = "https://cdn.example.com/torvelstorage/outside.jpg";
            }
            documents.push_back({"players/pX/progress_reports/" + numbered("r", i), report});
        }
        m_otherFile = storeFile(QStringLiteral("players_progress/pY_1.jpg"));
        documents.push_back({"players/pY/progress_reports/r1", {{"imageUrl", m_otherFile.toStdString()}}});
        documents.push_back({"diets/otherDiet", {{"playerId", "pY"}}});
        documents.push_back({"help_requests/otherHelp", {{"playerId", "pY"}}});
        setDocuments(documents);
        seedPlayer("pY");
    }

    std::size_t left() {
        std::size_t count = 0;
        auto& store = cloud::Store::instance();
        for (const char* collection : {"programs", "diets", "supplements", "help_requests"})
            count +=
                query(store.collection(collection).where("playerId", cloud::Op::Equal, std::string("pX")))
                    .size();
        for (int p = 0; p < 2; ++p)
            count += query(store.doc("programs/" + numbered("prog", p)).collection("daily_workouts")).size();
        count += query(store.doc("players/pX").collection("progress_reports")).size();
        return count;
    }

    void expectOthersKept() {
        EXPECT_TRUE(exists("players/pY"));
        EXPECT_TRUE(exists("players/pY/progress_reports/r1"));
        EXPECT_TRUE(exists("diets/otherDiet"));
        EXPECT_TRUE(exists("help_requests/otherHelp"));
        EXPECT_TRUE(fileExists(m_otherFile));
        EXPECT_TRUE(exists(std::string("tenants/") + kCoachGym));
    }

    torvel::models::PlayerModel m_player;
    std::vector<QString> m_reportFiles;
    QString m_otherFile;
};

TEST_F(PlayerDeletionTest, DeletesOverAThousandDocumentsInBatchesOf400ThenThePlayer) {
    seedCascade();
    ASSERT_EQ(left(), 1022u);
    const auto result = await(coach::deletePlayerFully(m_player.id, m_player.profileUrl));
    EXPECT_EQ(result.batchSizes, (std::vector<std::size_t>{400, 400, 223}));
    EXPECT_EQ(left(), 0u);
    EXPECT_FALSE(exists("players/pX"));
    for (const QString& file : m_reportFiles)
        EXPECT_FALSE(fileExists(file));
    EXPECT_FALSE(fileExists(*m_player.profileUrl));
    EXPECT_EQ(result.totals.deletedFiles, 81);
    expectOthersKept();
    // The sign-in account is never touched: the coach's own account still signs in.
    EXPECT_TRUE(signedIn());
}

TEST_F(PlayerDeletionTest, ACutConnectionAfterTheFirstBatchKeepsThePlayerAndEveryPhotoOfAKeptReport) {
    seedCascade();
    const std::string storeChannel = platform::plugins::kCloudStoreChannel;
    EXPECT_THROW(await(coach::deletePlayerFully(m_player.id, m_player.profileUrl,
                                                [&](const coach::PlayerDeletionProgress& progress) {
                                                    if (progress.committedBatches == 1)
                                                        m_messenger->hostSide().setMessageHandler(
                                                            storeChannel, nullptr);
                                                })),
                 cloud::CloudError);
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));

    EXPECT_EQ(left(), 1022u - 400u);
    EXPECT_TRUE(exists("players/pX"));
    // The second batch held the first reports; it never committed, so their photos are all still there.
    for (const QString& file : m_reportFiles)
        EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(*m_player.profileUrl));

    const auto rerun = await(coach::deletePlayerFully(m_player.id, m_player.profileUrl));
    EXPECT_EQ(rerun.totals.deletedDocuments, 1022 - 400 + 1);
    EXPECT_EQ(left(), 0u);
    EXPECT_FALSE(exists("players/pX"));
    for (const QString& file : m_reportFiles)
        EXPECT_FALSE(fileExists(file));
    expectOthersKept();
}

// ---------------------------------------------------------------------------------------------------------
// The screen.

class ProfileScreenTest : public CoachFixture {
  protected:
    torvel::PlayerProfileScreen* openProfile(const torvel::models::PlayerModel& player, bool readOnly,
                                             bool workouts = true, bool diets = true,
                                             bool supplements = true) {
        auto* screen = new torvel::PlayerProfileScreen(player, readOnly, workouts, diets, supplements);
        m_navigator->push(new QWidget);  // the dashboard under it
        m_navigator->push(screen);
        current();
        EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "playerName")->isVisible(); }));
        return screen;
    }

    // Opens a badge's dialog, types `text` and saves.
    void editFigure(QWidget* screen, const char* badge, const QString& text) {
        find<QPushButton>(screen, badge)->click();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* candidate :
                 m_navigator->window()->findChildren<QDialog*>(QStringLiteral("editFigureDialog"))) {
                if (candidate->isVisible())
                    dialog = candidate;
            }
            return dialog != nullptr;
        }));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("figureField"));
        field->setText(text);
        dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QTest::qWait(300);
    }
};

TEST_F(ProfileScreenTest, WeightAndAgeDialogsWriteOnlyStrictNumbers) {
    const auto player = seedPlayer("p1", {{"weight", std::int64_t{80}}});
    auto* screen = openProfile(player, false);
    EXPECT_TRUE(find<QPushButton>(screen, "weightBadge")->text().startsWith(QStringLiteral("80.0 ")));

    struct Case {
        const char* badge;
        const char* key;
        QString typed;
        EncodableValue stored;
    };
    const std::vector<Case> cases{
        {"weightBadge", "weight", QStringLiteral("80,5"), EncodableValue(std::int64_t{80})},
        {"weightBadge", "weight", QString(), EncodableValue(std::int64_t{80})},
        {"weightBadge", "weight", QStringLiteral("80.5"), EncodableValue(80.5)},
        {"ageBadge", "age", QStringLiteral("25.5"), EncodableValue(std::int64_t{30})},
        {"ageBadge", "age", QStringLiteral("26"), EncodableValue(std::int64_t{26})}};
    for (const auto& c : cases) {
        editFigure(screen, c.badge, c.typed);
        ASSERT_TRUE(waitFor([&] { return document("players/p1").get(c.key) == c.stored; }))
            << c.key << " after " << c.typed.toStdString() << " message: " << messageText().toStdString();
    }
    EXPECT_TRUE(waitFor([&] {
        return find<QPushButton>(screen, "weightBadge")->text().startsWith(QStringLiteral("80.5 "));
    }));
    EXPECT_EQ(screen->currentAge(), 26);
}

TEST_F(ProfileScreenTest, ReadOnlyShowsNoChangesAndKeepsHistories) {
    const auto player = seedPlayer("p1");
    auto* screen = openProfile(player, true);
    EXPECT_EQ(find<QToolButton>(screen, "deletePlayerButton"), nullptr);
    EXPECT_FALSE(find<QFrame>(screen, "notesCard")->isVisible());
    find<QPushButton>(screen, "weightBadge")->click();
    QTest::qWait(100);
    EXPECT_EQ(m_navigator->window()->findChild<QDialog*>(QStringLiteral("editFigureDialog")), nullptr);
    EXPECT_EQ(find<QWidget>(screen, "progressSection"), nullptr);
    EXPECT_EQ(find<QPushButton>(screen, "newCourseButton"), nullptr);
    EXPECT_NE(find<QPushButton>(screen, "programArchiveButton"), nullptr);
    EXPECT_NE(find<QPushButton>(screen, "dietLogButton"), nullptr);
    EXPECT_NE(find<QWidget>(screen, "currentCourseCard"), nullptr);
}

TEST_F(ProfileScreenTest, AdministratorsDirectoryDoorOpensTheSameProfileReadOnly) {
    const auto player = seedPlayer("p1");
    QWidget* page = torvel::playerProfilePage(player, true, true, true, true);
    ASSERT_NE(qobject_cast<torvel::PlayerProfileScreen*>(page), nullptr);
    m_navigator->push(page);
    current();
    EXPECT_EQ(find<QToolButton>(page, "deletePlayerButton"), nullptr);
}

TEST_F(ProfileScreenTest, ADeletedDocumentTurnsTheBodyIntoNoData) {
    const auto player = seedPlayer("p1");
    auto* screen = openProfile(player, false, false, false, false);
    EXPECT_EQ(find<QWidget>(screen, "nutritionSection"), nullptr);
    await(cloud::Store::instance().doc("players/p1").remove());
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noDataText")->isVisible(); }));
}

TEST_F(ProfileScreenTest, ConfirmedDeletionClosesTheProfileAndCancelChangesNothing) {
    const auto player = seedPlayer("p1");
    setDocument("measurements_probe/x", {});
    setDocument("players/p1/measurements/m1", {{"neck", "40"}});
    auto* screen = openProfile(player, false);
    {
        platform::toolkit::DialogScript script;
        script.answer(false);
        find<QToolButton>(screen, "deletePlayerButton")->click();
        QTest::qWait(300);
        EXPECT_TRUE(exists("players/p1"));
    }
    platform::toolkit::DialogScript script;
    script.answer(true);
    QPointer<QWidget> guard(screen);
    find<QToolButton>(screen, "deletePlayerButton")->click();
    EXPECT_TRUE(waitFor([&] { return !exists("players/p1"); }));
    EXPECT_FALSE(exists("players/p1/measurements/m1"));
    EXPECT_TRUE(waitFor([&] { return current() != guard.data(); }));
}

TEST_F(ProfileScreenTest, AFailedDeletionIsReportedAndTheProfileStays) {
    const auto player = seedPlayer("p1");
    auto* screen = openProfile(player, false);
    m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    platform::toolkit::DialogScript script;
    script.answer(true);
    find<QToolButton>(screen, "deletePlayerButton")->click();
    EXPECT_TRUE(waitFor(
        [&] { return messageText().startsWith(platform::toolkit::tr(QStringLiteral("error_prefix"))); }));
    EXPECT_EQ(current(), screen);
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
    EXPECT_TRUE(exists("players/p1"));
}

TEST_F(ProfileScreenTest, CourseCardShowsTheRingOfTheCurrentProgram) {
    platform::toolkit::ManualClock clock(kNow);
    const auto player = seedPlayer("p1");
    setDocument("programs/c1", {{"playerId", "p1"},
                                {"startDate", iso(kNow.addDays(-1))},
                                {"duration", std::int64_t{30}},
                                {"title", "default_program_title"},
                                {"coachId", m_coachId.toStdString()},
                                {"tenantId", kCoachGym}});
    for (int d = 1; d <= 3; ++d)
        setDocument("programs/c1/daily_workouts/d" + std::to_string(d), day(d, 4, 4));
    auto* screen = openProfile(player, false);
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "coursePercent")->isVisible(); }));
    EXPECT_TRUE(find<QLabel>(screen, "coursePercent")->text().startsWith(QStringLiteral("13% ")));
    EXPECT_TRUE(find<QLabel>(screen, "courseProgressLine")->text().contains(QStringLiteral(" 90 ")));
    EXPECT_EQ(find<QLabel>(screen, "courseTitle")->text(),
              platform::toolkit::tr(QStringLiteral("default_program_title")));
}

}  // namespace

namespace {

class ProgramSheetPrintTest : public CoachFixture {
  protected:
    void SetUp() override {
        CoachFixture::SetUp();
        platform::plugins::PlatformFolders::setDocumentsFolder(m_documents.path());
        platform::plugins::UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened << url;
            return m_opens;
        });
        QImage logo(64, 64, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        const auto reference = cloud::Storage::instance().ref(QStringLiteral("gym_logos/pulse.png"));
        const QString type = QStringLiteral("image/png");
        await(reference.putData(png, type));
        const QString logoUrl = await(reference.downloadUrl());
        setDocument(std::string("tenants/") + kCoachGym,
                    {{"brandName", "Pulse"}, {"logoUrl", logoUrl.toStdString()}});
        setDocument("programs/c1/daily_workouts/d1", day(1, 2, 1));
    }

    void TearDown() override {
        platform::plugins::UrlLauncher::setOpener({});
        platform::plugins::PlatformFolders::reset();
        CoachFixture::TearDown();
    }

    cloud::EncodableMap program() const {
        return {{"playerId", "p1"},
                {"startDate", iso(kNow)},
                {"duration", std::int64_t{30}},
                {"title", "default_program_title"},
                {"coachId", m_coachId.toStdString()},
                {"tenantId", kCoachGym}};
    }

    QTemporaryDir m_documents;
    QList<QUrl> m_opened;
    bool m_opens = true;
};

TEST_F(ProgramSheetPrintTest, PrintsUnderTheTranslatedTitleAndReportsAFailedOpening) {
    seedPlayer("p1");
    const QString path =
        await(coach::printProgramSheet(QStringLiteral("c1"), program(), QStringLiteral("p1")));
    const QString title = platform::toolkit::tr(QStringLiteral("default_program_title"));
    EXPECT_EQ(QFileInfo(path).fileName(), title + QStringLiteral("_plan.pdf"));
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    ASSERT_EQ(m_opened.size(), 1);
    if (qEnvironmentVariableIsSet("TORVEL_KEEP_SHEET"))
        QFile::copy(path, qEnvironmentVariable("TORVEL_KEEP_SHEET"));

    m_opens = false;
    EXPECT_THROW(await(coach::printProgramSheet(QStringLiteral("c1"), program(), QStringLiteral("p1"))),
                 std::exception);
}

}  // namespace
