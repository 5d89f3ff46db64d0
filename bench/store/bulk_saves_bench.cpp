// A gym's coach saving online on the gym network's two servers (`korvane-cloud serve` twice, set up as the
// operator sets them up, in front of one project database on a throwaway PostgreSQL server: scripts/bench
// starts it and stops it afterwards), first with nobody else, then while one account of another gym, then
// while that gym's owner and the two coaches he made (he knows their passwords), save in bulk at their limits
// on both servers: each account keeps as many calls of 1,000 writes in flight on each server as the server
// lets it (8), from a client of its own that speaks the protocol directly and sends a call again at once
// when it is refused.
//
//   bulk_saves_bench <superuser conninfo file> [--saves N] [--pause-after-refusal MS]
//
// With --pause-after-refusal the bulk clients wait that long before they send a refused call again, as the
// desktop's queue does (it waits a second and more); without it they send it again at once.
//
// Prints "figure NAME VALUE UNIT":
//   online_alone_p50_ms, online_account_p50_ms, online_owner_p50_ms (and _p99_ms, _max_ms)
//                                   the online saves' wait, with nobody else, beside one account, beside
//                                   three
//   bulk_account_writes_per_s, bulk_owner_writes_per_s, bulk_account_refused_calls, bulk_owner_refused_calls
//                                   what the bulk saves got through meanwhile, and how many calls were
//                                   refused
// and "ratio online_account_p50_against_alone X", "ratio online_owner_p50_against_alone X". It fails when an
// online save fails.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_output.h"
#include "bench/bench_run.h"
#include "bench/shared_load/server_seed.h"
#include "bench/store/server_desktop.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/record_codec.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using bench::Clock;
using torvel::serverprocess::TorvelServerProcess;

namespace {

using bench::fail;
using bench::millisecondsSince;

namespace pb = torvel::rpc;

const std::string kAdmin = "admin@bulk.bench";
const std::string kPassword = "bench-pass-1";
constexpr int kCallsInFlight = 8;  // what a server lets one account have
constexpr int kBatchesPerCall = 100;
constexpr int kWritesPerBatch = 10;
// How long a bulk client waits before it sends a call refused for now again (--pause-after-refusal MS).
int pauseAfterRefusalMs = 0;

std::string ownerOf(const std::string& gym) {
    return "owner@" + gym + ".bench";
}

std::string coachOf(const std::string& gym, int n) {
    return "coach" + std::to_string(n) + "@" + gym + ".bench";
}

// An exercise of `gym`, as its coach `coachUid` saves it.
Write exercise(const std::string& path, const std::string& gym, const std::string& coachUid, std::int64_t n) {
    return Write::set(path, EncodableMap{{EncodableValue("tenantId"), EncodableValue(gym)},
                                         {EncodableValue("coachId"), EncodableValue(coachUid)},
                                         {EncodableValue("name"), EncodableValue("Exercise")},
                                         {EncodableValue("weight"), EncodableValue(n)}});
}

// An account signed in on one server, speaking its protocol directly.
struct Session {
    std::shared_ptr<ServerChannel> channel;
    std::string token;
    std::string uid;

