// Desktops coming back at once after their connection to the network's server was cut, each with a long
// queue of saves, through the program's offline cache in front of a real server process on the throwaway
// PostgreSQL server, beside a desktop saving online meanwhile: their calls lock the documents they share in
// no order another call can cross, so that none waits for another in a circle.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/server_desk.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;
using testsupport::eventually;
using testsupport::pendingIn;

const std::string kAdmin = "super@drains.example";
const std::string kPassword = "drains-pass-1";

constexpr int kDesktops = 3;
constexpr int kBatches = 150;
constexpr int kShared = 7;  // documents every desktop writes, each desktop from another one on

// A refusal for good every 25 batches: the plan it updates is deleted elsewhere meanwhile.
bool refusedAt(int i) {
    return i % 25 == 24;
}

// Batch i of desktop d: an entry of its own, its counter, one of the shared documents (the next one each
// batch, from a point of its own), a refusal now and then, and its draft deleted in one batch and written
// again in the next.
std::vector<Write> queuedBatch(int d, int i) {
    const std::string desk = std::to_string(d);
    std::vector<Write> batch = {
        Write::set("entries/d" + desk + "-" + std::to_string(i), {{"desk", d}, {"k", i}}),
        Write::update("counters/d" + desk, {{"n", field_value::increment(1)}}),
        Write::set("shared/s" + std::to_string((i + 3 * d) % kShared), {{"by", d}, {"k", i}}, true)};
    if (refusedAt(i))
        batch.push_back(Write::update("plans/gone", {{"week", i}}));
    if (i % 40 == 10)
        batch.push_back(Write::remove("drafts/d" + desk));
    if (i % 40 == 11)
        batch.push_back(Write::set("drafts/d" + desk, {{"k", i}}));
    return batch;
}

