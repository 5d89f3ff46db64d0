#pragma once
// Waiting in a test for what another thread or process brings about.

#include <chrono>
#include <thread>

namespace testsupport {

// How long a test waits for what it expects before it fails: long enough for a machine several times slower
// than a quiet one, or one busy with other work. A passing test never waits it out.
inline constexpr std::chrono::seconds kPatience{60};

// Waits until `done` holds, checking it every 10 ms; false after `limit`.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = kPatience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
