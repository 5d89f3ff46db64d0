/*
 * Holds the installed clock in one file-static pointer that now() consults, falling back to the
 * system time when none is installed. ManualClock installs itself on construction, restores the
 * clock it replaced on destruction, and announces each move through the shared notifier.
 */
#include "platform/toolkit/clock.h"

namespace platform::toolkit {

namespace {
Clock* g_clock = nullptr;
}

QDateTime Clock::now() {
    return g_clock != nullptr ? g_clock->current() : QDateTime::currentDateTime();
}

void Clock::install(Clock* clock) {
    g_clock = clock;
}

Clock* Clock::installed() {
    return g_clock;
}

ClockNotifier* Clock::notifier() {
    static ClockNotifier notifier;
    return &notifier;
}

void Clock::notifyMoved() {
    emit notifier()->moved();
}

ManualClock::ManualClock(const QDateTime& start) : m_time(start), m_previous(installed()) {
    install(this);
}

ManualClock::~ManualClock() {
    // When another clock was installed after this one, that clock is left in place.
    if (installed() == this) {
        install(m_previous);
    }
}

void ManualClock::set(const QDateTime& time) {
    m_time = time;
    notifyMoved();
}

void ManualClock::advance(qint64 milliseconds) {
    set(m_time.addMSecs(milliseconds));
}

}  // namespace platform::toolkit

#include "moc_clock.cpp"
