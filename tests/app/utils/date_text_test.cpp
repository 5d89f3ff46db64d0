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

// One rule for every period, whatever the days' pattern and the arrow's width: the first day first in
// reading order, the arrow pointing from it to the last, inside an isolate of the page's direction, so that
// an icon or words before it move nothing.
TEST(PeriodBetween, KeepsItsOrderInsideAnyText) {
    struct Case {
        Qt::LayoutDirection direction;
        torvel::PeriodArrow arrow;
        const char* text;
    };
    const Case cases[] = {
        {Qt::LeftToRight, torvel::PeriodArrow::Plain, "\u20662026/01/01 \u27A1 2026/01/31\u2069"},
        {Qt::RightToLeft, torvel::PeriodArrow::Plain, "\u20672026/01/01 \u2B05 2026/01/31\u2069"},
        {Qt::LeftToRight, torvel::PeriodArrow::Wide, "\u20662026/01/01  \u27A1\uFE0F  2026/01/31\u2069"},
        {Qt::RightToLeft, torvel::PeriodArrow::Wide, "\u20672026/01/01  \u2B05\uFE0F  2026/01/31\u2069"},
    };
    for (const Case& c : cases) {
        const QString period = torvel::periodBetween(QStringLiteral("2026/01/01"),
                                                     QStringLiteral("2026/01/31"), c.direction, c.arrow);
        EXPECT_EQ(period, QString::fromUtf8(c.text));
        // Behind an icon, on a page of the same direction, the first day still comes first.
        const QString line = QStringLiteral("📅 ") + period;
        const qreal first = drawnAt(line, line.indexOf(QStringLiteral("2026/01/01")) + 1, c.direction);
        const qreal last = drawnAt(line, line.indexOf(QStringLiteral("2026/01/31")) + 1, c.direction);
        if (c.direction == Qt::RightToLeft)
            EXPECT_GT(first, last) << "the first day sits at the right";
        else
            EXPECT_LT(first, last);
    }
}

// Each helper's pattern for one fixed day, in both languages: the digits are 0 to 9 in Arabic too. What
// each screen shows is read from the screens themselves (tests/app/screens/player/screen_dates_test.cpp).
struct HelperDate {
    const char* helper;
    QString (*write)(const QDate&);
    const char* text;
};

const HelperDate kHelperDates[] = {
    {"monthDayText", torvel::monthDayText, "03/07"},
    {"dateText", torvel::dateText, "2026/03/07"},
    {"isoDateText", torvel::isoDateText, "2026-03-07"},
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

TEST_P(ScreenDates, EachHelperWritesItsPattern) {
    const QDate day(2026, 3, 7);
    for (const auto& c : kHelperDates)
        EXPECT_EQ(c.write(day), QString::fromLatin1(c.text)) << c.helper;
    // The advertisement dialog's and the billing range's period: ISO days around the arrow.
    const QString period = torvel::periodText(day, day.addDays(30), QGuiApplication::layoutDirection());
    EXPECT_TRUE(period.contains(QStringLiteral("2026-03-07"))) << period.toStdString();
    EXPECT_TRUE(period.contains(QStringLiteral("2026-04-06"))) << period.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenDates, ::testing::Values("en", "ar"));

}  // namespace
