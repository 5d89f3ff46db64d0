#pragma once
// The one place the program reads the time. Code asks `Clock::now()`; a test installs a ManualClock and
// moves it, and whatever waits on the time (message bars, time rules) re-checks when it moves.

#include <QDateTime>
#include <QObject>

namespace platform::toolkit {

class ClockNotifier : public QObject {
    Q_OBJECT
  signals:
    void moved();
};

class Clock {
  public:
    virtual ~Clock() = default;

    // The current local time, from the installed clock or the system.
    static QDateTime now();
    // Installs a clock (not owned); nullptr returns to the system clock.
    static void install(Clock* clock);
    static Clock* installed();
    // Emits `moved()` whenever an installed test clock is moved, so time-driven code re-checks.
    static ClockNotifier* notifier();

  protected:
    virtual QDateTime current() const = 0;
    static void notifyMoved();
};

// A clock that only moves when told; it installs itself for its lifetime.
class ManualClock : public Clock {
  public:
    explicit ManualClock(const QDateTime& start);
    ~ManualClock() override;

    void set(const QDateTime& time);
    void advance(qint64 milliseconds);

  protected:
    QDateTime current() const override { return m_time; }

  private:
    QDateTime m_time;
    Clock* m_previous = nullptr;
};

}  // namespace platform::toolkit
