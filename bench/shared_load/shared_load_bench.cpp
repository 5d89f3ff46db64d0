// The gym network's servers under the load of a whole network: 200 gyms, 2,000 coaches and 40,000 players
// with their programs, days, diets and supplements (about 200,000 documents), two `korvane-cloud serve`
// processes on one database (started as the operator starts them), and 5,000 desktops, each a gRPC channel
// of its own signed in as a user of its own, half given the first server first and half the second. The
// desktops live in processes of their own (--client-processes, 4 by default), each with the desktops of the
// gyms dealt to it (load_worker.h): in one process, all their channels would share one gRPC poller and
// the desktops, not the servers, would set the pace (5,000 of them in one took 2 s to get a 20 ms answer
// out of their process). This process sets the network up, runs the steps and gathers the figures. Each
// desktop is the layer the program's store puts over its channel: the document store straight over the
// server's client (RemoteDocumentBackend) and its live stream, without the offline cache (a SQLite file
// and its threads per desktop would not fit 5,000 in one process); its saves go through the same client
// with a batch id of their own, sent again on the same id until the server acknowledges them, as the
// program's queue sends them. The PostgreSQL server is a throwaway one on loopback (scripts/bench starts it
// with scripts/pg-test-cluster and stops it afterwards, whatever happens); the program ends by itself.
//
//   shared_load_bench <superuser conninfo file> [--gyms 200] [--coach-desktops 2000]
//                     [--player-desktops 3000] [--warmup-seconds 10] [--seconds 90] [--burst-seconds 15]
//                     [--fault-seconds 40] [--pool 16] [--poll-ms 500] [--client-processes 4] [--faults 1]
//                     [--player-accounts all|desktops] [--password-hash real|least]
//
// --poll-ms is how often each desktop's store looks for changes: 500, the program's own pace, by default.
// While a desktop's live stream stands, a look asks its server nothing (the stream's announcements tell what
// changed), so the pace costs the servers nothing; only while the stream is down (its server killed, until
// it stands on the other one) does each look ask the server for the latest change number, a transaction
// acting for the user. --player-accounts desktops gives accounts to the players at a desktop only (the others
// are documents only): the servers make each account with its password hashed at the real cost, about a
// fifth of a second of one core: 42,000 of them take some 8,400 s of processor time. --password-hash least
// has the servers hash at the least cost instead, so that the accounts are made and the desktops signed in
// quickly (all of them sign in from 127.0.0.1, which the servers hold to 50 sign-ins under way or failed);
// nothing measured once the desktops are connected hashes a password.
//
// The desktops first work at a user's pace for --warmup-seconds, measured apart (the `_warmup_live` figures):
// the servers' pooled connections are new, and the first commit on each compiles the write path's functions
// and plans their statements, the first ones at commit under the lock that numbers the changes. For some
// 5 s the commits queue there and a save takes 1 to 2 s to reach its desktops; then the network runs as it
// does all day, which the figures at a user's pace measure.
//
// A coach's desktop holds his players (newest first), his home's four counts and his pending help requests;
// a player's desktop holds his current program. A coach gives one of his players who sits at a desktop a new
// program (a batch of four writes) or edits another's card about every 20 s; a player edits his own card
// about every 60 s. Every save carries a stamp; the desktops whose live queries it concerns (the player, and
// the coach's count or list) note when the snapshot showing it arrives.
//
// Then, each failing the program (exit 1, and a line saying why) when its check fails:
//   - one server killed (SIGKILL) under load: its desktops move to the other one and resync by change
//     number; every acknowledged save landed once and whole (the database is read afterwards);
//   - PostgreSQL restarted (pg_ctl restart -m fast) under load: the servers connect again, saves go on, and
//     again nothing is lost, doubled or partial.
//
// Prints "figure NAME VALUE UNIT" (N is the number of desktops):
//   shared_N_live_p50_ms / _p99_ms / _max_ms   commit start to the last interested desktop's snapshot, at a
//                                              user's pace                               (goal: p99 < 1000)
//   shared_N_live_missed                       saves some interested desktop never heard of     (goal: 0)
//   shared_N_saves_per_s                       the coaches saving back to back                (goal: > 200)
//   server_memory_per_desktop_kib              both servers' and PostgreSQL's PSS over N       (goal: < 1024)
//   db_connections_max, server_pool_size       the servers' database connections at most, during the load,
//                                              and each server's pool          (goal: at most 2 x the pool)
//   failover_*, pg_restart_*                   the fault steps
// and the set-up's times, the client's peak memory and its counts.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_output.h"
#include "bench/shared_load/load_accounts.h"
#include "bench/shared_load/load_ledger.h"
#include "bench/shared_load/load_network.h"
#include "bench/shared_load/load_options.h"
#include "bench/shared_load/load_threads.h"
#include "bench/shared_load/load_workers.h"
#include "bench/shared_load/server_memory.h"
#include "bench/shared_load/server_seed.h"
#include "bench/store/process_sockets.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using loadbench::Ledger;
using loadbench::Network;
using loadbench::Options;
using loadbench::secondsSince;
using loadbench::Workers;
using torvel::serverprocess::TorvelServerOptions;
using torvel::serverprocess::TorvelServerProcess;
using Clock = std::chrono::steady_clock;

