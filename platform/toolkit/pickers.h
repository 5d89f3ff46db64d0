#pragma once
// Modal pickers laid over the window: a date range on a month calendar and a time of day (24-hour).
// Both answer through a coroutine; std::nullopt means the user cancelled. While a PickerScript is installed
// (tests), nothing is shown: the requests are recorded and answered from the script.

#include <qcoro/qcorotask.h>
#include <QDate>
#include <QList>
#include <QTime>
#include <optional>

#include "platform/toolkit/dialogs.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace platform::toolkit {

struct DateRange {
    QDate start;
    QDate end;

    friend bool operator==(const DateRange&, const DateRange&) = default;
};

class MonthGrid;

// A month calendar in which the first click picks the start day and the second the end day; a second click
// before the start begins the range again there, and a click after a finished range starts a new one. Only
// days in [firstDay, lastDay] can be picked or navigated to. "Save" with only a start picked answers that
// one day.
class DateRangeDialog : public OverlayDialog {
    Q_OBJECT
  public:
    DateRangeDialog(QWidget* parent, QDate firstDay, QDate lastDay, DateRange initial, double scale = 1.0);

    // The picked range; nullopt until a start is picked. An open range (start only) ends on its start.
    std::optional<DateRange> range() const;
    // The first day of the month on screen.
    QDate shownMonth() const;

    // The calendar and the centre of a day's cell in its coordinates (null when the day is not on screen),
    // for clicking days in tests.
    QWidget* monthGrid() const;
    QPoint dayCenter(QDate day) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void refresh();

    MonthGrid* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_rangeText = nullptr;
    QLabel* m_monthTitle = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// Hour 0-23 and minute 0-59 in two large fields with steppers; both wrap around.
class TimeDialog : public OverlayDialog {
    Q_OBJECT
  public:
    TimeDialog(QWidget* parent, QTime initial, double scale = 1.0);

    QTime time() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    QLabel* m_title = nullptr;
    QSpinBox* m_hour = nullptr;
    QSpinBox* m_minute = nullptr;
    QLabel* m_hourLabel = nullptr;
    QLabel* m_minuteLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
};

// Scripted answers for tests: installs itself for its lifetime; each picker call takes the next queued
// answer of its kind (std::nullopt = cancel; an empty queue answers cancel) and records what it was asked.
class PickerScript {
  public:
    struct DateRangeRequest {
        QDate firstDay;
        QDate lastDay;
        DateRange initial;
    };

    PickerScript();
    ~PickerScript();
    PickerScript(const PickerScript&) = delete;
    PickerScript& operator=(const PickerScript&) = delete;

    static PickerScript* active();

    void answerDateRange(std::optional<DateRange> answer) { m_dateRanges.append(answer); }
    void answerTime(std::optional<QTime> answer) { m_times.append(answer); }

    const QList<DateRangeRequest>& dateRangeRequests() const { return m_dateRangeRequests; }
    const QList<QTime>& timeRequests() const { return m_timeRequests; }

    std::optional<DateRange> takeDateRange(const DateRangeRequest& request);
    std::optional<QTime> takeTime(QTime initial);

  private:
    QList<std::optional<DateRange>> m_dateRanges;
    QList<std::optional<QTime>> m_times;
    QList<DateRangeRequest> m_dateRangeRequests;
    QList<QTime> m_timeRequests;
    PickerScript* m_previous = nullptr;
};

// Asks for a range of days within [firstDay, lastDay], starting from `initial` (clamped into that span; when
// it lies wholly outside, the month of firstDay is shown with nothing picked).
QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* parent, QDate firstDay, QDate lastDay,
                                                    DateRange initial, double scale = 1.0);

// Asks for a time of day starting at `initial` (midnight when it is invalid).
QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QTime initial, double scale = 1.0);

}  // namespace platform::toolkit
