// The date range picker: clicked days, the initial range clamped into the span, and the week in reading
// order for mouse and keyboard.

#include "tests/platform/toolkit/pickers_fixture.h"
#include "tests/support/wait_for.h"

namespace pickers_testing {
namespace {

// One scenario for the click test: the pickable span from firstDay to lastDay, the range the
// dialog opens with (a default DateRange for none), the days clicked in order, and the range
// expected once saved.
struct ClickCase {
    const char* name;
    QDate firstDay;
    QDate lastDay;
    DateRange initial;
    QList<QDate> clicks;
    DateRange expected;
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ClickCase& c, std::ostream* out) {
    *out << c.name;
}

class DateRangeClickTest : public PickersTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(DateRangeClickTest, ClickedDaysBecomeTheSavedRange) {
    const ClickCase& c = GetParam();
    // Held in a QPointer so the last check can see the dialog delete itself once it has answered.
    QPointer<DateRangeDialog> dialog = askDateRange(c.firstDay, c.lastDay, c.initial);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    for (const QDate& day : c.clicks) {
        clickDay(dialog, day);
    }
    // Only saving sends an answer; waitForAnswer blocks until it has reached m_range, so the
    // comparison below never reads a stale value.
    click(dialog, "pickerSaveButton");
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(m_range.value, c.expected);
    // A saved dialog removes itself; the QPointer turns null when that happens.
    EXPECT_TRUE(testsupport::waitFor([&] { return dialog.isNull(); }));
}

// Traces: in ClickBeforeTheStartRestarts, 14 starts a range, 10 lies before it and becomes the new
// start, and 12 ends it, giving 10 to 12. In AStartAloneSavesOneDay a lone start is saved as 12 to
// 12. In DaysOutsideTheSpan the span is March 5 to April 20, so the clicks on February 28, March
// 3, April 25 and May 2 change nothing, March 8 starts the range and April 20 ends it.
INSTANTIATE_TEST_SUITE_P(
    Clicks, DateRangeClickTest,
    ::testing::Values(
        ClickCase{"StartThenEnd", march(1), april(30), {}, {march(10), march(14)}, {march(10), march(14)}},
        ClickCase{"ClickBeforeTheStartRestarts",
                  march(1),
                  april(30),
                  {},
                  {march(14), march(10), march(12)},
                  {march(10), march(12)}},
        ClickCase{"ClickAfterAFinishedRangeStartsANewOne",
                  march(1),
                  april(30),
                  {march(2), march(4)},
                  {march(20), march(22)},
                  {march(20), march(22)}},
        ClickCase{"TheStartClickedAgainIsOneDay",
                  march(1),
                  april(30),
                  {},
                  {march(12), march(12)},
                  {march(12), march(12)}},
        ClickCase{"AStartAloneSavesOneDay", march(1), april(30), {}, {march(12)}, {march(12), march(12)}},
        ClickCase{"AnUntouchedInitialRangeIsSaved",
                  march(1),
                  april(30),
                  {march(6), march(9)},
                  {},
                  {march(6), march(9)}},
        ClickCase{
            "TheRangeMaySpanMonths", march(1), april(30), {}, {march(28), april(3)}, {march(28), april(3)}},
        ClickCase{"DaysOutsideTheSpanCannotBePicked",
                  march(5),
                  april(20),
                  {},
                  {QDate(2024, 2, 28), march(3), march(8), april(25), QDate(2024, 5, 2), april(20)},
                  {march(8), april(20)}}),
    [](const auto& info) { return std::string(info.param.name); });

// One start-up case in the span March 5 to April 20: the range the dialog is given, the range it
// should show (nullopt when none of it lies in the span), and the first day of the month the grid
// should open on.
struct InitialCase {
    const char* name;
    DateRange initial;
    std::optional<DateRange> shown;
    QDate month;
};
void PrintTo(const InitialCase& c, std::ostream* out) {
    *out << c.name;
}

class DateRangeInitialTest : public PickersTest, public ::testing::WithParamInterface<InitialCase> {};

TEST_P(DateRangeInitialTest, TheInitialRangeIsClampedIntoTheSpan) {
    const InitialCase& c = GetParam();
    DateRangeDialog* dialog = askDateRange(march(5), april(20), c.initial);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->range(), c.shown);
    EXPECT_EQ(dialog->shownMonth(), c.month);
    // Escape cancels, but an answer still arrives and is awaited, so the dialog is finished before
    // the next case begins.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitForAnswer());
}

// Traces: OverTheFirstDay, February 20 to March 8, is cut to March 5 to 8. Reversed, April 12 to
// 10, is swapped to 10 to 12 and opens on April. A range wholly outside the span, or none at all,
// shows nothing and opens on the span's first month, March.
INSTANTIATE_TEST_SUITE_P(
    InitialRanges, DateRangeInitialTest,
    ::testing::Values(
        InitialCase{"Inside", {march(10), march(12)}, DateRange{march(10), march(12)}, march(1)},
        InitialCase{
            "OverTheFirstDay", {QDate(2024, 2, 20), march(8)}, DateRange{march(5), march(8)}, march(1)},
        InitialCase{
            "OverTheLastDay", {april(15), QDate(2024, 5, 3)}, DateRange{april(15), april(20)}, april(1)},
        InitialCase{"AroundTheSpan",
                    {QDate(2024, 1, 1), QDate(2024, 12, 31)},
                    DateRange{march(5), april(20)},
                    march(1)},
        InitialCase{"Reversed", {april(12), april(10)}, DateRange{april(10), april(12)}, april(1)},
        InitialCase{"WhollyBefore", {QDate(2024, 1, 1), march(4)}, std::nullopt, march(1)},
        InitialCase{"WhollyAfter", {april(21), QDate(2024, 6, 1)}, std::nullopt, march(1)},
        InitialCase{"None", {}, std::nullopt, march(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// `forward` is the arrow key that reaches the next day in that reading direction: Right for left
// to right, Left for right to left.
struct DirectionCase {
    const char* name;
    Qt::LayoutDirection direction;
    Qt::Key forward;
};
void PrintTo(const DirectionCase& c, std::ostream* out) {
    *out << c.name;
}

class DateRangeDirectionTest : public PickersTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DateRangeDirectionTest, TheWeekRunsInReadingOrderForMouseAndKeyboard) {
    // Set before the dialog is created so that the dialog is laid out in this direction from the
    // start.
    QGuiApplication::setLayoutDirection(GetParam().direction);
    DateRangeDialog* dialog = askDateRange(march(5), april(20), {});
    ASSERT_NE(dialog, nullptr);
    // March 5 and 6 are consecutive days; the later one lies to the right of the earlier only when
    // the layout runs left to right.
    const int tuesday = dialog->dayCenter(march(5)).x();
    const int wednesday = dialog->dayCenter(march(6)).x();
    EXPECT_EQ(wednesday > tuesday, GetParam().direction == Qt::LeftToRight);

    // The keyboard starts on the first day; "forward" moves one day on, down one week.
    QWidget* grid = dialog->monthGrid();
    // Key clicks go to the grid, which therefore needs focus first.
    grid->setFocus();
    QTest::keyClick(grid, GetParam().forward);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Space);
    // Trace: the keyboard starts on March 5, `forward` reaches March 6 and Space makes it the
    // start, Down reaches March 13 and Space makes it the end.
    EXPECT_EQ(dialog->range(), (DateRange{march(6), march(13)}));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitForAnswer());
}

INSTANTIATE_TEST_SUITE_P(Directions, DateRangeDirectionTest,
                         ::testing::Values(DirectionCase{"LeftToRight", Qt::LeftToRight, Qt::Key_Right},
                                           DirectionCase{"RightToLeft", Qt::RightToLeft, Qt::Key_Left}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pickers_testing
