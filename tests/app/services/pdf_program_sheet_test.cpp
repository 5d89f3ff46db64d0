/*
 * Tests for writing a training program sheet to PDF and opening it. Each test feeds in-memory
 * days, a player and an image loader through PdfSources, then calls PdfService::saveProgramPdf
 * against a temporary documents folder and a recording URL opener. Where the poppler tools are
 * installed, the tests read the PDF back as positioned words, fonts, rendered images or image
 * listings. They check layout, right-to-left order, paging, labels and file naming. A
 * parameterised suite checks PdfService::applyPlayer on its own, turning stored player values into
 * printed text.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <stdexcept>

#include "app/services/pdf_service.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "tests/app/services/pdf_test_tools.h"
#include "tests/support/url_launcher_channel.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using platform::plugins::PlatformFolders;
using platform::plugins::UrlLauncher;
using torvel::PdfService;
using torvel::PdfSources;
using torvel::ProgramSheet;

namespace {

const QString kBase = QStringLiteral("https://app.torvel.test");
const QString kProgramId = QStringLiteral("prog42");

// Builds one exercise entry. The superSetId key is added only when a group is given, stored as a
// 64-bit integer, so exercises passed the same group number form one group. Every entry shares the
// exerciseId "x".
EncodableMap exercise(const char* name, EncodableList reps, const char* type,
                      std::optional<qint64> group = {}, const char* notes = "") {
    EncodableMap map{{"exerciseName", name},
                     {"exerciseId", "x"},
                     {"repsPerSet", std::move(reps)},
                     {"notes", notes},
                     {"type", type}};
    if (group) {
        map[EncodableValue("superSetId")] = EncodableValue(static_cast<std::int64_t>(*group));
    }
    return map;
}

// The first day has a title, a plain exercise with a note, two super_set exercises sharing group
// 7, and a drop_set alone in group 9. The second day has no title, and its two type values are not
// in the lower-case Latin form the other days use.
std::vector<EncodableMap> arabicDays() {
    return {
        EncodableMap{
            {"title", "صدر وأكتاف"},
            {"dayIndex", 1},
            {"exercises",
             EncodableList{exercise("ضغط الصدر بالبار", {"12", "10", "8", "6"}, "normal", {}, "ببطء"),
                           exercise("تفتيح بالدمبل", {"12", "12", "12"}, "super_set", 7),
                           exercise("ضغط علوي بالدمبل", {"10", "10", "10"}, "super_set", 7),
                           exercise("رفرفة جانبية", {"15", "12", "10"}, "drop_set", 9)}}},
        EncodableMap{{"dayIndex", 2},
                     {"exercises", EncodableList{exercise("قرفصاء خلفي", {"10", "8"}, "Normal"),
                                                 exercise("سحب أمامي", {"12", "10"}, "عادي")}}},
    };
}

// Age is a double, weight has a fraction and height is an integer, so each number kind reaches the
// sheet.
EncodableMap arabicPlayer() {
    return {{"name", "أحمد الساعدي"}, {"age", 25.0}, {"weight", 80.5}, {"height", 178}};
}

class ProgramSheetTest : public ::testing::Test {
  protected:
    // Each test gets a fresh documents folder and an opener that records URLs instead of launching
    // them. The day, player and image sources read the fixture fields at call time, so a test may
    // change those fields before calling save.
    void SetUp() override {
        ASSERT_TRUE(m_documents.isValid());
        if (qEnvironmentVariableIsSet("TORVEL_KEEP_PDF")) {  // to look at the documents afterwards
            m_documents.setAutoRemove(false);
            qInfo() << "documents in" << m_documents.path();
        }
        PlatformFolders::setDocumentsFolder(m_documents.path());
        // The channel is created before the opener is installed, and TearDown removes the opener
        // before destroying the channel.
        m_launcher.emplace();
        UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
        m_sources.assetsFolder = pdf_testing::assetsFolder();
        m_sources.webAppBaseAddress = kBase;
        // Records which program id the service asked for, so a test can check that kProgramId
        // reached the days source.
        m_sources.readDays = [this](QString programId) -> QCoro::Task<std::vector<EncodableMap>> {
            m_readProgram = programId;
            co_return m_days;
        };
        // Answers only for player "p1" and only while m_player is set; otherwise it returns no
        // player. When m_playerFails is set it throws instead, covering a source that fails
        // outright.
        m_sources.readPlayer = [this](QString playerId) -> QCoro::Task<std::optional<EncodableMap>> {
            if (m_playerFails) {
                throw std::runtime_error("unavailable");
            }
            if (playerId != QStringLiteral("p1") || !m_player) {
                co_return std::nullopt;
            }
            co_return *m_player;
        };
        // By default no image can be loaded, so sheets are drawn without a logo.
        m_sources.loadImage = [](QString) -> QCoro::Task<std::optional<QImage>> { co_return std::nullopt; };
    }

    void TearDown() override {
        // Puts back the global opener and folders so one test's folder and recorder do not leak
        // into the next.
        UrlLauncher::setOpener({});
        m_launcher.reset();
        PlatformFolders::reset();
    }

    // The start date 2025-03-01 09:30 and the length of 30 days are fixed, so the header is
    // expected to show 2025-03-01 and 2025-03-31, which is thirty days later. No logo address is
    // passed.
    std::optional<QString> save(const QString& title, const QString& coach = QStringLiteral("كابتن علي")) {
        return QCoro::waitFor(PdfService::saveProgramPdf(
            kProgramId, title, QDateTime(QDate(2025, 3, 1), QTime(9, 30)), 30, std::nullopt, coach,
            QStringLiteral("p1"), QStringLiteral("نادي القوة"), m_sources));
    }

    QString text(const QString& pdf) {
        return pdf_testing::run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .value_or(QString());
    }

    QTemporaryDir m_documents;
    std::optional<torvel::testing::UrlLauncherChannel> m_launcher;
    QList<QUrl> m_opened;
    PdfSources m_sources;
    // Defaults for every test; tests that need other content replace these before calling save.
    std::vector<EncodableMap> m_days = arabicDays();
    std::optional<EncodableMap> m_player = arabicPlayer();
    bool m_playerFails = false;
    QString m_readProgram;
};

// Text-based checks need all three poppler tools; tests skip when any is missing.
bool havePoppler() {
    return pdf_testing::haveTools(
        {QStringLiteral("pdftotext"), QStringLiteral("pdfinfo"), QStringLiteral("pdffonts")});
}

TEST_F(ProgramSheetTest, WritesTheSheetIntoTheDocumentsFolderAndOpensIt) {
    const auto path = save(QStringLiteral("خطة التضخيم"));
    ASSERT_TRUE(path);
    // The file name is the title followed by "_plan.pdf", placed directly in the documents folder.
    EXPECT_EQ(*path, m_documents.path() + QStringLiteral("/خطة التضخيم_plan.pdf"));
    EXPECT_TRUE(QFileInfo(*path).isFile());
    EXPECT_EQ(m_readProgram, kProgramId);
    // The opener may be called after save returns, so the test waits for it before counting the
    // opened URLs.
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_opened.isEmpty(); }));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.front().toLocalFile(), *path);
}

TEST_F(ProgramSheetTest, ASheetThatCannotBeOpenedAnswersNothing) {
    // An opener that refuses makes save answer nullopt even though the PDF exists.
    UrlLauncher::setOpener([](const QUrl&) { return false; });
    const auto path = save(QStringLiteral("plan"));
    EXPECT_FALSE(path);
    // The file itself was written; only the opening failed.
    EXPECT_TRUE(QFileInfo(m_documents.path() + QStringLiteral("/plan_plan.pdf")).isFile());
}

// Qt's PDF text layer maps only a font's plain letters back to Unicode, not Arabic's joined forms, so the
// checks below read the numbers, dates and Latin words of the sheet; the Arabic is checked on the image.
TEST_F(ProgramSheetTest, EmbedsAmiriAndPrintsTheHeaderAndDays) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    const auto path = save(QStringLiteral("sheet"));
    ASSERT_TRUE(path);
    EXPECT_EQ(pdf_testing::pageCount(*path), 1);
    const QStringList fonts = pdf_testing::embeddedFonts(*path);
    // Each Amiri weight must be embedded exactly once; the font list is printed on failure.
    EXPECT_EQ(fonts.filter(QStringLiteral("Amiri-Regular")).size(), 1) << fonts.join(QLatin1Char(','));
    EXPECT_EQ(fonts.filter(QStringLiteral("Amiri-Bold")).size(), 1) << fonts.join(QLatin1Char(','));

    const auto words = pdf_testing::words(*path);
    for (const QString& expected :
         {QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"), QStringLiteral("178"),
          QStringLiteral("super_set"), QStringLiteral("drop_set")}) {
        EXPECT_TRUE(pdf_testing::findWord(words, expected)) << expected;
    }
    // A one-page sheet's footer reads page 1 of 1.
    EXPECT_EQ(pdf_testing::footerNumbers(words, 1), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
}

TEST_F(ProgramSheetTest, PrintsTheAgeInWholeYears) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    // 25.0, 25.7 and the integer 25 must all print as "25". Because 25.7 gives 25 rather than 26,
    // the age is cut to whole years, not rounded. No stray "0" or "7" may appear from the
    // fraction.
    for (const EncodableValue& age : {EncodableValue(25.0), EncodableValue(25.7), EncodableValue(25)}) {
        m_player = EncodableMap{{"name", "سارة"}, {"age", age}};
        const auto path = save(QStringLiteral("age"));
        ASSERT_TRUE(path);
        const auto words = pdf_testing::words(*path);
        EXPECT_TRUE(pdf_testing::findWord(words, QStringLiteral("25")));
        EXPECT_FALSE(pdf_testing::findWord(words, QStringLiteral("25.0")));
        EXPECT_FALSE(pdf_testing::findWord(words, QStringLiteral("0")));
        EXPECT_FALSE(pdf_testing::findWord(words, QStringLiteral("7")));
    }
}

TEST_F(ProgramSheetTest, QrCodeLinksToTheProgramPage) {
    if (!havePoppler() || !pdf_testing::haveTools({QStringLiteral("pdftoppm"), QStringLiteral("zbarimg")})) {
        GTEST_SKIP() << "pdftoppm or zbarimg missing";
    }
    const auto path = save(QStringLiteral("qr"));
    ASSERT_TRUE(path);
    const QString png = pdf_testing::renderPage(*path, 1, 150, m_documents.filePath(QStringLiteral("page")));
    ASSERT_FALSE(png.isEmpty());
    // The QR code must decode to exactly one link: the web app base address, then "/#/?id=", then
    // the program id.
    EXPECT_EQ(pdf_testing::qrCodes(png), QStringList{kBase + QStringLiteral("/#/?id=") + kProgramId});
}

TEST_F(ProgramSheetTest, TableColumnsRunFromRightToLeft) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    // One Latin exercise with two repetition entries, so the sets cell reads "2" and each value
    // can be found by itself.
    m_days = {
        EncodableMap{{"title", "ظهر"},
                     {"exercises", EncodableList{exercise("Deadlift", {"9", "7"}, "normal", {}, "RPE8")}}}};
    const auto path = save(QStringLiteral("order"));
    ASSERT_TRUE(path);
    const auto words = pdf_testing::words(*path);
    // Name, sets, repetitions, notes from the right edge leftwards.
    std::optional<double> previous;
    // Each cell's right edge must lie left of the previous cell's left edge. For example, "2" must
    // end before "Deadlift" begins, and "9" before "2".
    for (const QString& cell : {QStringLiteral("Deadlift"), QStringLiteral("2"), QStringLiteral("9"),
                                QStringLiteral("7"), QStringLiteral("RPE8")}) {
        const auto word = pdf_testing::findWord(words, cell);
        ASSERT_TRUE(word) << cell;
        if (previous) {
            EXPECT_LT(word->xMax, *previous) << cell;
        }
        previous = word->xMin;
    }
}

TEST_F(ProgramSheetTest, LabelsOnlyExercisesOfASpecialType) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    const auto path = save(QStringLiteral("types"));
    ASSERT_TRUE(path);
    const auto words = pdf_testing::words(*path);
    // The two super_set exercises of group 7 share one label, and the lone drop_set in group 9
    // still gets its own. "Normal" and "normal" types print no label.
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("super_set")), 1) << "one label over the group";
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("drop_set")), 1)
        << "a group of one names its type";
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("Normal")), 0);
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("normal")), 0);
}

TEST_F(ProgramSheetTest, StartsFromDefaultPlayerFactsWhenThePlayerCannotBeRead) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    // Covers a player source that answers nothing and one that throws; both must still yield a
    // sheet.
    for (const bool fails : {false, true}) {
        m_player.reset();
        m_playerFails = fails;
        const auto path = save(QStringLiteral("unknown"));
        ASSERT_TRUE(path) << fails;
        const auto words = pdf_testing::words(*path);
        // Without a player the height 178 is absent, and age, weight and height each fall back to
        // "-", hence at least three dashes.
        EXPECT_FALSE(pdf_testing::findWord(words, QStringLiteral("178"))) << fails;
        EXPECT_GE(pdf_testing::countWords(words, QStringLiteral("-")), 3) << fails;
    }
}

TEST_F(ProgramSheetTest, ProgramWithoutDaysHasHeaderAndFooterOnly) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    // With no days, the sheet is expected to keep one page holding only the header and footer.
    m_days.clear();
    const auto path = save(QStringLiteral("empty"));
    ASSERT_TRUE(path);
    EXPECT_EQ(pdf_testing::pageCount(*path), 1);
    const auto words = pdf_testing::words(*path);
    EXPECT_EQ(pdf_testing::footerNumbers(words, 1), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    // Nothing between the header (dates at its foot) and the footer.
    const auto start = pdf_testing::findWord(words, QStringLiteral("2025-03-01"));
    ASSERT_TRUE(start);
    // The largest yMin is taken as the footer line, since the footer is expected to be the lowest
    // text on the page.
    double lowest = 0;
    for (const auto& word : words) {
        lowest = std::max(lowest, word.yMin);
    }
    // Any word more than 30 units below the header's date line and more than 2 units above the
    // footer would be body content; none may exist.
    EXPECT_EQ(std::count_if(
                  words.begin(), words.end(),
                  [&](const auto& word) { return word.yMin > start->yMax + 30 && word.yMin < lowest - 2; }),
              0);
}

TEST_F(ProgramSheetTest, LongProgramFlowsOverNumberedPages) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    m_days.clear();
    // Six days of ten exercises each overflow one page. Each day's two giant_set exercises share
    // that day's number as their group.
    for (int day = 1; day <= 6; ++day) {
        EncodableList exercises;
        for (int i = 0; i < 8; ++i) {
            exercises.push_back(exercise("سحب بالكابل", {"12", "10", "8"}, "normal"));
        }
        exercises.push_back(exercise("تمرين مركب", {"6"}, "giant_set", day));
        exercises.push_back(exercise("تمرين مركب", {"6"}, "giant_set", day));
        m_days.push_back(EncodableMap{{"dayIndex", day}, {"exercises", exercises}});
    }
    const auto path = save(QStringLiteral("long"));
    ASSERT_TRUE(path);
    const int pages = pdf_testing::pageCount(*path);
    ASSERT_GT(pages, 1);
    const auto words = pdf_testing::words(*path);
    for (int page = 1; page <= pages; ++page) {
        // Every page's footer must give its own number and the total page count.
        EXPECT_EQ(pdf_testing::footerNumbers(words, page),
                  (QStringList{QString::number(page), QString::number(pages)}));
    }
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("2025-03-01")), 1)
        << "the header is on page 1 only";
    // One giant_set label per day's group: six groups give six labels.
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("giant_set")), 6);
}

TEST_F(ProgramSheetTest, DrawsTheGymLogoOnlyWhenItCanBeHad) {
    if (!pdf_testing::haveTools({QStringLiteral("pdfimages")})) {
        GTEST_SKIP() << "pdfimages missing";
    }
    QStringList asked;
    std::optional<QImage> logo;
    // This loader records every address asked for and returns whatever logo the current case has
    // set.
    m_sources.loadImage = [&](QString address) -> QCoro::Task<std::optional<QImage>> {
        asked << address;
        co_return logo;
    };
    // pdfimages -list prints two header lines, so the line count minus two is the number of
    // images. -1 means the tool could not be run.
    const auto imagesIn = [](const QString& pdf) {
        const auto listing = pdf_testing::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        return listing ? listing->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 2 : -1;
    };
    const auto sheet = [&](std::optional<QString> address) {
        return QCoro::waitFor(PdfService::saveProgramPdf(
            kProgramId, QStringLiteral("logo"), QDateTime::currentDateTime(), 30, address,
            QStringLiteral("Coach"), QStringLiteral("p1"), QStringLiteral("Gym"), m_sources));
    };
    struct Case {
        std::optional<QString> address;
        bool fetchable;
        int images;
    };
    // No address, or an empty one, must not query the loader and draws no image. An address whose
    // image cannot be loaded is queried once but draws none. Only a loaded image is drawn.
    for (const Case& c : {Case{std::nullopt, true, 0}, Case{QString(), true, 0},
                          Case{QStringLiteral("https://x.test/logo.png"), false, 0},
                          Case{QStringLiteral("https://x.test/logo.png"), true, 1}}) {
        // The logo is reset for every case so an image from an earlier case cannot carry over.
        logo.reset();
        if (c.fetchable) {
            logo = QImage(48, 48, QImage::Format_RGB32);
            logo->fill(QColor(0x1B, 0x5E, 0x20));
        }
        asked.clear();
        const auto path = sheet(c.address);
        ASSERT_TRUE(path);
        EXPECT_EQ(imagesIn(*path), c.images) << c.address.value_or(QStringLiteral("none"));
        EXPECT_EQ(asked.size(), c.address && !c.address->isEmpty() ? 1 : 0);
    }
}

TEST_F(ProgramSheetTest, SecondSheetOfTheSameTitleReplacesTheFirst) {
    if (!havePoppler()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    const auto first = save(QStringLiteral("نفس العنوان"), QStringLiteral("Coach Sami"));
    const auto second = save(QStringLiteral("نفس العنوان"), QStringLiteral("Coach Karim"));
    ASSERT_TRUE(first && second);
    // The same title gives the same path, and the second save overwrites the first rather than
    // adding a file.
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(QDir(m_documents.path()).entryList(QDir::Files), QStringList{QFileInfo(*first).fileName()});
    const auto words = pdf_testing::words(*second);
    // The content must come from the second call, shown by its coach name.
    EXPECT_TRUE(pdf_testing::findWord(words, QStringLiteral("Karim")));
    EXPECT_FALSE(pdf_testing::findWord(words, QStringLiteral("Sami")));
}

TEST_F(ProgramSheetTest, TitlesThatClimbOutOfTheFolderStayInside) {
    // Titles with parent steps, an absolute path, backslashes or a slash must all land directly in
    // the documents folder.
    for (const QString& title : {QStringLiteral("../../x"), QStringLiteral("/etc/passwd"),
                                 QStringLiteral("..\\..\\y"), QStringLiteral("a/b")}) {
        const auto path = save(title);
        ASSERT_TRUE(path) << title.toStdString();
        EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(m_documents.path()).absoluteFilePath())
            << title.toStdString();
        EXPECT_TRUE(QFileInfo(*path).isFile());
    }
    // Four titles give four separate files; Hidden also counts names starting with a dot.
    EXPECT_EQ(QDir(m_documents.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(ProgramSheetTest, AnUnwritableFolderGivesNoPathAndOpensNothing) {
    QFile blocker(m_documents.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The documents folder is placed under a regular file, so the folder cannot be made and the
    // write fails.
    PlatformFolders::setDocumentsFolder(blocker.fileName() + QStringLiteral("/inside"));
    // A failed write answers nullopt and never reaches the opener.
    EXPECT_FALSE(save(QStringLiteral("x")));
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(ProgramSheetTest, MissingFontsReachTheCaller) {
    m_sources.assetsFolder = m_documents.filePath(QStringLiteral("no-assets"));
    // Caught inside a coroutine: a nested wait does not end on an escaping exception.
    const auto throws = [](QCoro::Task<std::optional<QString>> task) -> QCoro::Task<bool> {
        try {
            co_await std::move(task);
        } catch (const std::exception&) {
            co_return true;
        }
        co_return false;
    };
    // With no fonts in the assets folder, saveProgramPdf must fail with an exception rather than
    // return nullopt, and nothing may be opened.
    EXPECT_TRUE(QCoro::waitFor(throws(
        PdfService::saveProgramPdf(kProgramId, QStringLiteral("x"), QDateTime::currentDateTime(), 30,
                                   std::nullopt, QString(), QStringLiteral("p1"), QString(), m_sources))));
    EXPECT_TRUE(m_opened.isEmpty());
}

// The player's facts as stored and as printed.
struct FactCase {
    const char* name;
    EncodableMap player;
    QString age, weight, height, playerName;
};

class PlayerFactsTest : public ::testing::TestWithParam<FactCase> {};

TEST_P(PlayerFactsTest, PrintsStoredFacts) {
    const FactCase& c = GetParam();
    ProgramSheet sheet;
    // applyPlayer fills the fields of a default ProgramSheet. Keys that are missing or hold null
    // keep the defaults: "-" for the numbers and a fixed placeholder for the name.
    PdfService::applyPlayer(sheet, c.player);
    EXPECT_EQ(sheet.age, c.age);
    EXPECT_EQ(sheet.weight, c.weight);
    EXPECT_EQ(sheet.height, c.height);
    EXPECT_EQ(sheet.playerName, c.playerName);
}

// Ages are cut to whole years whether stored as a double or an integer. Weight and height keep the
// decimal form they were stored in, so 172.0 prints as "172.0" and 180 as "180".
INSTANTIATE_TEST_SUITE_P(
    Stored, PlayerFactsTest,
    ::testing::Values(
        FactCase{"RealAgeTruncated", {{"age", 25.0}, {"name", "سارة"}}, "25", "-", "-", "سارة"},
        FactCase{"FractionalAgeTruncated", {{"age", 25.9}}, "25", "-", "-", "لاعب"},
        FactCase{"WholeAge", {{"age", 31}}, "31", "-", "-", "لاعب"},
        FactCase{
            "RealWeightKeepsDecimals", {{"weight", 80.5}, {"height", 172.0}}, "-", "80.5", "172.0", "لاعب"},
        FactCase{"WholeWeight", {{"weight", 80}, {"height", 180}}, "-", "80", "180", "لاعب"},
        FactCase{"NullsKeepDefaults",
                 {{"age", EncodableValue()}, {"name", EncodableValue()}},
                 "-",
                 "-",
                 "-",
                 "لاعب"},
        FactCase{"Empty", {}, "-", "-", "-", "لاعب"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
