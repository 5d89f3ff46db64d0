/*
 * Runs the batch drill. It seeds a counter document, subscribes each listener to the entries
 * collection through a ListenerReplay, and starts three writer threads. Two threads commit
 * four-document batches straight to their backends; one commits two documents plus a counter
 * increment through the cached store. Between rounds it calls the fault. After stopping the
 * writers, it waits for the cache queue to drain and checks the database rows and every replay
 * against the acknowledged batches. Writer progress lives in atomics and a mutex-guarded set,
 * which the main thread reads while the writers run.
 */
#include "tests/support/batch_drill.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/eventually.h"
#include "tests/support/listener_replay.h"

namespace testsupport {

using namespace std::chrono_literals;
using namespace platform::cloud;

std::unique_ptr<DocumentStore> openDrillStore(DocumentStore::BackendFactory factory) {
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto store = DocumentStore::open(std::move(factory), options);
    // A failed open is recorded as a test failure and yields nullptr rather than throwing.
    EXPECT_TRUE(store.ok()) << store.error().message;
    return store ? std::move(store).value() : nullptr;
}

void runBatchDrill(BatchDrill drill) {
    ASSERT_TRUE(drill.cachedWriter);
    ASSERT_EQ(drill.directWriters.size(), 2u);
    DocumentStore& cachedWriter = *drill.cachedWriter;
    // The counter starts at 0, so at the end its value must equal the number of acknowledged
    // cached batches.
    ASSERT_TRUE(cachedWriter.set("counters/c", {{"n", 0}}).ok());
    std::map<std::string, ListenerReplay> replays;
    std::vector<ListenerRegistration> registrations;
    for (auto& [name, listener] : drill.listeners) {
        ASSERT_TRUE(listener);
        // replays is a std::map, so a reference to an element stays valid as more are inserted;
        // each callback keeps &replay.
        ListenerReplay& replay = replays[name];
        auto registration = listener->listenQuery(Query::collection("entries"),
                                                  [&replay](const QuerySnapshot& s) { replay.apply(s); });
        ASSERT_TRUE(registration.ok());
        registrations.push_back(std::move(registration).value());
    }

    std::atomic<bool> stop{false};
    std::mutex ackMutex;
    std::set<std::string> acknowledged;  // "w<writer>b<batch>"
    std::atomic<int> cachedAcknowledged{0};
    // Batches each writer had acknowledged so far: the two direct writers, then the cached one.
    std::array<std::atomic<int>, 3> acknowledgedBy{};
    std::array<std::string, 2> lastRefusal;  // the direct writers' last refused commit, under ackMutex
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        // w is copied into each thread, so the two writers tag their batches differently, and each
        // uses only its own backend.
        writers.emplace_back([&, w, backend = drill.directWriters[w].get()] {
            for (int batch = 0; !stop; ++batch) {
                // For example, writer 1's batch 7 is w1b7, with documents entries/w1b7k0 to
                // entries/w1b7k3.
                const std::string name = "w" + std::to_string(w) + "b" + std::to_string(batch);
                std::vector<Write> writes;
                for (int k = 0; k < 4; ++k)
                    writes.push_back(Write::set("entries/" + name + "k" + std::to_string(k), {{"k", k}}));
                auto done = backend->commit(writes, {});
                {
                    std::lock_guard lock(ackMutex);
                    if (done.ok()) {
                        acknowledged.insert(name);
                        ++acknowledgedBy[w];
                    } else {
                        lastRefusal[w] = done.error().code + " " + done.error().message;
                    }
                }
                // After a refusal the writer waits 50 ms instead of 5 ms, so it retries less often
                // while the fault lasts.
                std::this_thread::sleep_for(done.ok() ? 5ms : 50ms);
            }
        });
    }
    writers.emplace_back([&] {
        for (int batch = 0; !stop; ++batch) {
            // Cached batches are named cb<n>, so their ids begin with 'c' and the direct writers'
            // ids begin with 'w'.
            const std::string name = "cb" + std::to_string(batch);
            if (cachedWriter
                    .commit({Write::set("entries/" + name + "k0", {{"k", 0}}),
                             Write::set("entries/" + name + "k1", {{"k", 1}}),
                             Write::update("counters/c", {{"n", field_value::increment(1)}})})
                    .ok()) {
                ++cachedAcknowledged;
                ++acknowledgedBy[2];
            }
            std::this_thread::sleep_for(10ms);
        }
    });

