#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QTextLayout>

#include "app/utils/date_text.h"

namespace {

// Where the cursor before `index` is drawn when the text is laid out in `direction` (an index inside a run:
// at a change of direction the cursor has two places).
qreal drawnAt(const QString& text, int index, Qt::LayoutDirection direction) {
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    return line.cursorToX(index);
}

class PeriodText : public ::testing::TestWithParam<Qt::LayoutDirection> {};

// The first day comes first in reading order, whatever the page's direction; the arrow points from it
// to the last day; each date keeps its digits left to right.
TEST_P(PeriodText, ReadsFromTheFirstDayToTheLastInThePagesDirection) {
    const Qt::LayoutDirection direction = GetParam();
    const QString text = torvel::periodText(QDate(2026, 1, 1), QDate(2026, 12, 15), direction);
    const int first = text.indexOf(QStringLiteral("2026-01-01"));
    const int last = text.indexOf(QStringLiteral("2026-12-15"));
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    const qreal firstX = drawnAt(text, first + 1, direction);
    const qreal lastX = drawnAt(text, last + 1, direction);
    if (direction == Qt::RightToLeft) {
        EXPECT_GT(firstX, lastX) << "the first day sits at the right";
        EXPECT_TRUE(text.contains(QChar(0x2B05))) << "the arrow points left";
    } else {
        EXPECT_LT(firstX, lastX);
        EXPECT_TRUE(text.contains(QChar(0x27A1)));
    }
    // Inside a date the year comes first, at the left.
    EXPECT_LT(drawnAt(text, first + 1, direction), drawnAt(text, first + 6, direction));
}

INSTANTIATE_TEST_SUITE_P(Directions, PeriodText, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft));

// Each screen's pattern for one fixed day, in both languages: the digits are 0 to 9 in Arabic too.
struct ScreenDate {
    const char* screen;
    QString (*write)(const QDate&);
    const char* text;
};

const ScreenDate kScreenDates[] = {
    {"advertisement card end badge", torvel::monthDayText, "03/07"},
    {"reports range", torvel::monthDayText, "03/07"},
    {"progress report card", torvel::dateText, "2026/03/07"},
    {"approved goal", torvel::dateText, "2026/03/07"},
    {"measurements archive", torvel::dateText, "2026/03/07"},
    {"staff program history chip", torvel::dateText, "2026/03/07"},
    {"staff diet and supplement histories", torvel::dateText, "2026/03/07"},
    {"workout tab start chip", torvel::dateText, "2026/03/07"},
    {"diet and supplement headers", torvel::dateText, "2026/03/07"},
    {"player histories", torvel::dateText, "2026/03/07"},
    {"program builder end date", torvel::isoDateText, "2026-03-07"},
    {"plan editors end date", torvel::isoDateText, "2026-03-07"},
    {"bill period", torvel::isoDateText, "2026-03-07"},
};

class ScreenDates : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        QGuiApplication::setLayoutDirection(QLocale().textDirection());
    }
    void TearDown() override {
        QLocale::setDefault(m_locale);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    QLocale m_locale;
};

TEST_P(ScreenDates, EachScreenWritesItsPattern) {
    const QDate day(2026, 3, 7);
    for (const auto& c : kScreenDates)
        EXPECT_EQ(c.write(day), QString::fromLatin1(c.text)) << c.screen;
    // The advertisement dialog's and the billing range's period: ISO days around the arrow.
    const QString period = torvel::periodText(day, day.addDays(30), QGuiApplication::layoutDirection());
    EXPECT_TRUE(period.contains(QStringLiteral("2026-03-07"))) << period.toStdString();
    EXPECT_TRUE(period.contains(QStringLiteral("2026-04-06"))) << period.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenDates, ::testing::Values("en", "ar"));

}  // namespace