namespace {

using bench::figure;

constexpr char kPassword[] = "load-bench-password-1";
constexpr char kAdministrator[] = "admin@gyms.example";

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "shared_load_bench: FAILED: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void say(const std::string& line) {
    std::fprintf(stderr, "shared_load_bench: %s\n", line.c_str());
    std::fflush(stderr);
}

// The servers' connections to the database, read from pg_stat_activity as the superuser every half second
// while the load runs (through a restart of PostgreSQL too); the most seen.
class ConnectionSampler {
  public:
    ConnectionSampler(PgParameters superuser, std::string serverRole)
        : m_superuser(std::move(superuser)), m_role(std::move(serverRole)) {
        m_thread = std::thread([this] { run(); });
    }
    ~ConnectionSampler() {
        m_stop = true;
        m_thread.join();
    }
    int most() const { return m_most; }

  private:
    void run() {
        std::unique_ptr<PgConnection> connection;
        while (!m_stop) {
            try {
                if (!connection)
                    connection = PgConnection::connect(m_superuser);
                const int now = std::stoi(std::string(
                    connection->exec("SELECT count(*) FROM pg_stat_activity WHERE usename = $1", {m_role})
                        .text(0, 0)));
                m_most = std::max(m_most.load(), now);
            } catch (const std::exception&) {
                connection.reset();  // PostgreSQL restarting: connect again next time
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    PgParameters m_superuser;
    std::string m_role;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_most{0};
    std::thread m_thread;
};

// What every desktops' process heard of the saves since the last call, waiting up to `seconds` for what is
// still to come; printed under `prefix`. Answers the saves never heard.
std::int64_t settleLive(Workers& workers, int seconds, const std::string& prefix) {
    std::vector<double> samples;
    std::int64_t missed = 0;
    for (const auto& lines : workers.ask("settle " + std::to_string(seconds))) {
        for (const auto& line : lines) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "missed") {
                std::int64_t count = 0;
                words >> count;
                missed += count;
            }
            for (double ms; key == "samples" && words >> ms;)
                samples.push_back(ms);
        }
    }
    figure(prefix + "_p50_ms", bench::percentile(samples, 0.5), "ms");
    figure(prefix + "_p99_ms", bench::percentile(samples, 0.99), "ms");
    figure(prefix + "_max_ms", bench::percentile(samples, 1.0), "ms");
    figure(prefix + "_saves", static_cast<double>(samples.size()), "saves");
    figure(prefix + "_missed", static_cast<double>(missed), "saves");
    return missed;
}

// Every desktops' process saves for `seconds`, at a user's pace or (burst) the coaches back to back;
// `midway`, when given, runs after `midwaySecond` seconds while the saves go on. Answers the saves
// acknowledged per second, all processes together.
double savePhase(Workers& workers, const char* kind, int seconds, int midwaySecond = 0,
                 const std::function<void()>& midway = {}) {
    const auto start = Clock::now();
    workers.ask(std::string(kind) + " " + std::to_string(seconds));
    if (midway) {
        std::this_thread::sleep_until(start + std::chrono::seconds(midwaySecond));
        midway();
    }
    return Workers::sum(workers.ask("wait"), "rate");
}

// Why saves were sent again since the last call, all processes together, most frequent first.
void sayRetryCauses(Workers& workers, const std::string& step) {
    std::map<std::string, std::int64_t> causes;
    for (const auto& lines : workers.ask("causes")) {
        for (const auto& line : lines) {
            std::istringstream words(line);
            std::string key, why;
            std::int64_t count = 0;
            words >> key >> count;
            std::getline(words, why);
            if (key == "cause")
                causes[why] += count;
        }
    }
    std::vector<std::pair<std::int64_t, std::string>> sorted;
    for (const auto& [why, count] : causes)
        sorted.emplace_back(count, why);
    std::sort(sorted.rbegin(), sorted.rend());
    for (const auto& [count, why] : sorted)
        say(step + ": " + std::to_string(count) + " saves sent again after:" + why);
}

// What the database holds against every save so far, under `prefix`; fails on any loss, double or part.
void checkLedger(Workers& workers, PgConnection& superuser, const std::string& prefix) {
    Ledger ledger;
    for (const auto& lines : workers.ask("ledger")) {
        for (const auto& line : lines)
            ledger.absorb(line);
    }
    const auto check = ledger.check(superuser);
    figure(prefix + "_acknowledged", static_cast<double>(check.acknowledged), "saves");
    figure(prefix + "_unacknowledged", static_cast<double>(check.unknown), "saves");
    figure(prefix + "_lost", static_cast<double>(check.lost), "saves");
    figure(prefix + "_doubled", static_cast<double>(check.doubled), "saves");
    figure(prefix + "_partial", static_cast<double>(check.partial), "saves");
    if (check.lost > 0 || check.doubled > 0 || check.partial > 0)
        fail(prefix + ": the database does not hold every acknowledged save once and whole (lost " +
             std::to_string(check.lost) + ", doubled " + std::to_string(check.doubled) + ", partial " +
             std::to_string(check.partial) + ")");
}

int loadMain(const std::string& program, const std::string& conninfoFile, const Options& options);

}  // namespace