TEST(DesktopsDrainingAtOnce, LandEverySaveOnceWithoutDeadlocksBesideADesktopSavingOnline) {
    testsupport::ScratchProject project;
    testsupport::TorvelServerOptions serverOptions;
    serverOptions.poolSize = 8;  // room for every desktop's call at once
    testsupport::TorvelServerProcess server(project, kAdmin, kPassword, serverOptions);
    testsupport::TcpProxy proxy(server.port());
    ServerAddress viaProxy = server.address();
    viaProxy.port = proxy.port();
    auto value = [&](const std::string& sql) {
        return std::string(PgConnection::connect(project.superuser())->exec(sql).text(0, 0));
    };
    QTemporaryDir folder;
    DocumentStoreOptions options;
    options.pollInterval = 50ms;

    // The fourth desktop, straight to the server: the documents everyone shares, then its saves.
    const testsupport::ServerDesk online(server.address(), folder.filePath("online"), kAdmin, kPassword);
    ASSERT_FALSE(online.token.empty());
    auto saver = DocumentStore::open(online.straight(), options);
    ASSERT_TRUE(saver.ok()) << saver.error().message;
    ASSERT_TRUE((*saver)->set("plans/gone", {{"week", 0}}).ok());
    for (int s = 0; s < kShared; ++s)
        ASSERT_TRUE((*saver)->set("shared/s" + std::to_string(s), {{"k", -1}}).ok());
    for (int d = 0; d < kDesktops; ++d) {
        ASSERT_TRUE((*saver)->set("counters/d" + std::to_string(d), {{"n", 0}}).ok());
        ASSERT_TRUE((*saver)->set("drafts/d" + std::to_string(d), {{"k", -1}}).ok());
    }

    // Three desktops save while cut off.
    std::vector<std::unique_ptr<testsupport::ServerDesk>> desks;
    std::vector<std::string> caches;
    std::vector<std::unique_ptr<DocumentStore>> stores;
    for (int d = 0; d < kDesktops; ++d) {
        const QString name = QStringLiteral("desk%1").arg(d);
        desks.push_back(
            std::make_unique<testsupport::ServerDesk>(viaProxy, folder.filePath(name), kAdmin, kPassword));
        ASSERT_FALSE(desks.back()->token.empty());
        caches.push_back(folder.filePath(name + QStringLiteral(".db")).toStdString());
    }
    for (int d = 0; d < kDesktops; ++d) {
        auto store = DocumentStore::open(desks[d]->cached(caches[d]), options);
        ASSERT_TRUE(store.ok()) << store.error().message;
        // What its saves update, read while it could (an update of a document it never read is refused).
        for (const std::string& path : {std::string("plans/gone"), "counters/d" + std::to_string(d)}) {
            auto read = (*store)->getDocument(path);
            ASSERT_TRUE(read.ok() && read->exists) << path;
        }
        stores.push_back(std::move(store).value());
    }
    proxy.cut();
    for (int d = 0; d < kDesktops; ++d) {
        for (int i = 0; i < kBatches; ++i) {
            auto saved = stores[d]->commit(queuedBatch(d, i));
            ASSERT_TRUE(saved.ok()) << saved.error().message;
        }
    }
    ASSERT_TRUE((*saver)->remove("plans/gone").ok());
    const std::string deadlocksBefore =
        value("SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()");

    // They come back at once, while the fourth saves on the documents they share.
    std::mutex pace;
    std::condition_variable paced;
    bool drained = false;
    std::vector<std::string> failedSaves;
    int saves = 0;
    std::thread saving([&] {
        // At a user's pace, well within what the server lets one account start in a while.
        for (std::unique_lock lock(pace); !drained || saves < 20; ++saves) {
            lock.unlock();
            auto done = (*saver)->commit(
                {Write::set("online/o" + std::to_string(saves), {{"k", saves}}),
                 Write::set("shared/s" + std::to_string(saves % kShared), {{"online", saves}}, true)});
            if (!done)
                failedSaves.push_back(done.error().code + ": " + done.error().message);
            lock.lock();
            paced.wait_for(lock, 20ms, [&] { return drained; });
        }
    });
    proxy.restore();
    const bool wentOut = eventually(
        [&] {
            for (const auto& cache : caches) {
                if (pendingIn(cache) != 0)
                    return false;
            }
            return true;
        },
        3 * testsupport::kPatience);
    {
        std::lock_guard lock(pace);
        drained = true;
    }
    paced.notify_all();
    saving.join();
    ASSERT_TRUE(wentOut) << "the queues never went out";

    EXPECT_TRUE(failedSaves.empty()) << failedSaves.size()
                                     << " online saves failed, the first: " << failedSaves.front();
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE parent = 'online'"), std::to_string(saves));
    int refused = 0;
    for (int i = 0; i < kBatches; ++i)
        refused += refusedAt(i) ? 1 : 0;
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE parent = 'entries'"),
              std::to_string(kDesktops * (kBatches - refused)));
    for (int d = 0; d < kDesktops; ++d) {
        const std::string desk = std::to_string(d);
        EXPECT_EQ(value("SELECT data->>'n' FROM docs WHERE path = 'counters/d" + desk + "'"),
                  std::to_string(kBatches - refused))
            << "a batch of desktop " << d << " landed other than once";
        // Its entries in the order it saved them, each at a time later than the one before.
        EXPECT_EQ(
            value("SELECT count(*) FROM (SELECT update_time <= lag(update_time) OVER (ORDER BY "
                  "(data->>'k')::int) AS early FROM docs WHERE parent = 'entries' AND (data->>'desk')::int "
                  "= " +
                  desk + ") t WHERE early"),
            "0");
        EXPECT_EQ(value("SELECT data->>'k' FROM docs WHERE path = 'drafts/d" + desk + "'"),
                  std::to_string((kBatches - 1) / 40 * 40 + 11));
        auto kept = stores[d]->refusedSaves();
        ASSERT_TRUE(kept.ok()) << kept.error().message;
        EXPECT_EQ(kept->size(), static_cast<std::size_t>(refused));
        for (const RefusedSave& save : *kept)
            EXPECT_EQ(save.code, "not-found") << save.message;
        stores[d]->close();
    }
    // The database broke no call off in a deadlock (it counts them as it finds them).
    EXPECT_EQ(value("SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()"),
              deadlocksBefore);
    (*saver)->close();
}

}  // namespace
}  // namespace platform::cloud