    // Waits up to 3 × kPatience until each of the three writers has had at least three more
    // batches acknowledged than when called. For a direct writer that stalled, it reports the
    // writer's last refused commit. It returns whether all three went on.
    const auto everyWriterWentOn = [&](int rounds) {
        std::array<int, 3> before{};
        for (std::size_t w = 0; w < before.size(); ++w)
            before[w] = acknowledgedBy[w].load();
        const bool wentOn = eventually(
            [&] {
                for (std::size_t w = 0; w < before.size(); ++w)
                    if (acknowledgedBy[w].load() < before[w] + 3)
                        return false;
                return true;
            },
            3 * kPatience);
        // Locked so that lastRefusal is not read while a writer is assigning it.
        std::lock_guard lock(ackMutex);
        for (std::size_t w = 0; w < before.size(); ++w)
            EXPECT_GE(acknowledgedBy[w].load(), before[w] + 3)
                << "writer " << w << " stalled after " << rounds << " rounds"
                << (w < lastRefusal.size() ? "; its last commit was refused: " + lastRefusal[w]
                                           : std::string());
        return wentOn;
    };
    // The check runs before each fault and once more after the last one, and the drill stops
    // faulting as soon as a writer stalls. With rounds = 3 there are 4 checks and 3 faults.
    for (int rounds = 0; everyWriterWentOn(rounds) && rounds < drill.rounds; ++rounds)
        drill.fault();
    // Writers see stop only between batches, so join waits for each commit already under way to
    // return.
    stop = true;
    for (auto& writer : writers)
        writer.join();

    ASSERT_TRUE(eventually([&] { return drill.pendingIn(drill.cachedWriterCache) == 0; }, 3 * kPatience))
        << "the cached desktop's queue stays";
    const auto stored = drill.column("SELECT id FROM docs WHERE parent = 'entries'");
    std::map<std::string, int> documentsOf;
    for (const auto& id : stored)
        ++documentsOf[id.substr(0, id.find('k'))];
    for (const auto& [batch, count] : documentsOf)
        EXPECT_EQ(count, batch[0] == 'c' ? 2 : 4) << "batch " << batch << " is there in part";
    for (const auto& batch : acknowledged)
        EXPECT_TRUE(documentsOf.count(batch)) << "acknowledged batch " << batch << " is lost";
    int cachedBatches = 0;
    for (const auto& [batch, count] : documentsOf)
        cachedBatches += batch[0] == 'c';
    // Counting stored cached batches against acknowledged ones catches a cached batch that landed
    // without being acknowledged.
    EXPECT_EQ(cachedBatches, cachedAcknowledged.load());
    // data->>'n' yields the counter as text, so it is compared against the acknowledged count
    // written as a string.
    EXPECT_EQ(drill.column("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"),
              std::vector<std::string>{std::to_string(cachedAcknowledged.load())})
        << "the cached desktop's batches landed other than once each";
    EXPECT_GT(acknowledged.size(), 20u) << "the writers hardly ran";

    // Stored ids lack the collection prefix that listener paths carry, so the prefix is added
    // here.
    std::set<std::string> expected;
    for (const auto& id : stored)
        expected.insert("entries/" + id);
    for (auto& [name, replay] : replays) {
        EXPECT_TRUE(eventually([&] { return replay.paths() == expected; }, 3 * kPatience))
            << name << " listener did not catch up: it holds " << replay.paths().size() << " of "
            << expected.size();
        EXPECT_EQ(replay.faults(), std::vector<std::string>{}) << name << " listener";
    }
    // The registrations are dropped first, before the listener stores they came from are closed.
    registrations.clear();
    for (auto& [name, listener] : drill.listeners)
        listener->close();
    cachedWriter.close();
}

}  // namespace testsupport
