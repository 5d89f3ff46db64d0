// Desktops of a gym coming back at once after an outage, each with a long offline queue, going out to the
// gym network's server (`korvane-cloud serve`, set up as the operator sets it up, in front of a project
// database of its own on a throwaway PostgreSQL server: scripts/bench starts it and stops it afterwards),
// while another desktop saves online. Each queued batch writes an entry of its own, its desktop's counter and
// one of the documents every desktop writes; one in 25 is refused for good (its plan was deleted meanwhile),
// and each desktop deletes a draft in one batch and writes it again in the next, every 40. The online desktop
// saves one of the shared documents every 20 ms. Run with one desktop draining, then three.
//
//   queues_at_once_bench <superuser conninfo file> [--batches N]
//
// Prints "figure NAME VALUE UNIT":
//   queues_alone_rate, queues_three_rate         batches a second the queues shrink by, all desktops together
//   queues_alone_online_max_ms, queues_three_online_max_ms, queues_three_online_p99_ms
//                                                the online saves' slowest wait meanwhile
// and "ratio queues_three_against_alone X": three desktops' rate against one's. It fails when a batch is lost
// or lands twice, or an online save fails.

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

const std::string kAdmin = "admin@queues.bench";
const std::string kPassword = "bench-pass-1";
constexpr int kShared = 7;

// A desktop signed in on the server: its store straight to it, or over its offline cache, the server
// reachable only while `reachable` holds (as if its network cable were out otherwise).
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
            fail("a desktop could not sign in");
    }

    std::unique_ptr<DocumentStore> open(const std::string& cache) const {
        auto server = RemoteDocumentBackend::factory(channel->channel(), [token = token] { return token; });
        CachedBackend::RemoteFactory reach =
            [server, reachable = reachable]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
            if (!*reachable)
                return storeError("unavailable", "the network cable is out");
            return server();
        };
        auto store = cache.empty()
                         ? DocumentStore::open([server]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
                               auto backend = server();
                               if (!backend)
                                   return backend.error();
                               return std::unique_ptr<DocumentBackend>(std::move(backend).value());
                           })
                         : DocumentStore::open(CachedBackend::factory(cache, reach));
        if (!store)
            fail("opening a store: " + store.error().message);
        return std::move(store).value();
    }
};

std::int64_t waitingIn(const std::string& cache) {
    auto queue = CachedBackend::open(cache, [] {
        return StoreResult<std::unique_ptr<ServerDocumentBackend>>(storeError("unavailable", "not asked"));
    });
    return queue ? (*queue)->pendingBatches() : -1;
}

bool refusedAt(int i) {
    return i % 25 == 24;
}

std::vector<Write> queuedBatch(int d, int i) {
    const std::string desk = std::to_string(d);
    std::vector<Write> batch = {
        Write::set("entries/d" + desk + "-" + std::to_string(i), {{EncodableValue("k"), EncodableValue(i)}}),
        Write::update("counters/d" + desk, {{EncodableValue("n"), field_value::increment(1)}}),
        Write::set("shared/s" + std::to_string((i + 3 * d) % kShared),
                   {{EncodableValue("by"), EncodableValue(d)}, {EncodableValue("k"), EncodableValue(i)}},
                   true)};
    if (refusedAt(i))
        batch.push_back(Write::update("plans/gone", {{EncodableValue("week"), EncodableValue(i)}}));
    if (i % 40 == 10)
        batch.push_back(Write::remove("drafts/d" + desk));
    if (i % 40 == 11)
        batch.push_back(Write::set("drafts/d" + desk, {{EncodableValue("k"), EncodableValue(i)}}));
    return batch;
}

struct Drained {
    double rate = 0;                  // batches a second, every desktop together
    std::vector<double> onlineSaves;  // each online save's wait, ms
};

