#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/pickers.h"

namespace platform::toolkit {
// Printed by GoogleTest when a comparison fails.
void PrintTo(const DateRange& range, std::ostream* out) {
    *out << qPrintable(range.start.toString(Qt::ISODate)) << ".."
         << qPrintable(range.end.toString(Qt::ISODate));
}
}  // namespace platform::toolkit

namespace {

using platform::toolkit::DateRange;
using platform::toolkit::DateRangeDialog;
using platform::toolkit::PickerScript;
using platform::toolkit::TimeDialog;

constexpr int kGenerousWaitMs = 5000;

QDate march(int day) {
    return QDate(2024, 3, day);
}
QDate april(int day) {
    return QDate(2024, 4, day);
}

QWidget* shownWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

template <typename T>
T* openDialog(const char* name) {
    const bool shown = QTest::qWaitFor([&] { return shownWindow(name) != nullptr; }, kGenerousWaitMs);
    return shown ? qobject_cast<T*>(shownWindow(name)) : nullptr;
}

template <typename T>
struct Answer {
    bool given = false;
    std::optional<T> value;
};

template <typename T>
QCoro::Task<> keep(QCoro::Task<std::optional<T>> task, Answer<T>* answer) {
    answer->value = co_await std::move(task);
    answer->given = true;
}

void click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks a day as a user would: turns the months with the arrows until the day is on screen, then clicks its
// cell. A day the arrows cannot reach stays unclicked.
void clickDay(DateRangeDialog* dialog, QDate day) {
    const QDate month(day.year(), day.month(), 1);
    while (dialog->shownMonth() != month) {
        auto* arrow = dialog->findChild<QPushButton*>(dialog->shownMonth() < month
                                                          ? QStringLiteral("nextMonthButton")
                                                          : QStringLiteral("previousMonthButton"));
        if (!arrow->isEnabled()) {
            return;
        }
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
    QTest::mouseClick(dialog->monthGrid(), Qt::LeftButton, {}, dialog->dayCenter(day));
}

class PickersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_window.resize(800, 600);
        m_window.show();
    }
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    DateRangeDialog* askDateRange(QDate firstDay, QDate lastDay, DateRange initial) {
        m_running = keep(platform::toolkit::pickDateRange(&m_window, firstDay, lastDay, initial), &m_range);
        return openDialog<DateRangeDialog>("dateRangeDialog");
    }
    TimeDialog* askTime(QTime initial) {
        m_running = keep(platform::toolkit::pickTime(&m_window, initial), &m_time);
        return openDialog<TimeDialog>("timeDialog");
    }
    bool waitForAnswer() {
        return QTest::qWaitFor([this] { return m_range.given || m_time.given; }, kGenerousWaitMs);
    }

    QWidget m_window;
    QCoro::Task<> m_running;
    Answer<DateRange> m_range;
    Answer<QTime> m_time;
};

TEST_F(PickersTest, ScriptedAnswersAreGivenInOrderAndTheRequestsRecorded) {
    PickerScript script;
    script.answerDateRange(DateRange{march(10), march(12)});
    script.answerDateRange(std::nullopt);
    script.answerTime(QTime(18, 45));

    m_running = keep(platform::toolkit::pickDateRange(&m_window, march(1), april(30), {march(2), march(3)}),
                     &m_range);
    EXPECT_FALSE(m_range.given) << "the answer must come from the event loop, as a shown picker's would";
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(m_range.value, (DateRange{march(10), march(12)}));
    EXPECT_EQ(shownWindow("dateRangeDialog"), nullptr) << "a scripted picker is never shown";

    using NoRange = std::optional<DateRange>;
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickDateRange(&m_window, march(5), march(9), {})), NoRange());
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickDateRange(&m_window, march(5), march(9), {})), NoRange())
        << "an empty queue answers cancel";
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickTime(&m_window, QTime(7, 0))), QTime(18, 45));
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickTime(&m_window, QTime(8, 30))), std::nullopt);

    ASSERT_EQ(script.dateRangeRequests().size(), 3);
    EXPECT_EQ(script.dateRangeRequests().at(0).firstDay, march(1));
    EXPECT_EQ(script.dateRangeRequests().at(0).lastDay, april(30));
    EXPECT_EQ(script.dateRangeRequests().at(0).initial, (DateRange{march(2), march(3)}));
    EXPECT_EQ(script.dateRangeRequests().at(1).firstDay, march(5));
    EXPECT_EQ(script.timeRequests(), (QList<QTime>{QTime(7, 0), QTime(8, 30)}));
}

struct ClickCase {
    const char* name;
    QDate firstDay;
    QDate lastDay;
    DateRange initial;
    QList<QDate> clicks;
    DateRange expected;
};
void PrintTo(const ClickCase& c, std::ostream* out) {
    *out << c.name;
}

class DateRangeClickTest : public PickersTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(DateRangeClickTest, ClickedDaysBecomeTheSavedRange) {
    const ClickCase& c = GetParam();
    QPointer<DateRangeDialog> dialog = askDateRange(c.firstDay, c.lastDay, c.initial);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    for (const QDate& day : c.clicks) {
        clickDay(dialog, day);
    }
    click(dialog, "pickerSaveButton");
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(m_range.value, c.expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kGenerousWaitMs));
}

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
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitForAnswer());
}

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
    QGuiApplication::setLayoutDirection(GetParam().direction);
    DateRangeDialog* dialog = askDateRange(march(5), april(20), {});
    ASSERT_NE(dialog, nullptr);
    const int tuesday = dialog->dayCenter(march(5)).x();
    const int wednesday = dialog->dayCenter(march(6)).x();
    EXPECT_EQ(wednesday > tuesday, GetParam().direction == Qt::LeftToRight);

    // The keyboard starts on the first day; "forward" moves one day on, down one week.
    QWidget* grid = dialog->monthGrid();
    grid->setFocus();
    QTest::keyClick(grid, GetParam().forward);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(dialog->range(), (DateRange{march(6), march(13)}));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitForAnswer());
}