int main(int argc, char** argv) {
    if (loadbench::isWorkerCommandLine(argc, argv))
        return loadbench::workerMain(argc, argv);
    Options options;
    std::string unknown;
    if (argc < 2 || !loadbench::parseOptions(argc, argv, 2, options, unknown))
        fail(
            "usage: shared_load_bench <superuser conninfo file> [--gyms N] [--coach-desktops N] "
            "[--player-desktops N] [--seconds S] [--burst-seconds S] [--fault-seconds S] [--pool N] "
            "[--poll-ms MS] [--client-processes N] [--faults 0|1] [--player-accounts all|desktops] "
            "[--password-hash real|least]" +
            (unknown.empty() ? std::string() : " (unknown option " + unknown + ")"));
    // A desktops' process that went away is told by its pipe, not by a signal.
    ::signal(SIGPIPE, SIG_IGN);
    // Bounded whatever happens: a hung server or desktop ends the run instead of holding it.
    std::thread([limit = options.seconds + options.burstSeconds + 2 * options.faultSeconds + 3600] {
        std::this_thread::sleep_for(std::chrono::seconds(limit));
        fail("the run took longer than its bound");
    }).detach();
    QCoreApplication application(argc, argv);
    return loadMain(std::filesystem::read_symlink("/proc/self/exe").string(), argv[1], options);
}

