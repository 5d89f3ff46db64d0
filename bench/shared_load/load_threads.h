#pragma once
// The load program's small threading helpers.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace loadbench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `work(i)` for i in [0, count) on `threads` threads; the first failure is thrown again here.
inline void parallelFor(int count, int threads, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::mutex mutex;
    std::string failure;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                try {
                    work(i);
                } catch (const std::exception& error) {
                    std::lock_guard lock(mutex);
                    if (failure.empty())
                        failure = error.what();
                    next = count;
                }
            }
        });
    }
    for (auto& thread : pool)
        thread.join();
    if (!failure.empty())
        throw std::runtime_error(failure);
}

}  // namespace loadbench
