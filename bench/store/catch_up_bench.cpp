// What a desktop's saves wait while its offline cache takes in much at once, against the gym network's server
// (`korvane-cloud serve`, set up as the operator sets it up, in front of a project database of its own on a
// throwaway PostgreSQL server: scripts/bench starts it and stops it afterwards). The desktop is the
// program's store over its offline cache, reaching the server through a relay on 127.0.0.1 that can be cut,
// signed in as the super administrator; it follows a collection with a live query and saves a small
// document every 20 ms, each save timed, while
//   - after_cut:  another machine wrote N documents into that collection while the relay was cut, and the
//                 relay is restored (the cache catches up);
//   - following:  another machine writes N documents into it while the desktop follows it;
//   - own_drain:  the desktop's own 10,000 batches saved while the relay was cut go out.
// A run lasts until the live query shows every document (the queue is empty, for own_drain).
//
//   catch_up_bench <superuser conninfo file> [--documents N] [--batches N]
//
// Prints, for N and for N / 2 documents, "figure catch_up_<run>_<n>_max_ms", "..._mean_ms", "..._p99_ms"
// and "ratio catch_up_<run>_<n>_max_over_mean X": the slowest save beside the mean save of the run, of
// whatever kind. A run holds saves of two kinds, which take very different times: those sent to the server
// (while nothing waits) and those queued in the cache (the server out of reach, or the queue not empty), so
// that this ratio mostly tells how many of each the run made. What the user waits for beside an ordinary
// save comes by kind: "..._<kind>_max_ms", "..._<kind>_mean_ms", "..._<kind>_count" and "ratio ..._<kind>_
// max_over_mean" (kind: sent, queued; goal: at most 5, and not growing with N). And what of a save is the
// desktop's own (its locks, the store, the cache file: the save's time less its calls to the server, as its
// client of the server measures them): "..._own_max_ms", "..._own_mean_ms", "ratio ..._own_max_over_mean".
// Beside them the same of "..._straight": saves made meanwhile straight to the server by a machine of its
// own, without a cache, which tell what of the slowest save is the server's (or the machine's, when busy).
// Each figure comes with its 99th percentile ("..._p99_ms").

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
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
#include "tests/support/server_client.h"
#include "tests/support/tcp_proxy.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using bench::Clock;
using torvel::serverprocess::TorvelServerProcess;