    Session(const TorvelServerProcess& server, const QString& folder, const std::string& email)
        : channel(std::make_shared<ServerChannel>(server.address())) {
        RemoteAccounts accounts(channel, folder);
        uid = accounts.signIn(QString::fromStdString(email), QString::fromStdString(kPassword)).toStdString();
        token = accounts.sessionToken().value_or(std::string());
        if (token.empty())
            fail("signing in as " + email);
    }
};

// What the bulk clients got through.
struct Bulk {
    std::atomic<std::int64_t> writes{0};
    std::atomic<std::int64_t> refused{0};
    std::atomic<std::int64_t> failed{0};
};

// One client's calls, one after another until `stop`: each the same 1,000 documents of its own, written
// again under new batch ids. The request is made once, as a client bent on saving fast would.
void saveInBulk(const Session& session, const std::string& gym, const std::string& name,
                const std::atomic<bool>& stop, Bulk& bulk) {
    pb::CommitBatchesRequest request;
    for (int b = 0; b < kBatchesPerCall; ++b) {
        auto* batch = request.add_batches();
        for (int w = 0; w < kWritesPerBatch; ++w) {
            rpc::encodeWrite(exercise("exercises/" + name + "-" + std::to_string(b * kWritesPerBatch + w),
                                      gym, session.uid, b),
                             *batch->add_writes());
        }
    }
    for (std::int64_t round = 0; !stop; ++round) {
        for (int b = 0; b < kBatchesPerCall; ++b)
            request.mutable_batches(b)->set_batch_id(name + "-" + std::to_string(round) + "-" +
                                                     std::to_string(b));
        pb::CommitBatchesReply reply;
        grpc::ClientContext context;
        ServerChannel::prepare(context, session.token, std::chrono::seconds(60));
        const auto status = rpc::callUnary(
            *session.channel->channel(), rpc::methodPath(pb::Documents::service_full_name(), "CommitBatches"),
            context, request, reply);
        if (!status.ok()) {
            (rpc::fromStatus(status).code == "resource-exhausted" ? bulk.refused : bulk.failed)++;
        } else {
            if (reply.has_stopped())
                bulk.refused++;
            bulk.writes += reply.outcomes_size() * kWritesPerBatch;
        }
        if ((!status.ok() || reply.has_stopped()) && pauseAfterRefusalMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseAfterRefusalMs));
    }
}

struct Online {
    std::vector<double> waits;  // each save's, ms
};

