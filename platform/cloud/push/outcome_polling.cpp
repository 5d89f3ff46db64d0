/*
 * Looks up the outcome repeatedly until it is no longer queued or the deadline passes, sleeping
 * between looks on a condition variable that endWaits wakes.
 */
#include "platform/cloud/push/outcome_polling.h"

#include <algorithm>

namespace platform::cloud {

PushOutcome OutcomePolling::await(const std::function<PushOutcome()>& lookUp,
                                  std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        PushOutcome outcome = lookUp();
        const auto now = std::chrono::steady_clock::now();
        if (outcome.state != PushOutcome::State::Queued || now >= deadline)
            return outcome;
        std::unique_lock lock(m_mutex);
        // The predicate is checked before sleeping, so after endWaits a waiter returns its latest
        // outcome at once.
        if (m_ended.wait_until(lock, std::min(deadline, now + m_lookEvery), [this] { return m_waitsEnded; }))
            return outcome;
    }
}

void OutcomePolling::endWaits() {
    {
        std::lock_guard lock(m_mutex);
        m_waitsEnded = true;
    }
    m_ended.notify_all();
}

}  // namespace platform::cloud
