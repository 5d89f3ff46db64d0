/*
 * Tests for the gym summary report that PdfServiceGym::saveSummaryReport writes. The rows are
 * QVariantMaps, and the fixture redirects the documents folder and the URL opener and stubs the
 * logo loader. The tests read the saved PDF back with poppler to check file naming, Amiri fonts,
 * right-to-left cell order, the empty and many-row cases, replacement and the logo taking the
 * brand name's place. A parameterised suite checks cellText, which turns one row value into
 * printed text.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/services/pdf_service_gym.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "tests/app/services/pdf_test_tools.h"
#include "tests/support/url_launcher_channel.h"
#include "tests/support/wait_for.h"

using platform::plugins::PlatformFolders;
using platform::plugins::UrlLauncher;
using torvel::PdfServiceGym;
using torvel::PdfSources;

namespace {

// The coach key is left out when empty, so a row can show the missing-value dash.
QVariantMap reportRow(const QString& title, const QString& player, const QString& type, const QString& coach,
                      const QString& date) {
    QVariantMap row{{QStringLiteral("title"), title},
                    {QStringLiteral("playerName"), player},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("date"), date}};
    if (!coach.isEmpty()) {
        row.insert(QStringLiteral("coach"), coach);
    }
    return row;
}

// The third row has no coach, giving exactly one dash in the report.
QList<QVariantMap> arabicRows() {
    return {reportRow(QStringLiteral("برنامج تضخيم عضلي"), QStringLiteral("أحمد الساعدي"),
                      QStringLiteral("تمارين"), QStringLiteral("علي حسن"), QStringLiteral("2025-03-02")),
            reportRow(QStringLiteral("نظام غذائي لخسارة الوزن"), QStringLiteral("زينب كاظم"),
                      QStringLiteral("غذاء"), QStringLiteral("مريم جواد"), QStringLiteral("2025-03-05")),
            reportRow(QStringLiteral("مكملات ما قبل التمرين"), QStringLiteral("حيدر عباس"),
                      QStringLiteral("مكملات"), QString(), QStringLiteral("2025-03-09"))};
}

class SummaryReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_documents.isValid());
        if (qEnvironmentVariableIsSet("TORVEL_KEEP_PDF")) {  // to look at the documents afterwards
            m_documents.setAutoRemove(false);
            qInfo() << "documents in" << m_documents.path();
        }
        PlatformFolders::setDocumentsFolder(m_documents.path());
        m_launcher.emplace();
        UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
        m_sources.assetsFolder = pdf_testing::assetsFolder();
        // Records each logo address asked for and returns m_logo, which stays empty unless a test
        // sets it.
        m_sources.loadImage = [this](QString address) -> QCoro::Task<std::optional<QImage>> {
            m_logoAddresses << address;
            co_return m_logo;
        };
    }

    void TearDown() override {
        UrlLauncher::setOpener({});
        m_launcher.reset();
        PlatformFolders::reset();
    }

    std::optional<QString> save(const QList<QVariantMap>& rows,
                                const QString& title = QStringLiteral("تقرير البرامج"),
                                std::optional<QString> logo = std::nullopt) {
        // The end date 2025-03-31 23:59 comes before the rows and the start date 2025-03-01 after
        // the title; both dates are expected to print.
        return QCoro::waitFor(PdfServiceGym::saveSummaryReport(
            QStringLiteral("نادي القوة"), QDateTime(QDate(2025, 3, 31), QTime(23, 59)), rows, logo, title,
            QDateTime(QDate(2025, 3, 1), QTime(0, 0)), m_sources));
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
    std::optional<QImage> m_logo;
    QStringList m_logoAddresses;
};

bool popplerInstalled() {
    return pdf_testing::haveTools(
        {QStringLiteral("pdftotext"), QStringLiteral("pdfinfo"), QStringLiteral("pdffonts")});
}

TEST_F(SummaryReportTest, WritesSummaryReportAndOpensIt) {
    const auto path = save(arabicRows());
    ASSERT_TRUE(path);
    // The file name is fixed and does not depend on the title.
    EXPECT_EQ(*path, m_documents.path() + QStringLiteral("/Summary_Report.pdf"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_opened.isEmpty(); }));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.front().toLocalFile(), *path);
}

// Qt's PDF text layer maps only a font's plain letters back to Unicode, not Arabic's joined forms, so the
// checks below read the numbers, dates and Latin words of the report; the Arabic is checked on the image.
TEST_F(SummaryReportTest, PrintsTheRowsWithAmiriEmbedded) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    const auto path = save(arabicRows());
    ASSERT_TRUE(path);
    EXPECT_EQ(pdf_testing::pageCount(*path), 1);
    const QStringList fonts = pdf_testing::embeddedFonts(*path);
    EXPECT_FALSE(fonts.isEmpty());
    // Every embedded font must be an Amiri face.
    EXPECT_EQ(fonts.filter(QStringLiteral("Amiri")).size(), fonts.size()) << fonts.join(QLatin1Char(','));
    const auto words = pdf_testing::words(*path);
    for (const QString& expected :
         {QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"), QStringLiteral("2025-03-02"),
          QStringLiteral("2025-03-09"), QStringLiteral("#"), QStringLiteral("3")}) {
        EXPECT_TRUE(pdf_testing::findWord(words, expected)) << expected;
    }
    // Missing cells print "-", and only the coachless row has one.
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("-")), 1) << "the row without a coach";
    EXPECT_EQ(pdf_testing::footerNumbers(words, 1), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
}

TEST_F(SummaryReportTest, RowCellsRunFromRightToLeft) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    const auto path =
        save({reportRow(QStringLiteral("Bulk"), QStringLiteral("Haider"), QStringLiteral("diet"),
                        QStringLiteral("Maryam"), QStringLiteral("2025-03-09"))});
    ASSERT_TRUE(path);
    const auto words = pdf_testing::words(*path);
    const auto title = pdf_testing::findWord(words, QStringLiteral("Bulk"));
    ASSERT_TRUE(title);
    std::vector<pdf_testing::Word> row;  // the words on the title's line
    std::copy_if(words.begin(), words.end(), std::back_inserter(row),
                 [&](const auto& word) { return std::abs(word.yMin - title->yMin) < 3; });
    std::optional<double> previous;
    // From the right edge leftwards: row number, title, player, type, coach, date.
    for (const QString& cell :
         {QStringLiteral("1"), QStringLiteral("Bulk"), QStringLiteral("Haider"), QStringLiteral("diet"),
          QStringLiteral("Maryam"), QStringLiteral("2025-03-09")}) {
        const auto word = pdf_testing::findWord(row, cell);
        ASSERT_TRUE(word) << cell;
        if (previous) {
            EXPECT_LT(word->xMax, *previous) << cell;
        }
        previous = word->xMin;
    }
    // The head's "#" stands over the first column, at the right edge.
    const auto hash = pdf_testing::findWord(words, QStringLiteral("#"));
    ASSERT_TRUE(hash);
    EXPECT_GT(hash->xMin, pdf_testing::findWord(words, QStringLiteral("Bulk"))->xMax);
}

TEST_F(SummaryReportTest, EmptyReportKeepsHeaderHeadRowAndFooter) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    const auto path = save({});
    ASSERT_TRUE(path);
    EXPECT_EQ(pdf_testing::pageCount(*path), 1);
    const auto words = pdf_testing::words(*path);
    // With no rows the count reads "0", and the head row is still drawn.
    EXPECT_TRUE(pdf_testing::findWord(words, QStringLiteral("0")));
    EXPECT_TRUE(pdf_testing::findWord(words, QStringLiteral("#")));
    EXPECT_EQ(pdf_testing::footerNumbers(words, 1), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
}

TEST_F(SummaryReportTest, ManyRowsFlowOverPagesWithTheHeadRowOnce) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    QList<QVariantMap> rows;
    // Ninety rows repeat the three sample rows in turn.
    for (int i = 0; i < 90; ++i) {
        rows << arabicRows()[i % 3];
    }
    const auto path = save(rows);
    ASSERT_TRUE(path);
    const int pages = pdf_testing::pageCount(*path);
    ASSERT_GT(pages, 1);
    const auto words = pdf_testing::words(*path);
    for (int page = 1; page <= pages; ++page) {
        EXPECT_EQ(pdf_testing::footerNumbers(words, page),
                  (QStringList{QString::number(page), QString::number(pages)}));
    }
    // A single "#" shows the head row is printed on the first page only.
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("#")), 1);
    EXPECT_EQ(pdf_testing::countWords(words, QStringLiteral("90")), 2)
        << "the count and the last row's number";
}

TEST_F(SummaryReportTest, SecondReportReplacesTheFirst) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    ASSERT_TRUE(save(arabicRows(), QStringLiteral("Report First")));
    const auto path = save(arabicRows(), QStringLiteral("Report Second"));
    ASSERT_TRUE(path);
    EXPECT_EQ(QDir(m_documents.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("Summary_Report.pdf")});
    const auto words = pdf_testing::words(*path);
    EXPECT_TRUE(pdf_testing::findWord(words, QStringLiteral("Second")));
    EXPECT_FALSE(pdf_testing::findWord(words, QStringLiteral("First")));
}

TEST_F(SummaryReportTest, TheLogoTakesTheBrandNamesPlace) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "poppler-utils missing";
    }
    // Text at the header's left end is the brand name: there without a fetchable logo, gone with one.
    const auto leftHeaderWords = [](const QString& path) {
        const auto words = pdf_testing::words(path);
        return std::count_if(words.begin(), words.end(),
                             [](const auto& word) { return word.xMax < 250 && word.yMin < 140; });
    };
    // An address is given but the loader returns nothing yet, so the brand name text stays.
    const auto withoutLogo =
        save(arabicRows(), QStringLiteral("تقرير"), QStringLiteral("https://x.test/logo.png"));
    ASSERT_TRUE(withoutLogo);
    EXPECT_GT(leftHeaderWords(*withoutLogo), 0);

    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor(0xC6, 0x28, 0x28));
    m_logo = logo;
    const auto withLogo =
        save(arabicRows(), QStringLiteral("تقرير"), QStringLiteral("https://x.test/logo.png"));
    ASSERT_TRUE(withLogo);
    EXPECT_EQ(leftHeaderWords(*withLogo), 0);
    // The loader was asked once for each report.
    EXPECT_EQ(m_logoAddresses.size(), 2);
}

TEST_F(SummaryReportTest, AnUnwritableFolderGivesNoPath) {
    QFile blocker(m_documents.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder lies under a regular file, so the report cannot be written.
    PlatformFolders::setDocumentsFolder(blocker.fileName() + QStringLiteral("/inside"));
    EXPECT_FALSE(save(arabicRows()));
    EXPECT_TRUE(m_opened.isEmpty());
}

struct CellCase {
    const char* name;
    QVariantMap row;
    QString key;
    QString text;
};

class ReportCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(ReportCellTest, TurnsValuesIntoText) {
    EXPECT_EQ(PdfServiceGym::cellText(GetParam().row, GetParam().key), GetParam().text);
}

// Missing keys and nulls print "-", text passes through unchanged, and numbers print as digits. A
// date-time keeps only its date in year-month-day form, dropping the time.
INSTANTIATE_TEST_SUITE_P(
    Values, ReportCellTest,
    ::testing::Values(
        CellCase{"MissingKey", {}, QStringLiteral("coach"), QStringLiteral("-")},
        CellCase{"NullValue",
                 {{QStringLiteral("coach"), QVariant()}},
                 QStringLiteral("coach"),
                 QStringLiteral("-")},
        CellCase{"Text",
                 {{QStringLiteral("coach"), QStringLiteral("علي")}},
                 QStringLiteral("coach"),
                 QStringLiteral("علي")},
        CellCase{"Number", {{QStringLiteral("type"), 7}}, QStringLiteral("type"), QStringLiteral("7")},
        CellCase{"DateTime",
                 {{QStringLiteral("date"), QDateTime(QDate(2025, 1, 2), QTime(13, 5))}},
                 QStringLiteral("date"),
                 QStringLiteral("2025-01-02")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