namespace {

int loadMain(const std::string& program, const std::string& conninfoFile, const Options& options) {
    const auto began = Clock::now();
    // A socket per desktop here, and the servers (started from here) inherit the limit.
    const rlim_t openFiles = bench::raiseOpenFilesLimit();
    figure("open_files_limit", static_cast<double>(openFiles), "files");
    const std::size_t desktopsWanted =
        static_cast<std::size_t>(options.coachDesktops + options.playerDesktops);
    if (openFiles < desktopsWanted + 1000)
        fail("the open files limit (" + std::to_string(openFiles) + ") is too low for " +
             std::to_string(desktopsWanted) + " desktops");

    const std::string conninfo = bench::readFile(conninfoFile);
    if (conninfo.empty())
        fail("no server: " + conninfoFile + " is empty or missing");
    const std::string cluster = std::filesystem::path(conninfoFile).parent_path().string();
    const std::string database = "load" + std::to_string(::getpid());
    const PgParameters maintenance = parsePgConninfo(conninfo);
    const PgParameters project = withPgParameter(maintenance, "dbname", database);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/shared-load-bench-XXXXXX"));
    if (!scratch.isValid())
        fail("cannot make a scratch folder");
    try {
        std::string dataDirectory;
        {
            auto connection = PgConnection::connect(maintenance);
            dataDirectory = connection->exec("SHOW data_directory").text(0, 0);
            for (const char* setting : {"max_connections", "shared_buffers", "work_mem", "fsync",
                                        "synchronous_commit", "max_wal_size", "effective_cache_size"})
                say(std::string("postgresql ") + setting + " = " +
                    std::string(connection->exec(std::string("SHOW ") + setting).text(0, 0)));
            figure("postgres_max_connections",
                   std::stod(std::string(connection->exec("SHOW max_connections").text(0, 0))),
                   "connections");
        }
        TorvelServerOptions serverOptions;
        serverOptions.poolSize = static_cast<std::size_t>(options.pool);
        serverOptions.settings = {{"superAdminEmail", kAdministrator}};
        if (!options.realHashCost)
            serverOptions.passwordHashCost = platform::cloud::leastPasswordHashCost();
        std::unique_ptr<TorvelServerProcess> servers[2];
        for (auto& server : servers)
            server = std::make_unique<TorvelServerProcess>(maintenance, database, kAdministrator, kPassword,
                                                           serverOptions);
        figure("server_pool_size", options.pool, "connections");
        const std::string serverRole = database + "_server";
        auto superuser = PgConnection::connect(project);

        Network network({.gyms = options.gyms, .coachesPerGym = 10, .playersPerCoach = 20});
        const std::vector<bool> sits = loadbench::playersAtDesktops(options, network);

        // The gyms' documents first (a staff member's gym is known while its document stands), then the
        // accounts, then the rest of the network naming them.
        auto start = Clock::now();
        std::int64_t documents = loadbench::seedServer(
            network, *superuser, [](const std::string& path) { return path.starts_with("tenants/"); });
        auto asServer = PgConnection::connect(servers[0]->serverRole());
        const auto made = loadbench::makeAccounts(
            network, {servers[0]->address(), servers[1]->address()}, *asServer, kAdministrator, kPassword,
            sits, options.everyPlayerAccount, scratch.filePath("makers").toStdString());
        asServer.reset();
        figure("accounts_through_server", made.throughServer, "accounts");
        figure("accounts_through_server_s", made.throughServerS, "s");
        figure("accounts_in_database", made.inDatabase, "accounts");
        figure("accounts_in_database_s", made.inDatabaseS, "s");
        figure("argon2id_hash_ms", made.hashMs, "ms");
        const auto seedStart = Clock::now();
        documents += loadbench::seedServer(
            network, *superuser, [](const std::string& path) { return !path.starts_with("tenants/"); });
        // The gyms' documents change last, as each gym's quota count does all day.
        superuser->exec("UPDATE docs SET update_time = now() WHERE parent = 'tenants'");
        figure("seed_documents", static_cast<double>(documents), "documents");
        figure("seed_documents_s", secondsSince(seedStart), "s");
        figure("setup_s", secondsSince(start), "s");

        const auto idle = [&] {
            long total = loadbench::pssOf(servers[0]->pid()) + loadbench::pssOf(servers[1]->pid());
            const auto postgres = loadbench::serverMemory(dataDirectory);
            return postgres.mebibytes < 0 ? -1.0 : static_cast<double>(total) + postgres.mebibytes * 1024.0;
        };
        const double idleKib = idle();

        // The desktops, in processes of their own, the gyms dealt out among them.
        const std::string uids = scratch.filePath("uids").toStdString();
        network.writeUids(uids);
        loadbench::WorkerSetup setup;
        setup.first = servers[0]->address();
        setup.second = servers[1]->address();
        setup.uidsFile = uids;
        setup.folder = scratch.filePath("desktops").toStdString();
        setup.options = options;
        Workers workers(program, setup, std::max(1, options.clientProcesses));
        figure("client_processes", static_cast<double>(workers.pids().size()), "processes");
        start = Clock::now();
        const auto connected = workers.ask("connect");
        const int desktops = static_cast<int>(Workers::sum(connected, "desktops"));
        figure("desktops", desktops, "desktops");
        figure("connect_s", secondsSince(start), "s");
        figure("connect_retries", Workers::sum(connected, "retries"), "retries");
        start = Clock::now();
        const auto listened = workers.ask("listen");
        figure("first_snapshots_s", secondsSince(start), "s");
        std::int64_t queries = 0;
        for (const auto& lines : listened) {
            std::istringstream words(lines.at(0));
            std::string key;
            double seconds = 0;
            std::int64_t count = 0;
            words >> key >> seconds >> count;
            queries += count;
        }
        figure("live_queries", static_cast<double>(queries), "queries");
        figure("server_sockets", bench::socketsOf(servers[0]->pid()) + bench::socketsOf(servers[1]->pid()),
               "sockets");
        const std::string n = "shared_" + std::to_string(desktops);

        ConnectionSampler sampler(project, serverRole);
        std::int64_t warmupMissed = 0;
        // The cores each side kept busy meanwhile.
        auto cpu = [&] {
            double client = loadbench::cpuSecondsOf(::getpid());
            for (pid_t pid : workers.pids())
                client += loadbench::cpuSecondsOf(pid);
            return std::array<double, 3>{
                loadbench::cpuSecondsOf(servers[0]->pid()) + loadbench::cpuSecondsOf(servers[1]->pid()),
                loadbench::serverCpuSeconds(dataDirectory), client};
        };
        if (options.warmupSeconds > 0) {
            say("the desktops work at a user's pace for " + std::to_string(options.warmupSeconds) +
                " s before the measure: the servers' connections take their first commits");
            savePhase(workers, "paced", options.warmupSeconds);
            warmupMissed = settleLive(workers, 30, n + "_warmup_live");
        }
        say("the desktops work at a user's pace for " + std::to_string(options.seconds) + " s");
        const auto cpuBefore = cpu();
        const auto pacedStart = Clock::now();
        const double paced = savePhase(workers, "paced", options.seconds);
        const auto cpuAfter = cpu();
        const double pacedS = secondsSince(pacedStart);
        figure("paced_cores_servers", (cpuAfter[0] - cpuBefore[0]) / pacedS, "cores");
        figure("paced_cores_postgres", (cpuAfter[1] - cpuBefore[1]) / pacedS, "cores");
        figure("paced_cores_client", (cpuAfter[2] - cpuBefore[2]) / pacedS, "cores");
        figure(n + "_paced_saves_per_s", paced, "saves/s");
        const std::int64_t pacedMissed = settleLive(workers, 30, n + "_live");

        const double connectedKib = idle();
        if (connectedKib < 0 || idleKib < 0)
            fail("the memory of the servers or of PostgreSQL cannot be read from /proc");
        const double count = static_cast<double>(desktops);
        figure("server_memory_per_desktop_kib", connectedKib / count, "KiB");
        figure("server_memory_added_per_desktop_kib", (connectedKib - idleKib) / count, "KiB");
        figure(
            "server_processes_mib",
            static_cast<double>(loadbench::pssOf(servers[0]->pid()) + loadbench::pssOf(servers[1]->pid())) /
                1024.0,
            "MiB");
        figure("postgres_mib", loadbench::serverMemory(dataDirectory).mebibytes, "MiB");

        say("the coaches save back to back for " + std::to_string(options.burstSeconds) + " s");
        figure(n + "_saves_per_s", savePhase(workers, "burst", options.burstSeconds), "saves/s");
        settleLive(workers, 60, n + "_burst_live");
        checkLedger(workers, *superuser, "load");

        // A fault step that fails is told at the end, after the figures of the steps after it and of the
        // whole run: one step's failure does not hide what the others measured.
        std::vector<std::string> failures;
        if (options.faults) {
            // One server killed under load: its desktops go on with the other.
            const std::string killed =
                servers[0]->address().host + ":" + std::to_string(servers[0]->address().port);
            const std::string survivor =
                servers[1]->address().host + ":" + std::to_string(servers[1]->address().port);
            int onKilled = 0;
            int moved = 0;
            double movedS = 0;
            const double retriesBefore = Workers::sum(workers.ask("counts"), "counts");
            workers.ask("causes");
            say("server 1 is killed under load");
            savePhase(workers, "paced", options.faultSeconds, 10, [&] {
                onKilled = static_cast<int>(Workers::sum(workers.ask("mark " + killed), "marked"));
                const auto killedAt = Clock::now();
                servers[0]->kill();
                // Desktops move once a call or their live stream finds the server gone.
                while (secondsSince(killedAt) < 60) {
                    moved = static_cast<int>(Workers::sum(workers.ask("moved " + survivor), "moved"));
                    movedS = secondsSince(killedAt);
                    if (moved == onKilled)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            const std::int64_t failoverMissed = settleLive(workers, 60, "failover_live");
            figure("failover_desktops_on_killed", onKilled, "desktops");
            figure("failover_desktops_moved", moved, "desktops");
            figure("failover_all_moved_s", movedS, "s");
            figure("failover_save_retries", Workers::sum(workers.ask("counts"), "counts") - retriesBefore,
                   "retries");
            sayRetryCauses(workers, "failover");
            checkLedger(workers, *superuser, "failover");
            if (moved != onKilled)
                failures.push_back("failover: " + std::to_string(onKilled - moved) + " of " +
                                   std::to_string(onKilled) + " desktops stayed with the killed server");
            if (failoverMissed > 0)
                failures.push_back("failover: " + std::to_string(failoverMissed) +
                                   " saves never reached every desktop they concern");
            servers[0]->start();

            // PostgreSQL restarted under load: the servers connect again and the saves go on.
            say("PostgreSQL is restarted under load");
            double before = 0;
            double restartS = 0;
            const double restartRetriesBefore = Workers::sum(workers.ask("counts"), "counts");
            savePhase(workers, "paced", options.faultSeconds, 10, [&] {
                const auto at = Clock::now();
                const std::string command =
                    std::string(TORVEL_PG_TEST_CLUSTER) + " restart-fast '" + cluster + "'";
                if (std::system(command.c_str()) != 0)
                    fail("pg_restart: " + command + " failed");
                restartS = secondsSince(at);
                before = Workers::sum(workers.ask("acknowledged"), "acknowledged");
            });
            const double after = Workers::sum(workers.ask("acknowledged"), "acknowledged") - before;
            const std::int64_t restartMissed = settleLive(workers, 60, "pg_restart_live");
            figure("pg_restart_s", restartS, "s");
            figure("pg_restart_saves_after", after, "saves");
            figure("pg_restart_save_retries",
                   Workers::sum(workers.ask("counts"), "counts") - restartRetriesBefore, "retries");
            sayRetryCauses(workers, "pg_restart");
            superuser = PgConnection::connect(project);
            checkLedger(workers, *superuser, "pg_restart");
            if (after == 0)
                failures.push_back("pg_restart: no save was acknowledged after PostgreSQL restarted");
            if (restartMissed > 0)
                failures.push_back("pg_restart: " + std::to_string(restartMissed) +
                                   " saves never reached every desktop they concern");
        }

        const int most = sampler.most();
        figure("db_connections_max", most, "connections");
        const auto counts = workers.ask("counts");
        double refused = 0;
        for (const auto& lines : counts) {
            std::istringstream words(lines.at(0));
            std::string key;
            double retries = 0, notAcknowledged = 0;
            words >> key >> retries >> notAcknowledged;
            refused += notAcknowledged;
        }
        figure("save_not_acknowledged", refused, "saves");
        const double peakKib = loadbench::procKibibytes("/proc/self/status", "VmHWM:") +
                               Workers::sum(workers.ask("memory"), "peak");
        figure("bench_client_peak_mib", peakKib / 1024.0, "MiB");
        figure("total_s", secondsSince(began), "s");
        // Each server's pool, and its one listening connection beside it.
        if (most > 2 * (options.pool + 1))
            failures.push_back("the servers held " + std::to_string(most) +
                               " database connections, more than twice " + std::to_string(options.pool) +
                               " pooled and one listening each");
        if (pacedMissed + warmupMissed > 0)
            failures.push_back(std::to_string(pacedMissed + warmupMissed) +
                               " saves at a user's pace never reached a desktop they concern");

        workers.ask("close");
        superuser.reset();
        for (auto& server : servers)
            server.reset();
        loadbench::dropProject(maintenance, database);
        if (!failures.empty()) {
            std::string all;
            for (const auto& failure : failures)
                all += (all.empty() ? "" : "; ") + failure;
            fail(all);
        }
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(error.what());
    }
    return 0;
}

}  // namespace
