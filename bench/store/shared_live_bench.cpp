// Desktops on the gym network's server (`korvane-cloud serve`, set up as the operator sets it up, in front
// of a project database of its own on a throwaway PostgreSQL server on loopback: scripts/bench starts it
// with scripts/pg-test-cluster and stops it afterwards, whatever happens). Every desktop is the program's own
// backend (EmbeddedBackend on backend.kind "shared": one gRPC channel, signed in through the server, the
// user's documents through his offline cache), with a folder of its own, as a program on a machine of its
// own has.
//
//   shared_live_bench <superuser conninfo file> [--desktops N]
//
// Prints "figure NAME VALUE UNIT":
//   shared_live_p50_ms, shared_live_p99_ms, shared_live_max_ms
//       a coach's commit on his desktop (a player's card) until the snapshot that shows it arrives on the
//       gym owner's desktop, 200 commits (goal: p99 under 50)
//   server_memory_per_desktop_kib
//       N desktops (200 by default) connected, each signed in as a coach of its own and listening to his
//       players as the coach's home does (the live stream the program keeps open): the proportional set size
//       of the server's process and of PostgreSQL's (its postmaster and every process it started) together,
//       divided by N (goal: under 1024)
//   server_memory_idle_mib, server_memory_connected_mib, server_process_connected_mib,
//   postgres_connected_mib, server_memory_added_per_desktop_kib
//       the parts of that figure: both before the desktops connect and with them, the server's and
//       PostgreSQL's share, and what each desktop adds

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_output.h"
#include "bench/bench_run.h"
#include "bench/shared_load/server_memory.h"
#include "bench/shared_load/server_seed.h"
#include "bench/store/players_seen.h"
#include "bench/store/process_sockets.h"
#include "bench/store/server_desktop.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using bench::Clock;
using bench::ServerDesktop;
using torvel::serverprocess::TorvelServerOptions;
using torvel::serverprocess::TorvelServerProcess;

namespace {

using bench::fail;
using bench::say;

const std::string kAdmin = "admin@live.bench";
const std::string kOwner = "owner@live.bench";
const std::string kCoach = "coach@live.bench";
const std::string kPassword = "bench-pass-1";
const std::string kGym = "live-gym";
// The server's own pool, as `korvane-cloud serve` sizes it when the operator names no size.
constexpr std::size_t kPoolSize = 16;

Write playerCard(const std::string& coachUid, int player, std::int64_t stamp) {
    const std::string id = "live-player-" + std::to_string(player);
    EncodableMap card;
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"tenantId", kGym},
                                     {"coachId", coachUid},
                                     {"name", "Player " + std::to_string(player)},
                                     {"email", id + "@live.bench"}})
        card.emplace(EncodableValue(key), EncodableValue(value));
    card.emplace(EncodableValue("weight"), EncodableValue(stamp));
    return Write::set("players/" + id, std::move(card));
}

// The coach edits one of his players' cards at random; the owner's desktop listens to his gym's players.
std::vector<double> liveLatencies(DocumentStore& coach, DocumentStore& owner, const std::string& coachUid,
                                  int players, int samples) {
    std::vector<Write> seed;
    for (int i = 0; i < players; ++i)
        seed.push_back(playerCard(coachUid, i, -1));
    if (auto done = coach.commit(seed); !done)
        fail("the coach's players: " + done.error().message);

    std::mutex mutex;
    std::condition_variable arrived;
    std::int64_t seen = -2;
    Clock::time_point at;
    auto registration = owner.listenQuery(
        Query::collection("players").where("tenantId", FilterOp::Equal, EncodableValue(kGym)),
        [&](const QuerySnapshot& snapshot) {
            auto now = Clock::now();
            std::lock_guard lock(mutex);
            seen = bench::newestStampSeen(snapshot, seen, static_cast<std::size_t>(players));
            at = now;
            arrived.notify_all();
        },
        [](const StoreError& error) { fail("the owner's live query failed: " + error.message); });
    if (!registration)
        fail("listening: " + registration.error().message);
    {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(30), [&] { return seen >= -1; }))
            fail("the owner never saw the coach's players");
    }
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        const int player = static_cast<int>(random() % static_cast<unsigned>(players));
        const auto start = Clock::now();
        if (auto done = coach.commit({playerCard(coachUid, player, i)}); !done)
            fail("a live commit: " + done.error().message);
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return seen == i; }))
            fail("a live snapshot never came");
        latencies.push_back(std::chrono::duration<double, std::milli>(at - start).count());
    }
    registration->remove();
    return latencies;
}

// Kibibytes of the server's process and of PostgreSQL's, -1 when unreadable.
struct Memory {
    long server = -1;
    long postgres = -1;
    long total() const { return server < 0 || postgres < 0 ? -1 : server + postgres; }
};

Memory memoryOf(const TorvelServerProcess& server, const std::string& dataDirectory) {
    Memory memory;
    memory.server = loadbench::pssOf(server.pid());
    const auto postgres = loadbench::serverMemory(dataDirectory);
    if (postgres.mebibytes >= 0)
        memory.postgres = static_cast<long>(postgres.mebibytes * 1024.0);
    return memory;
}

// A connected desktop: signed in as a coach of its own, the store open and listening to his players.
struct Connected {
    std::unique_ptr<ServerDesktop> desktop;
    ListenerRegistration players;
};