namespace {

using bench::fail;
using bench::millisecondsSince;
using bench::say;

const std::string kAdmin = "admin@catchup.bench";
const std::string kPassword = "bench-pass-1";

// Waits for `done`, failing after `minutes`.
template <typename Done>
void waitFor(const std::string& what, Done done, int minutes = 20) {
    const auto from = Clock::now();
    while (!done()) {
        if (millisecondsSince(from) > minutes * 60 * 1000.0)
            fail("never " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// What the calls to the server made by one thread's current save took (opening the server's client
// included), and whether the save went to the server (rather than into the queue).
struct ServerCalls {
    double milliseconds = 0;
    bool sent = false;
};
thread_local ServerCalls currentSave;

// The desktop's client of the server, noting in `currentSave` what each call takes on the thread making it.
class TimedServer final : public testsupport::ServerClient {
    template <typename Call>
    auto timed(Call call) {
        const auto start = Clock::now();
        auto answer = call();
        currentSave.milliseconds += millisecondsSince(start);
        return answer;
    }

  public:
    using ServerClient::ServerClient;

    StoreResult<std::vector<DocumentSnapshot>> getDocuments(const std::vector<std::string>& paths) override {
        return timed([&] { return m_server->getDocuments(paths); });
    }
    StoreResult<DocumentSnapshot> getDocument(const std::string& path) override {
        return timed([&] { return m_server->getDocument(path); });
    }
    StoreResult<std::optional<CommitResult>> commitOnce(const std::vector<Write>& writes,
                                                        const std::string& batchId) override {
        auto sent = timed([&] { return m_server->commitOnce(writes, batchId); });
        currentSave.sent = currentSave.sent || sent.ok();
        return sent;
    }
};

// A signed-in desktop of the administrator's, reaching the server at `address`.
struct Desktop {
    std::shared_ptr<ServerChannel> channel;
    std::string token;

    Desktop(const ServerAddress& address, const QString& folder)
        : channel(std::make_shared<ServerChannel>(address)) {
        RemoteAccounts accounts(channel, folder);
        accounts.signIn(QString::fromStdString(kAdmin), QString::fromStdString(kPassword));
        token = accounts.sessionToken().value_or(std::string());
        if (token.empty())
            fail("a desktop could not sign in");
    }
    CachedBackend::RemoteFactory server() const {
        return RemoteDocumentBackend::factory(channel->channel(), [token = token] { return token; });
    }
    // The program's store over its offline cache, as the program opens it, its calls to the server timed.
    std::unique_ptr<DocumentStore> open(const std::string& cache) const {
        DocumentStoreOptions options;
        options.pollInterval = std::chrono::milliseconds(50);
        CachedBackend::RemoteFactory timed =
            [server = server()]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
            // Opening asks the server where its changes stand: a call to the server like the others.
            const auto start = Clock::now();
            auto opened = server();
            currentSave.milliseconds += millisecondsSince(start);
            if (!opened)
                return opened.error();
            return std::unique_ptr<ServerDocumentBackend>(
                std::make_unique<TimedServer>(std::move(opened).value()));
        };
        auto store = DocumentStore::open(
            CachedBackend::factory(cache, timed, {.checkBatch = RemoteDocumentBackend::checkBatch}), options);
        if (!store)
            fail("opening the store: " + store.error().message);
        return std::move(store).value();
    }
};

// A save: how long it took, what of it its calls to the server took, and whether it went to the server.
struct Save {
    double milliseconds = 0;
    ServerCalls server;
};

// A save every 20 ms until `stop`, each timed.
struct Saver {
    std::vector<Save> saves;
    std::atomic<bool> stop{false};
    std::thread thread;

    void start(std::function<StoreStatus(int)> save) {
        thread = std::thread([this, save = std::move(save)] {
            for (int i = 0; !stop; ++i) {
                currentSave = {};
                auto start = Clock::now();
                if (auto done = save(i); !done)
                    fail("a save: " + done.error().message);
                saves.push_back({millisecondsSince(start), currentSave});
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    std::vector<Save> finish() {
        stop = true;
        if (thread.joinable())
            thread.join();
        return saves;
    }
};

// A commit straight to the server, sent again while the server refuses it for now (the account's room for
// writes taken by its other machines), as a desktop's queue would send it again.
auto commitUntilTaken(ServerDocumentBackend& server, const std::vector<Write>& writes) {
    for (;;) {
        auto done = server.commit(writes, {});
        if (done || refusedForGood(done.error()))
            return done;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The desktop's saves, and beside them saves straight to the server from a machine of their own (no cache):
// what of the slowest save is the server's.
struct Savers {
    Saver desktop;
    Saver server;

    void start(DocumentStore& store, ServerDocumentBackend& straight) {
        desktop.start([&store](int i) { return store.set("notes/n" + std::to_string(i % 50), {{"i", i}}); });
        server.start([&straight](int i) -> StoreStatus {
            auto done =
                commitUntilTaken(straight, {Write::set("straight/s" + std::to_string(i % 50), {{"i", i}})});
            if (!done)
                return done.error();
            return Done{};
        });
    }
};

double meanOf(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// The slowest of `values`, their mean and 99th percentile, under `name`, and the slowest over the mean.
void slowestBesideMean(const std::string& name, const std::vector<double>& values) {
    const double mean = meanOf(values);
    const double slowest = *std::max_element(values.begin(), values.end());
    bench::figure(name + "_max_ms", slowest, "ms");
    bench::figure(name + "_mean_ms", mean, "ms");
    bench::figure(name + "_p99_ms", bench::percentile(values, 0.99), "ms");
    bench::ratio(name + "_max_over_mean", mean > 0 ? slowest / mean : 0);
}

void report(const std::string& run, std::size_t documents, Savers& savers) {
    const auto saves = savers.desktop.finish();
    const auto straightSaves = savers.server.finish();
    if (saves.empty() || straightSaves.empty())
        fail(run + ": no save was made");
    std::vector<double> all, sent, queued, own, straight;
    for (const auto& save : saves) {
        all.push_back(save.milliseconds);
        (save.server.sent ? sent : queued).push_back(save.milliseconds);
        own.push_back(std::max(0.0, save.milliseconds - save.server.milliseconds));
    }
    for (const auto& save : straightSaves)
        straight.push_back(save.milliseconds);
    const std::string name = "catch_up_" + run + "_" + std::to_string(documents);
    say(name + ": " + std::to_string(saves.size()) + " saves, " + std::to_string(sent.size()) +
        " sent to the server, " + std::to_string(queued.size()) + " queued");
    slowestBesideMean(name, all);
    for (const auto& [kind, values] : {std::pair{"sent", &sent}, std::pair{"queued", &queued}}) {
        bench::figure(name + "_" + kind + "_count", static_cast<double>(values->size()), "saves");
        if (!values->empty())
            slowestBesideMean(name + "_" + kind, *values);
    }
    slowestBesideMean(name + "_own", own);
    slowestBesideMean(name + "_straight", straight);
}

// Another machine's writes: `documents` documents of `collection`, 500 to a commit.
void writeElsewhere(ServerDocumentBackend& other, const std::string& collection, std::size_t documents) {
    for (std::size_t start = 0; start < documents; start += kMaxWritesPerBatch) {
        std::vector<Write> writes;
        for (std::size_t i = start; i < std::min(documents, start + kMaxWritesPerBatch); ++i) {
            writes.push_back(
                Write::set(collection + "/d" + std::to_string(i),
                           {{"i", static_cast<std::int64_t>(i)}, {"note", "written elsewhere"}}));
        }
        if (auto done = commitUntilTaken(other, writes); !done)
            fail("the other machine's commit: " + done.error().message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName = "catch_up_bench";
    const std::string conninfo = bench::conninfoArgument(
        argc, argv, "usage: catch_up_bench <superuser conninfo file> [--documents N] [--batches N]");
    std::size_t documents = 26000;
    int batches = 10000;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--documents")
            documents = static_cast<std::size_t>(std::max(1000, std::atoi(argv[i + 1])));
        if (std::string(argv[i]) == "--batches")
            batches = std::max(100, std::atoi(argv[i + 1]));
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/catch-up-bench-XXXXXX"));
    bench::requireFolder(folder, "the desktops");

    const std::string database = "catchup" + std::to_string(::getpid());
    const PgParameters maintenance = parsePgConninfo(conninfo);
    try {
        auto server = std::make_unique<TorvelServerProcess>(maintenance, database, kAdmin, kPassword);
        // The bench's three machines are one account, standing in for the users of three gyms: the account's
        // room for writes in commit is made as large as three gyms' would be, so that the other machine's
        // commits leave the desktop's saves the room a user of another gym would have.
        PgConnection::connect(withPgParameter(maintenance, "dbname", database))
            ->exec("UPDATE public.doc_write_room SET account_documents = 2500, gym_documents = 2500");
        testsupport::TcpProxy relay(server->address().port);
        ServerAddress viaRelay = server->address();
        viaRelay.port = relay.port();
        Desktop desktop(viaRelay, folder.filePath(QStringLiteral("desktop")));
        Desktop elsewhere(server->address(), folder.filePath(QStringLiteral("elsewhere")));
        auto other = elsewhere.server()();
        if (!other)
            fail("the other machine: " + other.error().message);
        Desktop straight(server->address(), folder.filePath(QStringLiteral("straight")));
        auto reference = straight.server()();
        if (!reference)
            fail("the machine saving straight to the server: " + reference.error().message);
        const std::string cache = folder.filePath(QStringLiteral("cache.db")).toStdString();
        auto store = desktop.open(cache);

        // Follows `collection`, noting how many documents it shows (from its first answer on).
        auto following = [&](const std::string& collection, std::atomic<long>& shown) {
            auto listening = store->listenQuery(
                Query::collection(collection),
                [&shown](const QuerySnapshot& s) { shown = static_cast<long>(s.documents.size()); });
            if (!listening)
                fail("following " + collection + ": " + listening.error().message);
            return std::move(listening).value();
        };

        for (const std::size_t n : {documents / 2, documents}) {
            {
                const std::string collection = "cut" + std::to_string(n);
                std::atomic<long> shown{-1};
                auto listening = following(collection, shown);
                waitFor("heard the first answer", [&] { return shown == 0; });
                relay.cut();
                writeElsewhere(**other, collection, n);
                Savers savers;
                relay.restore();
                savers.start(*store, **reference);
                waitFor("caught up after the cut", [&] { return shown == static_cast<long>(n); });
                report("after_cut", n, savers);
            }
            {
                const std::string collection = "follow" + std::to_string(n);
                std::atomic<long> shown{-1};
                auto listening = following(collection, shown);
                waitFor("heard the first answer", [&] { return shown == 0; });
                Savers savers;
                savers.start(*store, **reference);
                writeElsewhere(**other, collection, n);
                waitFor("caught up while following", [&] { return shown == static_cast<long>(n); });
                report("following", n, savers);
            }
        }

        // The desktop's own queue.
        std::atomic<bool> online{false};
        std::atomic<std::int64_t> waiting{-1};
        auto status = store->listenSyncStatus([&](const SyncStatus& now) {
            online = now.online;
            waiting = now.waiting;
        });
        if (!status)
            fail("following the queue: " + status.error().message);
        relay.cut();
        for (int i = 0; i < batches; ++i) {
            const std::vector<Write> batch{Write::set("entries/e" + std::to_string(i), {{"k", i}}),
                                           Write::update("counters/c", {{"n", field_value::increment(1)}})};
            if (i == 0) {
                if (auto done = store->set("counters/c", {{"n", 0}}); !done)
                    fail("the counter: " + done.error().message);
            }
            if (auto done = store->commit(batch); !done)
                fail("an offline save: " + done.error().message);
        }
        Savers savers;
        relay.restore();
        savers.start(*store, **reference);
        waitFor("saw the queue", [&] { return waiting > 0; });
        waitFor("drained the queue", [&] { return online && waiting == 0; });
        report("own_drain", static_cast<std::size_t>(batches), savers);
        store->close();
        store.reset();
        other->reset();
        reference->reset();
        server.reset();
        loadbench::dropProject(maintenance, database);
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(error.what());
    }
    return 0;
}
