// A desktop's long offline queue going out to the gym network's server (`korvane-cloud serve`, set up as the
// operator sets it up, in front of a project database of its own on a throwaway PostgreSQL server: scripts/
// bench starts it and stops it afterwards). The desktop is the program's store over its offline cache in
// front of the server's client, signed in as the super administrator; it saves 10,000 batches (a document
// and a counter's increment each) while the server is out of its reach, and then reaches it again.
//
//   offline_queue_bench <superuser conninfo file> [--batches N]
//
// Prints "figure NAME VALUE UNIT":
//   offline_queue_send_rate             batches a second the queue shrinks by while the desktop works on (its
//                                       saves meanwhile queue behind the rest: more reach the server)
//   offline_commit_p99_ms, offline_commit_max_ms, offline_read_p99_ms, offline_read_max_ms
//                                       a commit and a read (a document through the server) every 20 ms
//                                       while the queue goes out (goal: each under 100)
//   offline_close_ms                    closing the store with half the queue still to go (goal: under 2000)
//   offline_restart_drain_s             the next start sending the rest
// and "ratio offline_commit_while_sending X": the median commit while the queue goes out against one while
// nothing waits. It fails when a batch is lost or lands twice.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_output.h"
#include "bench/bench_run.h"
#include "bench/shared_load/server_seed.h"
#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using bench::Clock;
using torvel::serverprocess::TorvelServerProcess;

namespace {

using bench::fail;
using bench::millisecondsSince;
using bench::say;

const std::string kAdmin = "admin@queue.bench";
const std::string kPassword = "bench-pass-1";

// The desktop: its store over its offline cache, the server reachable only while `reachable` holds (as if
// its network cable were out otherwise).
struct Desktop {
    std::shared_ptr<ServerChannel> channel;
    std::string token;
    std::shared_ptr<std::atomic<bool>> reachable = std::make_shared<std::atomic<bool>>(true);

    Desktop(const TorvelServerProcess& server, const QString& folder)
        : channel(std::make_shared<ServerChannel>(server.address())) {
        RemoteAccounts accounts(channel, folder);
        accounts.signIn(QString::fromStdString(kAdmin), QString::fromStdString(kPassword));
        token = accounts.sessionToken().value_or(std::string());
        if (token.empty())
            fail("the desktop could not sign in");
    }

    std::unique_ptr<DocumentStore> open(const std::string& cache) const {
        auto server = RemoteDocumentBackend::factory(channel->channel(), [token = token] { return token; });
        CachedBackend::RemoteFactory reach =
            [server, reachable = reachable]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
            if (!*reachable)
                return storeError("unavailable", "the network cable is out");
            return server();
        };
        auto store = DocumentStore::open(CachedBackend::factory(cache, reach));
        if (!store)
            fail("opening the store: " + store.error().message);
        return std::move(store).value();
    }
};

std::int64_t waitingIn(const std::string& cache) {
    auto queue = CachedBackend::open(cache, [] {
        return StoreResult<std::unique_ptr<ServerDocumentBackend>>(storeError("unavailable", "not asked"));
    });
    return queue ? (*queue)->pendingBatches() : -1;
}

std::vector<Write> batch(int i) {
    return {
        Write::set("entries/e" + std::to_string(i), EncodableMap{{EncodableValue("k"), EncodableValue(i)}}),
        Write::update("counters/c", EncodableMap{{EncodableValue("n"), field_value::increment(1)}})};
}

// A commit and a read every 20 ms until `stop`, each timed.
struct Sampler {
    std::vector<double> commits;
    std::vector<double> reads;
    std::atomic<bool> stop{false};
    std::thread thread;

