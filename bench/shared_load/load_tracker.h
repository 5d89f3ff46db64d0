#pragma once
// Which desktops expect to hear of which save, and when they did. A save's stamp names the desktop that
// made it; one desktop saves one thing at a time, so its stamps reach each listener in the order it made
// them, and a snapshot showing a later stamp of it stands for the earlier ones too (the store sends commits
// that land together as one snapshot of the latest state).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_output.h"

namespace loadbench {

class Tracker {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::int64_t kDesktops = 8192;

    // A live query that may show a save: a desktop's query listener, or (count) a coach's programs count.
    struct Interest {
        int listener = 0;
        bool count = false;  // then `listener` is the coach's desktop
    };
    struct Figures {
        double p50 = 0, p99 = 0, max = 0;  // per save, until its last interested desktop heard of it
        double deliveryP99 = 0;            // per desktop
        std::int64_t saves = 0;
        std::int64_t missed = 0;
        std::vector<double> samples;  // per save, as p50 to max are taken from
    };

    static int playersListener(int desktop) { return desktop * 4; }
    static int helpListener(int desktop) { return desktop * 4 + 1; }
    static int programsListener(int desktop) { return desktop * 4 + 2; }

    std::int64_t newStamp(int desktop) {
        std::lock_guard lock(m_mutex);
        return ++m_sequence * kDesktops + desktop;
    }

    void expect(std::int64_t stamp, const std::vector<Interest>& interests) {
        std::lock_guard lock(m_mutex);
        m_pending[stamp] = {Clock::now(), static_cast<int>(interests.size())};
        const int writer = static_cast<int>(stamp % kDesktops);
        for (const auto& interest : interests) {
            if (interest.count) {
                auto& expected = m_countExpected[interest.listener];
                m_countQueue[interest.listener].push_back({++expected, stamp});
            } else {
                m_queue[{interest.listener, writer}].push_back(stamp);
            }
        }
    }

    // The save did not commit: nobody will hear of it.
    void abandon(std::int64_t stamp) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(stamp);
        for (auto& [key, queue] : m_queue)
            queue.erase(std::remove(queue.begin(), queue.end(), stamp), queue.end());
        for (auto& [coach, queue] : m_countQueue) {
            auto found =
                std::find_if(queue.begin(), queue.end(), [&](const auto& e) { return e.second == stamp; });
            if (found == queue.end())
                continue;
            for (auto later = found + 1; later != queue.end(); ++later)
                --later->first;
            queue.erase(found);
            --m_countExpected[coach];
        }
    }

    void arrived(int listener, std::int64_t stamp) {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        auto found = m_queue.find({listener, static_cast<int>(stamp % kDesktops)});
        if (found == m_queue.end())
            return;
        auto& queue = found->second;
        while (!queue.empty() && queue.front() <= stamp) {
            deliver(queue.front(), now);
            queue.pop_front();
        }
    }

    // A coach's programs count; the first call gives the count before any save.
    void counted(int coach, std::int64_t count) {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        if (!m_countExpected.count(coach)) {
            m_countExpected[coach] = count;
            return;
        }
        auto& queue = m_countQueue[coach];
        while (!queue.empty() && queue.front().first <= count) {
            deliver(queue.front().second, now);
            queue.pop_front();
        }
    }

    // Waits up to `limit` for every expected snapshot, then answers the figures since the last call and
    // forgets what never came (counted as missed).
    Figures settle(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            {
                std::lock_guard lock(m_mutex);
                if (m_pending.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard lock(m_mutex);
        Figures figures;
        figures.saves = static_cast<std::int64_t>(m_saves.size());
        figures.missed = static_cast<std::int64_t>(m_pending.size());
        figures.p50 = bench::percentile(m_saves, 0.5);
        figures.p99 = bench::percentile(m_saves, 0.99);
        figures.max = bench::percentile(m_saves, 1.0);
        figures.deliveryP99 = bench::percentile(m_deliveries, 0.99);
        figures.samples = std::move(m_saves);
        m_saves.clear();
        m_deliveries.clear();
        m_pending.clear();
        for (auto& [key, queue] : m_queue)
            queue.clear();
        for (auto& [coach, queue] : m_countQueue)
            queue.clear();
        return figures;
    }

  private:
    struct Pending {
        Clock::time_point start;
        int remaining = 0;
    };

    void deliver(std::int64_t stamp, Clock::time_point now) {
        auto found = m_pending.find(stamp);
        if (found == m_pending.end())
            return;
        const double ms = std::chrono::duration<double, std::milli>(now - found->second.start).count();
        m_deliveries.push_back(ms);
        if (--found->second.remaining == 0) {
            m_saves.push_back(ms);
            m_pending.erase(found);
        }
    }

    std::mutex m_mutex;
    std::int64_t m_sequence = 0;
    std::map<std::int64_t, Pending> m_pending;
    std::map<std::pair<int, int>, std::deque<std::int64_t>> m_queue;
    std::map<int, std::int64_t> m_countExpected;
    std::map<int, std::deque<std::pair<std::int64_t, std::int64_t>>> m_countQueue;  // (count, stamp)
    std::vector<double> m_saves;
    std::vector<double> m_deliveries;
};

}  // namespace loadbench