// `saves` online saves of the quiet gym's coach, alternately on either server, one every 20 ms.
Online saveOnline(const std::vector<std::unique_ptr<DocumentStore>>& stores, const std::string& gym,
                  const std::string& coachUid, int saves, int phase) {
    Online online;
    for (int j = 0; j < saves; ++j) {
        const auto start = Clock::now();
        const std::string id = std::to_string(phase) + "-" + std::to_string(j);
        auto done = stores[j % stores.size()]->commit({exercise("exercises/online-" + id, gym, coachUid, j),
                                                       exercise("exercises/online-last", gym, coachUid, j)});
        if (!done)
            fail("an online save failed: " + done.error().code + " " + done.error().message);
        online.waits.push_back(millisecondsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return online;
}

void report(const std::string& name, const Online& online) {
    bench::figure("online_" + name + "_p50_ms", bench::percentile(online.waits, 0.5), "ms");
    bench::figure("online_" + name + "_p99_ms", bench::percentile(online.waits, 0.99), "ms");
    bench::figure("online_" + name + "_max_ms", bench::percentile(online.waits, 1.0), "ms");
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName = "bulk_saves_bench";
    const std::string conninfo = bench::conninfoArgument(
        argc, argv,
        "usage: bulk_saves_bench <superuser conninfo file> [--saves N] [--pause-after-refusal MS]");
    int saves = 400;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--saves")
            saves = std::max(50, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--pause-after-refusal")
            pauseAfterRefusalMs = std::max(0, std::atoi(argv[i + 1]));
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/bulk-saves-bench-XXXXXX"));
    bench::requireFolder(folder, "the desktops");
    const PgParameters maintenance = parsePgConninfo(conninfo);
    const std::string database = "bulk" + std::to_string(::getpid());
    auto path = [&](const std::string& name) { return folder.filePath(QString::fromStdString(name)); };

    try {
        torvel::serverprocess::TorvelServerOptions options;
        options.poolSize = 16;  // as the server runs by default
        options.settings = {{"superAdminEmail", kAdmin}};
        std::unique_ptr<TorvelServerProcess> servers[2];
        for (auto& server : servers)
            server = std::make_unique<TorvelServerProcess>(maintenance, database, kAdmin, kPassword, options);

        // The two gyms' people, made as the screens make them: the administrator makes each owner and the
        // gym's document naming him, each owner his coaches.
        const std::string quiet = "quiet";
        const std::string busy = "busy";
        {
            bench::ServerDesktop admin(*servers[0], path("admin"));
            admin.signIn(kAdmin, kPassword);
            for (const auto& gym : {quiet, busy}) {
                admin.makeAccount(ownerOf(gym), kPassword);
                if (auto done = admin.documents().set(
                        "tenants/" + gym,
                        EncodableMap{{EncodableValue("email"), EncodableValue(ownerOf(gym))},
                                     {EncodableValue("isActive"), EncodableValue(true)}});
                    !done)
                    fail("a gym's document: " + done.error().message);
            }
            admin.signOut();
        }
        for (const auto& gym : {quiet, busy}) {
            bench::ServerDesktop owner(*servers[0], path("maker-" + gym));
            owner.signIn(ownerOf(gym), kPassword);
            for (int n = 1; n <= 2; ++n)
                owner.makeAccount(coachOf(gym, n), kPassword);
            owner.signOut();
        }

        // The quiet gym's coach, on a desktop that reaches each server straight (a save refused would fail
        // here rather than wait in a queue).
        std::vector<std::unique_ptr<Session>> quietSessions;
        std::vector<std::unique_ptr<DocumentStore>> quietStores;
        for (int s = 0; s < 2; ++s) {
            quietSessions.push_back(std::make_unique<Session>(*servers[s], path("quiet-" + std::to_string(s)),
                                                              coachOf(quiet, 1)));
            auto factory =
                RemoteDocumentBackend::factory(quietSessions.back()->channel->channel(),
                                               [token = quietSessions.back()->token] { return token; });
            auto store = DocumentStore::open([factory]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
                auto backend = factory();
                if (!backend)
                    return backend.error();
                return std::unique_ptr<DocumentBackend>(std::move(backend).value());
            });
            if (!store)
                fail("opening a store: " + store.error().message);
            quietStores.push_back(std::move(store).value());
        }
        const std::string quietUid = quietSessions.front()->uid;

        // The busy gym's accounts, each signed in on both servers.
        std::vector<std::unique_ptr<Session>> busySessions;  // by account, then server
        for (const std::string& email : {coachOf(busy, 1), ownerOf(busy), coachOf(busy, 2)}) {
            for (int s = 0; s < 2; ++s)
                busySessions.push_back(std::make_unique<Session>(
                    *servers[s], path("busy-" + std::to_string(busySessions.size())), email));
        }

        const Online alone = saveOnline(quietStores, quiet, quietUid, saves, 0);
        report("alone", alone);

        // `accounts` of the busy gym's saving in bulk on both servers while the quiet gym saves online.
        auto beside = [&](int accounts, int phase, const std::string& name) {
            Bulk bulk;
            std::atomic<bool> stop{false};
            std::vector<std::thread> clients;
            for (int a = 0; a < accounts; ++a) {
                for (int s = 0; s < 2; ++s) {
                    const Session& session = *busySessions[static_cast<std::size_t>(a * 2 + s)];
                    for (int c = 0; c < kCallsInFlight; ++c) {
                        const std::string client = "p" + std::to_string(phase) + "a" + std::to_string(a) +
                                                   "s" + std::to_string(s) + "c" + std::to_string(c);
                        clients.emplace_back([&, client] { saveInBulk(session, busy, client, stop, bulk); });
                    }
                }
            }
            // The bulk saves under way before the online ones are timed.
            const auto from = Clock::now();
            while (bulk.writes == 0 && millisecondsSince(from) < 60'000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto timed = Clock::now();
            const std::int64_t before = bulk.writes;
            const Online online = saveOnline(quietStores, quiet, quietUid, saves, phase);
            const double seconds = millisecondsSince(timed) / 1000.0;
            const std::int64_t written = bulk.writes - before;
            stop = true;
            for (auto& client : clients)
                client.join();
            report(name, online);
            bench::figure("bulk_" + name + "_writes_per_s", static_cast<double>(written) / seconds,
                          "writes/s");
            bench::figure("bulk_" + name + "_refused_calls", static_cast<double>(bulk.refused), "calls");
            bench::figure("bulk_" + name + "_failed_calls", static_cast<double>(bulk.failed), "calls");
            bench::ratio("online_" + name + "_p50_against_alone",
                         bench::percentile(online.waits, 0.5) / bench::percentile(alone.waits, 0.5));
        };
        beside(1, 1, "account");
        beside(3, 2, "owner");

        for (auto& store : quietStores)
            store->close();
        for (auto& server : servers)
            server.reset();
        loadbench::dropProject(maintenance, database);
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(error.what());
    }
    return 0;
}
