#pragma once
// Waiting in a test for what another thread or process brings about.

#include <chrono>
#include <thread>

namespace testsupport {

// Waits until `done` holds, checking it every 10 ms; false after `limit`.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