// `desktops` desktops' queues of `batches` each going out at once on a project database of its own.
Drained drain(const PgParameters& maintenance, const QString& folder, int desktops, int batches) {
    const std::string database = "queues" + std::to_string(::getpid()) + "d" + std::to_string(desktops);
    Drained drained;
    try {
        torvel::serverprocess::TorvelServerOptions options;
        options.poolSize = 16;  // as the server runs by default
        auto server =
            std::make_unique<TorvelServerProcess>(maintenance, database, kAdmin, kPassword, options);
        const PgParameters owner = withPgParameter(maintenance, "dbname", database);
        auto valueOf = [&](const std::string& sql) {
            return std::string(PgConnection::connect(owner)->exec(sql).text(0, 0));
        };
        const QString prefix = QStringLiteral("%1/d%2-").arg(folder).arg(desktops);
        Desktop online(*server, prefix + QStringLiteral("online"));
        auto saver = online.open({});
        auto set = [&](const std::string& path, EncodableMap data) {
            if (auto done = saver->set(path, std::move(data)); !done)
                fail("seeding " + path + ": " + done.error().message);
        };
        set("plans/gone", {{EncodableValue("week"), EncodableValue(0)}});
        for (int s = 0; s < kShared; ++s)
            set("shared/s" + std::to_string(s), {{EncodableValue("k"), EncodableValue(-1)}});

        std::vector<std::unique_ptr<Desktop>> desks;
        std::vector<std::string> caches;
        std::vector<std::unique_ptr<DocumentStore>> stores;
        for (int d = 0; d < desktops; ++d) {
            set("counters/d" + std::to_string(d), {{EncodableValue("n"), EncodableValue(0)}});
            set("drafts/d" + std::to_string(d), {{EncodableValue("k"), EncodableValue(-1)}});
            desks.push_back(std::make_unique<Desktop>(*server, prefix + QString::number(d)));
            caches.push_back((prefix + QString::number(d) + QStringLiteral(".db")).toStdString());
            {
                // What its saves update, read while it could (an update of a document it never read is
                // refused); the next start of the program finds the server out of reach.
                auto reading = desks.back()->open(caches.back());
                for (const std::string& path :
                     {std::string("plans/gone"), "counters/d" + std::to_string(d)}) {
                    if (auto read = reading->getDocument(path); !read || !read->exists)
                        fail("reading " + path);
                }
                reading->close();
            }
            *desks.back()->reachable = false;
            stores.push_back(desks.back()->open(caches.back()));
            for (int i = 0; i < batches; ++i) {
                if (auto done = stores.back()->commit(queuedBatch(d, i)); !done)
                    fail("an offline commit: " + done.error().message);
            }
        }
        if (auto done = saver->remove("plans/gone"); !done)
            fail("deleting the plan: " + done.error().message);

        std::atomic<bool> stop{false};
        std::thread saving([&] {
            for (int j = 0; !stop; ++j) {
                const auto start = Clock::now();
                auto done = saver->commit(
                    {Write::set("online/o" + std::to_string(j), {{EncodableValue("k"), EncodableValue(j)}}),
                     Write::set("shared/s" + std::to_string(j % kShared),
                                {{EncodableValue("online"), EncodableValue(j)}}, true)});
                if (!done)
                    fail("an online save: " + done.error().message);
                drained.onlineSaves.push_back(millisecondsSince(start));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto from = Clock::now();
        for (auto& desk : desks)
            *desk->reachable = true;
        for (const auto& cache : caches) {
            while (waitingIn(cache) > 0) {
                if (millisecondsSince(from) > 30 * 60 * 1000.0)
                    fail("the queues never went out");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        drained.rate = desktops * batches / (millisecondsSince(from) / 1000.0);
        stop = true;
        saving.join();
        for (auto& store : stores)
            store->close();
        saver->close();

        int refused = 0;
        for (int i = 0; i < batches; ++i)
            refused += refusedAt(i) ? 1 : 0;
        for (int d = 0; d < desktops; ++d) {
            const std::string counted =
                valueOf("SELECT data->>'n' FROM docs WHERE path = 'counters/d" + std::to_string(d) + "'");
            if (counted != std::to_string(batches - refused))
                throw std::runtime_error("batches lost or sent twice: counter " + counted);
        }
        server.reset();
        loadbench::dropProject(maintenance, database);
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(error.what());
    }
    return drained;
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName = "queues_at_once_bench";
    const std::string conninfo = bench::conninfoArgument(
        argc, argv, "usage: queues_at_once_bench <superuser conninfo file> [--batches N]");
    int batches = 1000;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--batches")
            batches = std::max(100, std::atoi(argv[i + 1]));
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/queues-at-once-bench-XXXXXX"));
    bench::requireFolder(folder, "the desktops");
    const PgParameters maintenance = parsePgConninfo(conninfo);

    const Drained alone = drain(maintenance, folder.path(), 1, batches);
    const Drained three = drain(maintenance, folder.path(), 3, batches);
    bench::figure("queues_alone_rate", alone.rate, "batches/s");
    bench::figure("queues_alone_online_max_ms", bench::percentile(alone.onlineSaves, 1.0), "ms");
    bench::figure("queues_three_rate", three.rate, "batches/s");
    bench::figure("queues_three_online_p99_ms", bench::percentile(three.onlineSaves, 0.99), "ms");
    bench::figure("queues_three_online_max_ms", bench::percentile(three.onlineSaves, 1.0), "ms");
    bench::ratio("queues_three_against_alone", three.rate / alone.rate);
    return 0;
}
