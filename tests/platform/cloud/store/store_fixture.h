#pragma once
// A real store in a temporary folder, plus helpers to seed it and to read ids out of results.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/cloud/store/document_store.h"

namespace platform::cloud::testing {

inline std::vector<std::string> idsOf(const std::vector<DocumentSnapshot>& documents) {
    std::vector<std::string> ids;
    for (const auto& document : documents)
        ids.push_back(document.id);
    return ids;
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        reopen();
    }

    void reopen(DocumentStoreOptions options = {}) {
        m_store.reset();
        if (!options.clock) {
            // A clock that moves one second per commit, so commit times are predictable and distinct.
            options.clock = [this] { return Timestamp{1'700'000'000 + m_ticks++, 0}; };
        }
        if (options.pollInterval == DocumentStoreOptions{}.pollInterval)
            options.pollInterval = std::chrono::milliseconds(20);
        auto opened = DocumentStore::open(databasePath(), std::move(options));
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        m_store = std::move(opened).value();
    }

    std::string databasePath() const { return m_dir.filePath("store.db").toStdString(); }

    void seed(const std::string& collection,
              const std::vector<std::pair<std::string, EncodableMap>>& documents) {
        std::vector<Write> writes;
        for (const auto& [id, data] : documents)
            writes.push_back(Write::set(collection + "/" + id, data));
        auto result = m_store->commit(writes);
        ASSERT_TRUE(result.ok()) << result.error().message;
    }

    QTemporaryDir m_dir;
    std::int64_t m_ticks = 0;
    std::unique_ptr<DocumentStore> m_store;
};

// Collects what a listener delivers on the store's thread, for the test thread to wait on.
template <typename Snapshot>
class Inbox {
  public:
    void push(const Snapshot& snapshot) {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(snapshot);
        }
        m_ready.notify_all();
    }

    // The next snapshot, or nullopt if none arrives within a generous deadline (a hang, not a speed test).
    std::optional<Snapshot> next(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        if (!m_ready.wait_for(lock, deadline, [&] { return !m_items.empty(); }))
            return std::nullopt;
        Snapshot snapshot = m_items.front();
        m_items.pop_front();
        return snapshot;
    }

    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Snapshot> m_items;
};

}  // namespace platform::cloud::testing
