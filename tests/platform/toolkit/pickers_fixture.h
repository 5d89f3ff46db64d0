/*
 * Tests open a picker through askDateRange or askTime. Each starts the picker coroutine, keeps its
 * task in m_running and routes its result into an Answer, then waits up to the shared patience
 * time for the dialog window to appear under its object name. Helpers then click named buttons or
 * days as a user would, and waitForAnswer polls until either Answer has been given.
 */
#pragma once
// The date range and time pickers opened over a shown window, with helpers that click as a user would and a
// fixture that keeps the picker's answer.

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
#include "tests/support/wait_for.h"

namespace platform::toolkit {
// Printed by GoogleTest when a comparison fails.
inline void PrintTo(const DateRange& range, std::ostream* out) {
    *out << qPrintable(range.start.toString(Qt::ISODate)) << ".."
         << qPrintable(range.end.toString(Qt::ISODate));
}
}  // namespace platform::toolkit

namespace pickers_testing {

using platform::toolkit::DateRange;
using platform::toolkit::DateRangeDialog;
using platform::toolkit::PickerScript;
using platform::toolkit::TimeDialog;

// The shared upper bound for waiting on dialogs and answers.
inline constexpr int kGenerousWaitMs = testsupport::patienceMs();

inline QDate march(int day) {
    return QDate(2024, 3, day);
}
inline QDate april(int day) {
    return QDate(2024, 4, day);
}

// Returns a visible top-level widget with the given object name, or null. A hidden window with
// that name is skipped.
inline QWidget* shownWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Returns null if no such window shows in time or if the window is not a T.
template <typename T>
T* openDialog(const char* name) {
    const bool shown = QTest::qWaitFor([&] { return shownWindow(name) != nullptr; }, kGenerousWaitMs);
    return shown ? qobject_cast<T*>(shownWindow(name)) : nullptr;
}

// given separates an answer of nothing, where value is empty as on cancel, from no answer yet.
template <typename T>
struct Answer {
    bool given = false;
    std::optional<T> value;
};

// Awaits the picker and stores its result. The Answer must outlive the task.
template <typename T>
QCoro::Task<> keep(QCoro::Task<std::optional<T>> task, Answer<T>* answer) {
    answer->value = co_await std::move(task);
    answer->given = true;
}

// A missing button fails the test and returns from this helper only.
inline void click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks a day as a user would: turns the months with the arrows until the day is on screen, then clicks its
// cell. A day the arrows cannot reach stays unclicked.
inline void clickDay(DateRangeDialog* dialog, QDate day) {
    // Whole months are compared through their first day; for example, 10 March 2024 needs
    // shownMonth to equal 1 March 2024.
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
    // Clicks the month grid at the point dayCenter gives for the day.
    QTest::mouseClick(dialog->monthGrid(), Qt::LeftButton, {}, dialog->dayCenter(day));
}

class PickersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_window.resize(800, 600);
        m_window.show();
    }
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    // m_running holds the coroutine while the dialog is open, and m_range receives its answer.
    DateRangeDialog* askDateRange(QDate firstDay, QDate lastDay, DateRange initial) {
        m_running = keep(platform::toolkit::pickDateRange(&m_window, firstDay, lastDay, initial), &m_range);
        return openDialog<DateRangeDialog>("dateRangeDialog");
    }
    TimeDialog* askTime(QTime initial) {
        m_running = keep(platform::toolkit::pickTime(&m_window, initial), &m_time);
        return openDialog<TimeDialog>("timeDialog");
    }
    // Either answer counts, since a test waits on only one picker at a time.
    bool waitForAnswer() {
        return QTest::qWaitFor([this] { return m_range.given || m_time.given; }, kGenerousWaitMs);
    }

    QWidget m_window;
    QCoro::Task<> m_running;
    Answer<DateRange> m_range;
    Answer<QTime> m_time;
};

}  // namespace pickers_testing
