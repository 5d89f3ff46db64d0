// The pickers' scripted answers, the time picker, cancelling either picker and a language switch while one
// is open.

#include "tests/platform/toolkit/pickers_fixture.h"
#include "tests/support/wait_for.h"

namespace pickers_testing {
namespace {

// While a PickerScript exists, pickers answer from its queues instead of showing. Queued answers
// go out in order, a queued nullopt and an empty queue both answer cancel, and each request's
// arguments are recorded.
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
    // The second date request takes the queued nullopt; the third finds the date queue empty.
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickDateRange(&m_window, march(5), march(9), {})), NoRange());
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickDateRange(&m_window, march(5), march(9), {})), NoRange())
        << "an empty queue answers cancel";
    // The time queue is separate: the first time request gets 18:45, and the second finds it
    // empty.
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickTime(&m_window, QTime(7, 0))), QTime(18, 45));
    EXPECT_EQ(QCoro::waitFor(platform::toolkit::pickTime(&m_window, QTime(8, 30))), std::nullopt);

    // That makes three date requests and two time requests. The first request's arguments are
    // checked in full, and the second's first day.
    ASSERT_EQ(script.dateRangeRequests().size(), 3);
    EXPECT_EQ(script.dateRangeRequests().at(0).firstDay, march(1));
    EXPECT_EQ(script.dateRangeRequests().at(0).lastDay, april(30));
    EXPECT_EQ(script.dateRangeRequests().at(0).initial, (DateRange{march(2), march(3)}));
    EXPECT_EQ(script.dateRangeRequests().at(1).firstDay, march(5));
    EXPECT_EQ(script.timeRequests(), (QList<QTime>{QTime(7, 0), QTime(8, 30)}));
}

// clicks are button names pressed in order. A null typedHour means confirming with the OK button;
// otherwise both fields are typed and confirmed with Enter.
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
    // Selecting the whole field first makes the typed digits replace the shown value.
    auto type = [&](const char* field, const char* text) {
        auto* box = dialog->findChild<QSpinBox*>(QString::fromLatin1(field));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
    };
    if (c.typedHour != nullptr) {
        type("hourField", c.typedHour);
        type("minuteField", c.typedMinute);
        // Enter in the minute field confirms the dialog.
        QTest::keyClick(dialog->findChild<QSpinBox*>(QStringLiteral("minuteField")), Qt::Key_Return);
    } else {
        click(dialog, "pickerOkButton");
    }
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(m_time.value, c.expected);
}

// Stepped: 9:30 plus two hours minus a minute is 11:29. 23:00 plus an hour wraps to 0:00. 10:00
// minus a minute wraps to 10:59 without borrowing from the hour. An invalid start opens at
// midnight.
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

// Each picker is changed first, by clicking a day or raising the hour, so cancelling has to
// discard a real edit. Both Answers must stay empty, and the dialog must be deleted.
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
    // The QPointer nulls once the dialog is deleted, which may come after the answer, so the test
    // polls.
    EXPECT_TRUE(testsupport::waitFor([&] { return dialog.isNull(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, PickerCancelTest,
    ::testing::Values(CancelCase{"DateRangeCancelButton", Picker::DateRange, Dismissal::CancelButton},
                      CancelCase{"DateRangeEscape", Picker::DateRange, Dismissal::Escape},
                      CancelCase{"TimeCancelButton", Picker::Time, Dismissal::CancelButton},
                      CancelCase{"TimeEscape", Picker::Time, Dismissal::Escape}),
    [](const auto& info) { return std::string(info.param.name); });

// Installs a Localization backed by preferences in a temporary folder; the scope guard uninstalls
// it on every exit, so later tests do not see it.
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
    // A day's position under the English layout, kept to show that the switch moves it.
    const QPoint tuesday = dates->dayCenter(march(5));
    EXPECT_EQ(save->text(), QStringLiteral("Save"));

    localization.setLocale(QStringLiteral("ar"));
    // The button text must follow the translation of "save" and differ from the English text.
    EXPECT_EQ(save->text(), localization.tr(QStringLiteral("save")));
    EXPECT_NE(save->text(), QStringLiteral("Save"));
    EXPECT_NE(dates->dayCenter(march(5)), tuesday) << "the month is laid out again right to left";
    // Escape cancels, so the test ends with the picker answered and closed.
    QTest::keyClick(dates, Qt::Key_Escape);
    ASSERT_TRUE(waitForAnswer());
}

}  // namespace
}  // namespace pickers_testing