INSTANTIATE_TEST_SUITE_P(Directions, DateRangeDirectionTest,
                         ::testing::Values(DirectionCase{"LeftToRight", Qt::LeftToRight, Qt::Key_Right},
                                           DirectionCase{"RightToLeft", Qt::RightToLeft, Qt::Key_Left}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
    const char* name;
    QTime initial;
    QList<const char*> clicks;
    const char* typedHour;
    const char* typedMinute;
    QTime expected;
};
void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.name;
}

class TimePickerTest : public PickersTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimePickerTest, TheChosenHourAndMinuteAreAnswered) {
    const TimeCase& c = GetParam();
    TimeDialog* dialog = askTime(c.initial);
    ASSERT_NE(dialog, nullptr);
    for (const char* button : c.clicks) {
        click(dialog, button);
    }
    auto type = [&](const char* field, const char* text) {
        auto* box = dialog->findChild<QSpinBox*>(QString::fromLatin1(field));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
    };
    if (c.typedHour != nullptr) {
        type("hourField", c.typedHour);
        type("minuteField", c.typedMinute);
        QTest::keyClick(dialog->findChild<QSpinBox*>(QStringLiteral("minuteField")), Qt::Key_Return);
    } else {
        click(dialog, "pickerOkButton");
    }
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(m_time.value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, TimePickerTest,
    ::testing::Values(
        TimeCase{"Untouched", QTime(9, 30), {}, nullptr, nullptr, QTime(9, 30)},
        TimeCase{"Stepped",
                 QTime(9, 30),
                 {"hourUpButton", "hourUpButton", "minuteDownButton"},
                 nullptr,
                 nullptr,
                 QTime(11, 29)},
        TimeCase{"HourWrapsPastMidnight", QTime(23, 0), {"hourUpButton"}, nullptr, nullptr, QTime(0, 0)},
        TimeCase{"MinuteWrapsBelowZero", QTime(10, 0), {"minuteDownButton"}, nullptr, nullptr, QTime(10, 59)},
        TimeCase{"TypedAndConfirmedWithEnter", QTime(8, 15), {}, "17", "45", QTime(17, 45)},
        TimeCase{"AnInvalidStartIsMidnight", QTime(), {}, nullptr, nullptr, QTime(0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Picker { DateRange, Time };
enum class Dismissal { CancelButton, Escape };

struct CancelCase {
    const char* name;
    Picker picker;
    Dismissal dismissal;
};
void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

class PickerCancelTest : public PickersTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PickerCancelTest, CancellingAnswersNothingEvenAfterAChange) {
    const CancelCase& c = GetParam();
    QPointer<QDialog> dialog;
    if (c.picker == Picker::DateRange) {
        auto* dates = askDateRange(march(1), april(30), {march(2), march(3)});
        ASSERT_NE(dates, nullptr);
        clickDay(dates, march(10));
        dialog = dates;
    } else {
        auto* time = askTime(QTime(6, 0));
        ASSERT_NE(time, nullptr);
        click(time, "hourUpButton");
        dialog = time;
    }
    if (c.dismissal == Dismissal::CancelButton) {
        click(dialog, "pickerCancelButton");
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitForAnswer());
    EXPECT_FALSE(m_range.value.has_value());
    EXPECT_FALSE(m_time.value.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kGenerousWaitMs));
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, PickerCancelTest,
    ::testing::Values(CancelCase{"DateRangeCancelButton", Picker::DateRange, Dismissal::CancelButton},
                      CancelCase{"DateRangeEscape", Picker::DateRange, Dismissal::Escape},
                      CancelCase{"TimeCancelButton", Picker::Time, Dismissal::CancelButton},
                      CancelCase{"TimeEscape", Picker::Time, Dismissal::Escape}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickersTest, AnOpenPickerFollowsALanguageSwitch) {
    QTemporaryDir folder;
    platform::plugins::Preferences preferences(folder.path());
    platform::toolkit::Localization localization(QStringLiteral(TORVEL_ASSETS_DIR "/translations"),
                                                 preferences);
    platform::toolkit::Localization::setInstance(&localization);
    const auto uninstall = qScopeGuard([] { platform::toolkit::Localization::setInstance(nullptr); });
    localization.setLocale(QStringLiteral("en"));

    DateRangeDialog* dates = askDateRange(march(1), april(30), {march(2), march(3)});
    ASSERT_NE(dates, nullptr);
    auto* save = dates->findChild<QPushButton*>(QStringLiteral("pickerSaveButton"));
    const QPoint tuesday = dates->dayCenter(march(5));
    EXPECT_EQ(save->text(), QStringLiteral("Save"));

    localization.setLocale(QStringLiteral("ar"));
    EXPECT_EQ(save->text(), localization.tr(QStringLiteral("save")));
    EXPECT_NE(save->text(), QStringLiteral("Save"));
    EXPECT_NE(dates->dayCenter(march(5)), tuesday) << "the month is laid out again right to left";
    QTest::keyClick(dates, Qt::Key_Escape);
    ASSERT_TRUE(waitForAnswer());
}

}  // namespace