    void start(DocumentStore& store) {
        thread = std::thread([this, &store] {
            for (int i = 0; !stop; ++i) {
                auto start = Clock::now();
                if (auto done = store.set("notes/n" + std::to_string(i % 50), {{"i", i}}); !done)
                    fail("a commit while sending: " + done.error().message);
                commits.push_back(millisecondsSince(start));
                start = Clock::now();
                if (auto read = store.getDocument("notes/n0"); !read)
                    fail("a read while sending: " + read.error().message);
                reads.push_back(millisecondsSince(start));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void finish() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

}  // namespace

int main(int argc, char** argv) {
    bench::programName = "offline_queue_bench";
    const std::string conninfo = bench::conninfoArgument(
        argc, argv, "usage: offline_queue_bench <superuser conninfo file> [--batches N]");
    int batches = 10000;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--batches")
            batches = std::max(100, std::atoi(argv[i + 1]));
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/offline-queue-bench-XXXXXX"));
    bench::requireFolder(folder, "the desktop");

    const std::string database = "queue" + std::to_string(::getpid());
    const PgParameters maintenance = parsePgConninfo(conninfo);
    try {
        auto server = std::make_unique<TorvelServerProcess>(maintenance, database, kAdmin, kPassword);
        const PgParameters owner = withPgParameter(maintenance, "dbname", database);
        auto valueOf = [&](const std::string& sql) {
            auto connection = PgConnection::connect(owner);
            return std::string(connection->exec(sql).text(0, 0));
        };
        Desktop desktop(*server, folder.filePath(QStringLiteral("desktop")));
        const std::string cache = folder.filePath(QStringLiteral("cache.db")).toStdString();

        // The reference: commits while nothing waits.
        std::vector<double> idleCommits;
        {
            auto store = desktop.open(cache);
            if (auto done = store->set("counters/c", {{"n", 0}}); !done)
                fail("the counter: " + done.error().message);
            Sampler idle;
            idle.start(*store);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            idle.finish();
            idleCommits = idle.commits;
            store->close();
        }

        // Saved while the server is out of reach.
        *desktop.reachable = false;
        auto store = desktop.open(cache);
        for (int i = 0; i < batches; ++i) {
            if (auto done = store->commit(batch(i)); !done)
                fail("an offline commit: " + done.error().message);
        }
        say(std::to_string(waitingIn(cache)) + " batches wait");

        // Back in reach: the queue goes out while the desktop works on; at half, the program closes.
        *desktop.reachable = true;
        const auto sendingFrom = Clock::now();
        Sampler sampler;
        sampler.start(*store);
        std::int64_t left = batches;
        while ((left = waitingIn(cache)) > batches / 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sampler.finish();
        const double sendingSeconds = millisecondsSince(sendingFrom) / 1000.0;
        const auto closingFrom = Clock::now();
        store->close();
        const double closing = millisecondsSince(closingFrom);
        const std::int64_t afterClose = waitingIn(cache);
        store.reset();

        // The next start sends the rest.
        const auto restartFrom = Clock::now();
        store = desktop.open(cache);
        while (waitingIn(cache) > 0) {
            if (millisecondsSince(restartFrom) > 30 * 60 * 1000.0)
                fail("the rest never went out");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const double drainSeconds = millisecondsSince(restartFrom) / 1000.0;
        store->close();

        const std::string entries = valueOf("SELECT count(*) FROM docs WHERE parent = 'entries'");
        const std::string counted = valueOf("SELECT data->>'n' FROM docs WHERE path = 'counters/c'");
        if (entries != std::to_string(batches) || counted != std::to_string(batches))
            throw std::runtime_error("batches lost or sent twice: " + entries + " entries, counter " +
                                     counted + " of " + std::to_string(batches));
        say(std::to_string(afterClose) + " batches waited after closing");

        bench::figure("offline_queue_send_rate", static_cast<double>(batches - left) / sendingSeconds,
                      "batches/s");
        bench::figure("offline_commit_p99_ms", bench::percentile(sampler.commits, 0.99), "ms");
        bench::figure("offline_commit_max_ms", bench::percentile(sampler.commits, 1.0), "ms");
        bench::figure("offline_read_p99_ms", bench::percentile(sampler.reads, 0.99), "ms");
        bench::figure("offline_read_max_ms", bench::percentile(sampler.reads, 1.0), "ms");
        bench::figure("offline_close_ms", closing, "ms");
        bench::figure("offline_restart_drain_s", drainSeconds, "s");
        bench::ratio("offline_commit_while_sending",
                     bench::median(sampler.commits) / bench::median(idleCommits));
        server.reset();
        loadbench::dropProject(maintenance, database);
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(error.what());
    }
    return 0;
}
