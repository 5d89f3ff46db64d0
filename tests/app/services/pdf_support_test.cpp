/*
 * Checks three PDF helpers: how a plan title becomes a file name, that writing a PDF replaces
 * whatever the path held and reports a missing folder, and that the Amiri font loads under one
 * family name.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/services/pdf_service.h"
#include "app/services/pdf_support.h"
#include "tests/app/services/pdf_test_tools.h"

namespace {

struct NameCase {
    QString title;
    QString fileName;
};

class SheetFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SheetFileNameTest, ReplacesWhatAFileNameCannotHold) {
    EXPECT_EQ(torvel::PdfService::fileNameFor(GetParam().title), GetParam().fileName);
}

// Each listed character, tab and newline becomes one underscore. Letters of any script, spaces,
// dots and brackets stay, and "_plan.pdf" is appended. So "a/b" gives "a_b_plan.pdf", "../../x"
// keeps its dots, and an empty title gives just "_plan.pdf".
INSTANTIATE_TEST_SUITE_P(
    Titles, SheetFileNameTest,
    ::testing::Values(
        NameCase{QStringLiteral("خطة الصيف"), QStringLiteral("خطة الصيف_plan.pdf")},
        NameCase{QStringLiteral("a/b"), QStringLiteral("a_b_plan.pdf")},
        NameCase{QStringLiteral("../../x"), QStringLiteral(".._.._x_plan.pdf")},
        NameCase{QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a_b_c_d_e_f_g_h_i_plan.pdf")},
        NameCase{QStringLiteral("tab\there\nline"), QStringLiteral("tab_here_line_plan.pdf")},
        NameCase{QStringLiteral("Plan 2025 (v2).final"), QStringLiteral("Plan 2025 (v2).final_plan.pdf")},
        NameCase{QString(), QStringLiteral("_plan.pdf")}));

TEST(PdfFiles, WritingReplacesAnEarlierFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    // writeFile's result reads false on success. The shorter second write must leave no tail of
    // the longer first one.
    ASSERT_FALSE(torvel::pdf::writeFile(path, QByteArray("first, and longer")));
    ASSERT_FALSE(torvel::pdf::writeFile(path, QByteArray("second")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
}

TEST(PdfFiles, WritingIntoAMissingFolderAnswersTheError) {
    QTemporaryDir folder;
    // A true result is the reported error for a path whose subfolder does not exist.
    EXPECT_TRUE(torvel::pdf::writeFile(folder.filePath(QStringLiteral("none/doc.pdf")), QByteArray("x")));
}

TEST(PdfFonts, LoadsBothAmiriFacesAsOneFamily) {
    EXPECT_EQ(torvel::pdf::loadAmiri(pdf_testing::assetsFolder()), QStringLiteral("Amiri"));
}

}  // namespace