// Connects `coaches` desktops, a few at a time as a gym's morning would; each has heard the server
// before it counts.
std::vector<Connected> connectDesktops(const TorvelServerProcess& server, const QString& folder,
                                       const std::vector<std::string>& coaches) {
    std::vector<Connected> desktops(coaches.size());
    std::atomic<std::size_t> next{0};
    auto connectEach = [&] {
        for (std::size_t i = next++; i < coaches.size(); i = next++) {
            Connected& made = desktops[i];
            made.desktop = std::make_unique<ServerDesktop>(
                server, QDir(folder).filePath(QStringLiteral("desktop-%1").arg(i)));
            const std::string uid = made.desktop->signIn(coaches[i], kPassword);
            // The listener outlives this loop: what it tells goes through a promise it shares.
            auto heard = std::make_shared<std::promise<void>>();
            auto told = std::make_shared<std::atomic<bool>>(false);
            auto answered = heard->get_future();
            auto registration = made.desktop->documents().listenQuery(
                Query::collection("players").where("coachId", FilterOp::Equal, EncodableValue(uid)),
                [heard, told](const QuerySnapshot& snapshot) {
                    if (!snapshot.metadata.isFromCache && !told->exchange(true))
                        heard->set_value();
                },
                [](const StoreError& error) { fail("a desktop's live query failed: " + error.message); });
            if (!registration)
                fail("a desktop cannot listen: " + registration.error().message);
            if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
                fail("a desktop never heard the server");
            made.players = std::move(registration).value();
        }
    };
    auto connect = [&] {
        try {
            connectEach();
        } catch (const std::exception& error) {
            fail(error.what());
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back(connect);
    for (auto& worker : workers)
        worker.join();
    return desktops;
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName = "shared_live_bench";
    const std::string conninfo = bench::conninfoArgument(
        argc, argv, "usage: shared_live_bench <superuser conninfo file> [--desktops N]");
    int desktopCount = 200;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--desktops")
            desktopCount = std::max(1, std::atoi(argv[i + 1]));
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/shared-live-bench-XXXXXX"));
    bench::requireFolder(folder, "the desktops");

    const std::string database = "bench" + std::to_string(::getpid());
    const PgParameters maintenance = parsePgConninfo(conninfo);
    try {
        std::string dataDirectory;
        {
            auto connection = PgConnection::connect(maintenance);
            dataDirectory = connection->exec("SHOW data_directory").text(0, 0);
        }
        TorvelServerOptions options;
        options.poolSize = kPoolSize;
        options.settings = {{"superAdminEmail", kAdmin}};
        auto server =
            std::make_unique<TorvelServerProcess>(maintenance, database, kAdmin, kPassword, options);

        // The gym's people, made as the screens make them: the administrator makes the owner and the gym's
        // document naming him, the owner his coaches.
        std::vector<std::string> coaches;
        std::string coachUid;
        {
            ServerDesktop maker(*server, folder.filePath(QStringLiteral("maker")));
            maker.signIn(kAdmin, kPassword);
            maker.makeAccount(kOwner, kPassword);
            if (auto done = maker.documents().set(
                    "tenants/" + kGym, EncodableMap{{EncodableValue("email"), EncodableValue(kOwner)},
                                                    {EncodableValue("isActive"), EncodableValue(true)}});
                !done)
                fail("the gym's document: " + done.error().message);
            maker.signOut();
            maker.signIn(kOwner, kPassword);
            coachUid = maker.makeAccount(kCoach, kPassword);
            for (int i = 0; i < desktopCount; ++i) {
                coaches.push_back("coach" + std::to_string(i) + "@live.bench");
                maker.makeAccount(coaches.back(), kPassword);
            }
            maker.signOut();
        }

        std::vector<double> latencies;
        {
            ServerDesktop coach(*server, folder.filePath(QStringLiteral("coach")));
            ServerDesktop owner(*server, folder.filePath(QStringLiteral("owner")));
            coach.signIn(kCoach, kPassword);
            owner.signIn(kOwner, kPassword);
            latencies = liveLatencies(coach.documents(), owner.documents(), coachUid, 20, 200);
        }
        bench::figure("shared_live_p50_ms", bench::percentile(latencies, 0.5), "ms");
        bench::figure("shared_live_p99_ms", bench::percentile(latencies, 0.99), "ms");
        bench::figure("shared_live_max_ms", bench::percentile(latencies, 1.0), "ms");

        // Memory: settled before the desktops connect and with them connected.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const Memory idle = memoryOf(*server, dataDirectory);
        const auto started = Clock::now();
        auto desktops = connectDesktops(*server, folder.filePath(QStringLiteral("desktops")), coaches);
        say(std::to_string(desktops.size()) + " desktops connected in " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()) +
            " s");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const Memory connected = memoryOf(*server, dataDirectory);
        say("the server holds " + std::to_string(bench::socketsOf(server->pid())) + " sockets");
        if (idle.total() < 0 || connected.total() < 0)
            fail("the memory of the server or of PostgreSQL cannot be read from /proc");
        const double count = static_cast<double>(desktops.size());
        bench::figure("server_memory_per_desktop_kib", static_cast<double>(connected.total()) / count, "KiB");
        bench::figure("server_memory_idle_mib", static_cast<double>(idle.total()) / 1024.0, "MiB");
        bench::figure("server_memory_connected_mib", static_cast<double>(connected.total()) / 1024.0, "MiB");
        bench::figure("server_process_connected_mib", static_cast<double>(connected.server) / 1024.0, "MiB");
        bench::figure("postgres_connected_mib", static_cast<double>(connected.postgres) / 1024.0, "MiB");
        bench::figure("server_memory_added_per_desktop_kib",
                      static_cast<double>(connected.total() - idle.total()) / count, "KiB");
        desktops.clear();
        server.reset();
        loadbench::dropProject(maintenance, database);
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(error.what());
    }
    return 0;
}
