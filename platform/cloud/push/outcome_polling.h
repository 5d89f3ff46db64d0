#pragma once
// Waiting for a push request's outcome when its sender announces nothing once it is done (the relay beside
// the network's server): the request is looked at again every `lookEvery` until it has left the queue, the
// wait has passed, or the waits were ended. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/cloud/push/push_queue.h"

namespace platform::cloud {

class OutcomePolling {
  public:
    explicit OutcomePolling(std::chrono::milliseconds lookEvery) : m_lookEvery(lookEvery) {}

    // What `lookUp` says once the request is no longer queued, or its last answer when `wait` passed first
    // or the waits were ended. What `lookUp` throws goes through.
    PushOutcome await(const std::function<PushOutcome()>& lookUp, std::chrono::milliseconds wait);
    // Ends every wait at once, now and later.
    void endWaits();

  private:
    const std::chrono::milliseconds m_lookEvery;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_waitsEnded = false;
};

}  // namespace platform::cloud
