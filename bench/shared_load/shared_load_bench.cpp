// The gym network's servers under the load of a whole network: 200 gyms, 2,000 coaches and 40,000 players
// with their programs, days, diets and supplements (about 200,000 documents), two `korvane-cloud serve`
// processes on one database (started as the operator starts them), and 5,000 desktops, each a gRPC channel
// of its own signed in as a user of its own, half given the first server first and half the second. Each
// desktop is the layer the program's store puts over its channel: the document store straight over the
// server's client (RemoteDocumentBackend) and its live stream, without the offline cache (a SQLite file
// and its threads per desktop would not fit 5,000 in one process); its saves go through the same client
// with a batch id of their own, sent again on the same id until the server acknowledges them, as the
// program's queue sends them. The PostgreSQL server is a throwaway one on loopback (scripts/bench starts it
// with scripts/pg-test-cluster and stops it afterwards, whatever happens); the program ends by itself.
//
//   shared_load_bench <superuser conninfo file> [--gyms 200] [--coach-desktops 2000]
//                     [--player-desktops 3000] [--seconds 90] [--burst-seconds 15] [--fault-seconds 40]
//                     [--pool 16] [--poll-ms 500] [--faults 1] [--player-accounts all|desktops]
//                     [--password-hash real|least]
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

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_output.h"
#include "bench/shared_load/load_accounts.h"
#include "bench/shared_load/load_ledger.h"
#include "bench/shared_load/load_network.h"
#include "bench/shared_load/load_tracker.h"
#include "bench/shared_load/server_memory.h"
#include "bench/shared_load/server_seed.h"
#include "bench/store/process_sockets.h"
#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/shared/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using loadbench::Ledger;
using loadbench::Network;
using loadbench::Tracker;
using torvel::serverprocess::TorvelServerOptions;
using torvel::serverprocess::TorvelServerProcess;
using Clock = std::chrono::steady_clock;

namespace {

using bench::figure;

constexpr char kPassword[] = "load-bench-password-1";
constexpr char kAdministrator[] = "admin@gyms.example";
// Workers that carry the desktops' saves out (a desktop saves one thing at a time).
constexpr int kSavers = 64;
// How many desktops open their live queries together (see LoadRun::listen).
constexpr int kOpeningWave = 500;
// How long a save is sent again while its server or the database does not answer.
constexpr auto kSaveRetryFor = std::chrono::seconds(90);

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "shared_load_bench: FAILED: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void say(const std::string& line) {
    std::fprintf(stderr, "shared_load_bench: %s\n", line.c_str());
    std::fflush(stderr);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `work(i)` for i in [0, count) on `threads` threads.
void parallelFor(int count, int threads, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    }
    for (auto& thread : pool)
        thread.join();
}

std::string batchId(std::mt19937_64& random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id.push_back(kDigits[random() & 0xF]);
    return id;
}

struct Options {
    int gyms = 200;
    int coachDesktops = 2000;
    int playerDesktops = 3000;
    int seconds = 90;
    int burstSeconds = 15;
    int faultSeconds = 40;
    int pool = 16;
    int pollMs = 500;
    bool faults = true;
    // Every player with his account, as the program has them; or only those at a desktop (the others
    // documents only), for a database that cannot carry as many accounts.
    bool everyPlayerAccount = true;
    // Passwords hashed at the servers' real cost, or at the least (accounts made and signed in quickly; what
    // is measured after the desktops connect does not hash).
    bool realHashCost = true;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--gyms")
            options.gyms = value;
        else if (name == "--coach-desktops")
            options.coachDesktops = value;
        else if (name == "--player-desktops")
            options.playerDesktops = value;
        else if (name == "--seconds")
            options.seconds = value;
        else if (name == "--burst-seconds")
            options.burstSeconds = value;
        else if (name == "--fault-seconds")
            options.faultSeconds = value;
        else if (name == "--pool")
            options.pool = value;
        else if (name == "--poll-ms")
            options.pollMs = value;
        else if (name == "--faults")
            options.faults = value != 0;
        else if (name == "--player-accounts")
            options.everyPlayerAccount = std::string(argv[i + 1]) != "desktops";
        else if (name == "--password-hash")
            options.realHashCost = std::string(argv[i + 1]) != "least";
        else
            fail("unknown option " + name);
    }
    return options;
}

// One desktop: its channel (to the servers in its own order), its session, its store and its live queries,
// and the client its saves go through.
struct Desktop {
    bool isCoach = false;
    int person = 0;                    // index into the network's coaches or players
    std::vector<int> editablePlayers;  // a coach's players who sit at no desktop
    std::vector<int> clientPlayers;    // a coach's players who sit at one
    std::shared_ptr<ServerChannel> channel;
    std::unique_ptr<RemoteDocumentBackend> writer;
    std::unique_ptr<DocumentStore> store;
    std::vector<ListenerRegistration> listeners;
    int actions = 0;
    std::atomic<bool> busy{false};
};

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

class LoadRun {
  public:
    LoadRun(const Options& options, Network& network) : m_options(options), m_network(network) {}

    // Every coach of the network's first gyms at a desktop (up to coachDesktops), and active players of
    // theirs (spread over them) at the others. Answers, per player, whether he sits at a desktop.
    std::vector<bool> chooseDesktops() {
        const int coaches =
            std::min<int>(m_options.coachDesktops, static_cast<int>(m_network.coaches.size()));
        for (int c = 0; c < coaches; ++c) {
            auto desktop = std::make_unique<Desktop>();
            desktop->isCoach = true;
            desktop->person = c;
            m_desktops.push_back(std::move(desktop));
        }
        std::vector<bool> sits(m_network.players.size(), false);
        std::vector<std::size_t> taken(static_cast<std::size_t>(coaches), 0);
        for (int p = 0; p < m_options.playerDesktops && coaches > 0; ++p) {
            Desktop& coach = *m_desktops[p % coaches];
            const auto& own = m_network.coaches[coach.person].players;
            auto& next = taken[static_cast<std::size_t>(p % coaches)];
            while (next < own.size() && !m_network.players[own[next]].isActive)
                ++next;
            if (next >= own.size())
                break;
            const int player = own[next++];
            coach.clientPlayers.push_back(player);
            sits[player] = true;
            auto desktop = std::make_unique<Desktop>();
            desktop->person = player;
            m_desktops.push_back(std::move(desktop));
        }
        for (int c = 0; c < coaches; ++c) {
            Desktop& coach = *m_desktops[c];
            for (int player : m_network.coaches[coach.person].players) {
                if (!sits[player])
                    coach.editablePlayers.push_back(player);
            }
            m_coachDesktopOf[coach.person] = c;
        }
        for (int d = coaches; d < static_cast<int>(m_desktops.size()); ++d)
            m_playerDesktopOf[m_desktops[d]->person] = d;
        return sits;
    }

    // Each desktop signs in as the program does (its password hashed by the server it reaches first) and
    // opens its store; the even ones reach `first` first, the odd ones `second`.
    void connect(const ServerAddress& first, const ServerAddress& second, const QString& folder) {
        std::atomic<int> failures{0};
        // Fewer sign-ins at once than the 50 the server lets one address have under way.
        parallelFor(static_cast<int>(m_desktops.size()), 16, [&](int d) {
            Desktop& desktop = *m_desktops[d];
            const std::string& email = desktop.isCoach ? m_network.coaches[desktop.person].email
                                                       : m_network.players[desktop.person].email;
            try {
                desktop.channel = std::make_shared<ServerChannel>(d % 2 == 0 ? std::vector{first, second}
                                                                             : std::vector{second, first});
                // A user whose sign-in found the servers too busy to answer in time signs in again.
                std::string token;
                for (int attempt = 1; token.empty(); ++attempt) {
                    RemoteAccounts accounts(desktop.channel, QDir(folder).filePath(QString::number(d)));
                    try {
                        accounts.signIn(QString::fromStdString(email), QString::fromLatin1(kPassword));
                    } catch (const AuthError& error) {
                        // The server holds every address to 50 sign-ins under way or failed; past that it
                        // makes the address wait 30 s (all the desktops here share 127.0.0.1).
                        const bool busy = error.code() == "network-request-failed";
                        if ((!busy && error.code() != "too-many-requests") || attempt == 5)
                            throw;
                        ++m_signInRetries;
                        std::this_thread::sleep_for(std::chrono::seconds(busy ? 2 : 35));
                        continue;
                    }
                    token = accounts.sessionToken().value_or(std::string());
                }
                auto source = [token] { return token; };
                desktop.writer = std::make_unique<RemoteDocumentBackend>(desktop.channel, source);
                auto remote = RemoteDocumentBackend::factory(desktop.channel, source);
                DocumentStoreOptions storeOptions;
                storeOptions.pollInterval = std::chrono::milliseconds(m_options.pollMs);
                // Opening asks the server where the store stands: a busy one is asked again.
                auto open = [&] {
                    return DocumentStore::open(
                        [remote]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
                            auto backend = remote();
                            if (!backend)
                                return backend.error();
                            return std::unique_ptr<DocumentBackend>(std::move(backend).value());
                        },
                        storeOptions);
                };
                auto store = open();
                for (int attempt = 1; !store && store.error().code == "unavailable" && attempt < 5;
                     ++attempt) {
                    ++m_signInRetries;
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    store = open();
                }
                if (!store)
                    throw std::runtime_error("opening the store: " + store.error().message);
                desktop.store = std::move(store).value();
            } catch (const std::exception& error) {
                if (failures++ < 5)
                    say("desktop " + std::to_string(d) + " (" + email + "): " + error.what());
            }
        });
        if (failures > 0)
            fail(std::to_string(failures.load()) + " desktops could not sign in or open their store");
    }

    void listen() {
        std::atomic<int> first{0};
        std::atomic<int> expected{0};
        auto onError = [](const StoreError& error) { say("a live query failed: " + error.message); };
        const auto start = Clock::now();
        // Until the live queries opened so far have their first snapshots.
        auto awaitFirstSnapshots = [&] {
            while (first < expected) {
                if (secondsSince(start) > 600)
                    fail("the desktops' first snapshots never all came (" + std::to_string(first.load()) +
                         " of " + std::to_string(expected.load()) + ")");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        for (int d = 0; d < static_cast<int>(m_desktops.size()); ++d) {
            // The desktops open their screens a wave at a time, as a network's desktops start over a
            // morning rather than within one second: 5,000 desktops' 17,000 first queries at once outlast
            // the calls' deadline.
            if (d > 0 && d % kOpeningWave == 0)
                awaitFirstSnapshots();
            Desktop& desktop = *m_desktops[d];
            auto hold = [&](StoreResult<ListenerRegistration> registration) {
                if (!registration)
                    fail("listening: " + registration.error().message);
                desktop.listeners.push_back(std::move(registration).value());
                ++expected;
            };
            auto stampsOf = [this, &first](int listener) {
                return [this, &first, listener, delivered = false](const QuerySnapshot& snapshot) mutable {
                    if (!delivered) {
                        delivered = true;
                        ++first;
                    }
                    for (const auto& change : snapshot.changes) {
                        const auto* stamp = change.document.field("last_active");
                        if (change.type != DocumentChange::Type::Removed && stamp &&
                            stamp->is<std::int64_t>())
                            m_tracker.arrived(listener, stamp->as<std::int64_t>());
                    }
                };
            };
            if (desktop.isCoach) {
                const EncodableValue uid(m_network.coaches[desktop.person].uid);
                hold(desktop.store->listenQuery(Query::collection("players")
                                                    .where("coachId", FilterOp::Equal, uid)
                                                    .orderBy("joinedAt", Direction::Descending),
                                                stampsOf(Tracker::playersListener(d)), onError));
                for (const char* collection : {"players", "programs", "diets", "supplements"}) {
                    const bool programs = std::string(collection) == "programs";
                    hold(desktop.store->listenCount(
                        Query::collection(collection).where("coachId", FilterOp::Equal, uid),
                        [this, &first, d, programs, delivered = false](std::int64_t count) mutable {
                            if (!delivered) {
                                delivered = true;
                                ++first;
                            }
                            if (programs)
                                m_tracker.counted(d, count);
                        },
                        onError));
                }
                hold(desktop.store->listenQuery(
                    Query::collection("help_requests")
                        .where("coachId", FilterOp::Equal, uid)
                        .where("status", FilterOp::Equal, EncodableValue(std::string("pending"))),
                    stampsOf(Tracker::helpListener(d)), onError));
            } else {
                const EncodableValue uid(m_network.players[desktop.person].uid);
                hold(desktop.store->listenQuery(Query::collection("programs")
                                                    .where("playerId", FilterOp::Equal, uid)
                                                    .orderBy("startDate", Direction::Descending)
                                                    .limit(1),
                                                stampsOf(Tracker::programsListener(d)), onError));
            }
        }
        awaitFirstSnapshots();
        figure("first_snapshots_s", secondsSince(start), "s");
        figure("live_queries", expected.load(), "queries");
    }

    // One save of desktop `d`, with the desktops it concerns told what to expect before it commits; sent
    // again on the same batch id while no server answers. True when acknowledged.
    bool act(int d, std::mt19937_64& random) {
        Desktop& desktop = *m_desktops[d];
        std::vector<Write> writes;
        std::vector<Tracker::Interest> interested;
        const std::int64_t stamp = m_tracker.newStamp(d);
        bool program = false;
        std::string card;
        if (desktop.isCoach && (desktop.actions % 2 == 0 || desktop.editablePlayers.empty()) &&
            !desktop.clientPlayers.empty()) {
            const int player = desktop.clientPlayers[random() % desktop.clientPlayers.size()];
            writes = m_network.newProgram(desktop.person, player, stamp);
            interested.push_back({Tracker::programsListener(m_playerDesktopOf.at(player)), false});
            interested.push_back({d, true});  // the coach's programs count
            program = true;
        } else if (desktop.isCoach) {
            const int player = desktop.editablePlayers[random() % desktop.editablePlayers.size()];
            writes = m_network.playerEdit(player, stamp);
            interested.push_back({Tracker::playersListener(d), false});
            card = writes.front().path;
        } else {
            writes = m_network.playerEdit(desktop.person, stamp);
            const int coach = m_network.players[desktop.person].coach;
            interested.push_back({Tracker::playersListener(m_coachDesktopOf.at(coach)), false});
            card = writes.front().path;
        }
        ++desktop.actions;
        m_tracker.expect(stamp, interested);
        const std::string id = batchId(random);
        const auto giveUp = Clock::now() + kSaveRetryFor;
        std::string why;
        while (true) {
            auto committed = desktop.writer->commitOnce(writes, id);
            if (committed) {
                ++m_acknowledged;
                m_documents += static_cast<std::int64_t>(writes.size());
                if (program)
                    m_ledger.program(stamp, m_network.coaches[desktop.person].tenantId, true);
                else
                    m_ledger.edit(card, stamp, true);
                return true;
            }
            why = committed.error().code + ": " + committed.error().message;
            const bool absent = committed.error().code == "unavailable" ||
                                committed.error().code == "deadline-exceeded" ||
                                committed.error().code == "aborted";
            if (!absent || Clock::now() > giveUp)
                break;
            ++m_retries;
            {
                std::lock_guard lock(m_failuresMutex);
                ++m_failures[why.substr(0, why.find_first_of("0123456789;"))];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        m_tracker.abandon(stamp);
        if (program)
            m_ledger.program(stamp, m_network.coaches[desktop.person].tenantId, false);
        else
            m_ledger.edit(card, stamp, false);
        if (m_refused++ < 10)
            say("a save was not acknowledged: " + why);
        return false;
    }

    // Every desktop saves at a user's pace for `seconds`; `midway`, when given, runs after `midwaySecond`
    // seconds while the saves go on. Answers the commits acknowledged per second.
    double pacedPhase(int seconds, int midwaySecond = 0, const std::function<void()>& midway = {}) {
        using Due = std::pair<Clock::time_point, int>;
        std::priority_queue<Due, std::vector<Due>, std::greater<>> queue;
        std::mutex mutex;
        std::condition_variable wake;
        std::mt19937_64 random(11);
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        auto pause = [&](int d, std::mt19937_64& r) {
            const double mean = m_desktops[d]->isCoach ? 20.0 : 60.0;
            std::exponential_distribution<double> gap(1.0 / mean);
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(r)));
        };
        // Each desktop's first save after a pause like any other: the network saves at its steady rate from
        // the first second.
        for (int d = 0; d < static_cast<int>(m_desktops.size()); ++d)
            queue.push({start + pause(d, random), d});
        const std::int64_t before = m_acknowledged;
        std::vector<std::thread> pool;
        for (int t = 0; t < kSavers; ++t) {
            pool.emplace_back([&, t] {
                std::mt19937_64 own(100 + t + 1000 * m_phases);
                std::unique_lock lock(mutex);
                while (true) {
                    if (Clock::now() >= end)
                        return;
                    if (queue.empty() || queue.top().first > Clock::now()) {
                        wake.wait_until(lock, queue.empty() ? end : std::min(end, queue.top().first));
                        continue;
                    }
                    const int d = queue.top().second;
                    queue.pop();
                    lock.unlock();
                    act(d, own);
                    lock.lock();
                    queue.push({Clock::now() + pause(d, own), d});
                    wake.notify_one();
                }
            });
        }
        if (midway) {
            std::this_thread::sleep_until(start + std::chrono::seconds(midwaySecond));
            midway();
        }
        for (auto& thread : pool)
            thread.join();
        ++m_phases;
        return static_cast<double>(m_acknowledged - before) / secondsSince(start);
    }

    // The coaches save back to back for `seconds`; answers the saves acknowledged per second.
    double burstPhase(int seconds) {
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        const std::int64_t before = m_acknowledged;
        std::atomic<int> next{0};
        const int coaches = std::min<int>(m_options.coachDesktops, static_cast<int>(m_desktops.size()));
        std::vector<std::thread> pool;
        for (int t = 0; t < std::min(kSavers, coaches); ++t) {
            pool.emplace_back([&, t] {
                std::mt19937_64 own(500 + t);
                while (Clock::now() < end) {
                    const int d = next++ % coaches;
                    if (m_desktops[d]->busy.exchange(true))
                        continue;
                    // Programs only, so that every save reaches a player's desktop and a count.
                    m_desktops[d]->actions = 0;
                    act(d, own);
                    m_desktops[d]->busy = false;
                }
            });
        }
        for (auto& thread : pool)
            thread.join();
        return static_cast<double>(m_acknowledged - before) / secondsSince(start);
    }

    // The desktops using the server at `target` now.
    std::vector<int> desktopsOn(const std::string& target) const {
        std::vector<int> on;
        for (int d = 0; d < static_cast<int>(m_desktops.size()); ++d) {
            if (m_desktops[d]->channel->current() == target)
                on.push_back(d);
        }
        return on;
    }

    void close() {
        parallelFor(static_cast<int>(m_desktops.size()), 16, [&](int d) {
            m_desktops[d]->listeners.clear();
            if (m_desktops[d]->store)
                m_desktops[d]->store->close();
            m_desktops[d]->store.reset();
            m_desktops[d]->writer.reset();
        });
    }

    std::size_t size() const { return m_desktops.size(); }
    Tracker& tracker() { return m_tracker; }
    const Ledger& ledger() const { return m_ledger; }
    std::int64_t acknowledged() const { return m_acknowledged; }
    std::int64_t retries() const { return m_retries; }
    std::int64_t refused() const { return m_refused; }
    std::int64_t documents() const { return m_documents; }
    std::int64_t signInRetries() const { return m_signInRetries; }
    // Why saves were sent again since the last call, most frequent first (numbers such as ports left out).
    std::vector<std::pair<std::int64_t, std::string>> takeRetryCauses() {
        std::lock_guard lock(m_failuresMutex);
        std::vector<std::pair<std::int64_t, std::string>> causes;
        for (const auto& [why, count] : m_failures)
            causes.emplace_back(count, why);
        m_failures.clear();
        std::sort(causes.rbegin(), causes.rend());
        return causes;
    }

  private:
    const Options& m_options;
    Network& m_network;
    std::vector<std::unique_ptr<Desktop>> m_desktops;
    std::map<int, int> m_coachDesktopOf;
    std::map<int, int> m_playerDesktopOf;
    Tracker m_tracker;
    Ledger m_ledger;
    std::atomic<std::int64_t> m_acknowledged{0};
    std::atomic<std::int64_t> m_retries{0};
    std::atomic<std::int64_t> m_refused{0};
    std::atomic<std::int64_t> m_documents{0};
    std::atomic<std::int64_t> m_signInRetries{0};
    std::mutex m_failuresMutex;
    std::map<std::string, std::int64_t> m_failures;
    int m_phases = 0;
};

// The live figures of a phase under `prefix`; fails when a save went unheard and `missedFails`.
void reportLive(const Tracker::Figures& figures, const std::string& prefix) {
    figure(prefix + "_p50_ms", figures.p50, "ms");
    figure(prefix + "_p99_ms", figures.p99, "ms");
    figure(prefix + "_max_ms", figures.max, "ms");
    figure(prefix + "_saves", static_cast<double>(figures.saves), "saves");
    figure(prefix + "_missed", static_cast<double>(figures.missed), "saves");
}

// What the database holds against every save so far, under `prefix`; fails on any loss, double or part.
void checkLedger(const LoadRun& run, PgConnection& superuser, const std::string& prefix) {
    const auto check = run.ledger().check(superuser);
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

long peakMemoryKib() {
    return loadbench::procKibibytes("/proc/self/status", "VmHWM:");
}

int loadMain(const std::string& conninfoFile, const Options& options);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        fail(
            "usage: shared_load_bench <superuser conninfo file> [--gyms N] [--coach-desktops N] "
            "[--player-desktops N] [--seconds S] [--burst-seconds S] [--fault-seconds S] [--pool N] "
            "[--poll-ms MS] [--faults 0|1] [--player-accounts all|desktops] [--password-hash real|least]");
    const Options options = parseOptions(argc, argv);
    // Bounded whatever happens: a hung server or desktop ends the run instead of holding it.
    std::thread([limit = options.seconds + options.burstSeconds + 2 * options.faultSeconds + 3600] {
        std::this_thread::sleep_for(std::chrono::seconds(limit));
        fail("the run took longer than its bound");
    }).detach();
    QCoreApplication application(argc, argv);
    return loadMain(argv[1], options);
}

namespace {

int loadMain(const std::string& conninfoFile, const Options& options) {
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
        LoadRun run(options, network);
        const std::vector<bool> sits = run.chooseDesktops();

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
        start = Clock::now();
        run.connect(servers[0]->address(), servers[1]->address(), scratch.filePath("desktops"));
        figure("desktops", static_cast<double>(run.size()), "desktops");
        figure("connect_s", secondsSince(start), "s");
        figure("connect_retries", static_cast<double>(run.signInRetries()), "retries");
        run.listen();
        figure("server_sockets", bench::socketsOf(servers[0]->pid()) + bench::socketsOf(servers[1]->pid()),
               "sockets");
        const std::string n = "shared_" + std::to_string(run.size());

        ConnectionSampler sampler(project, serverRole);
        say("the desktops work at a user's pace for " + std::to_string(options.seconds) + " s");
        // The cores each side kept busy meanwhile.
        auto cpu = [&] {
            return std::array<double, 3>{
                loadbench::cpuSecondsOf(servers[0]->pid()) + loadbench::cpuSecondsOf(servers[1]->pid()),
                loadbench::serverCpuSeconds(dataDirectory), loadbench::cpuSecondsOf(::getpid())};
        };
        const auto cpuBefore = cpu();
        const auto pacedStart = Clock::now();
        const double paced = run.pacedPhase(options.seconds);
        const auto cpuAfter = cpu();
        const double pacedS = secondsSince(pacedStart);
        figure("paced_cores_servers", (cpuAfter[0] - cpuBefore[0]) / pacedS, "cores");
        figure("paced_cores_postgres", (cpuAfter[1] - cpuBefore[1]) / pacedS, "cores");
        figure("paced_cores_client", (cpuAfter[2] - cpuBefore[2]) / pacedS, "cores");
        const auto live = run.tracker().settle(std::chrono::seconds(30));
        figure(n + "_paced_saves_per_s", paced, "saves/s");
        reportLive(live, n + "_live");

        const double connectedKib = idle();
        if (connectedKib < 0 || idleKib < 0)
            fail("the memory of the servers or of PostgreSQL cannot be read from /proc");
        const double count = static_cast<double>(run.size());
        figure("server_memory_per_desktop_kib", connectedKib / count, "KiB");
        figure("server_memory_added_per_desktop_kib", (connectedKib - idleKib) / count, "KiB");
        figure(
            "server_processes_mib",
            static_cast<double>(loadbench::pssOf(servers[0]->pid()) + loadbench::pssOf(servers[1]->pid())) /
                1024.0,
            "MiB");
        figure("postgres_mib", loadbench::serverMemory(dataDirectory).mebibytes, "MiB");

        say("the coaches save back to back for " + std::to_string(options.burstSeconds) + " s");
        figure(n + "_saves_per_s", run.burstPhase(options.burstSeconds), "saves/s");
        reportLive(run.tracker().settle(std::chrono::seconds(60)), n + "_burst_live");
        checkLedger(run, *superuser, "load");

        // A fault step that fails is told at the end, after the figures of the steps after it and of the
        // whole run: one step's failure does not hide what the others measured.
        std::vector<std::string> failures;
        if (options.faults) {
            // One server killed under load: its desktops go on with the other.
            const std::string killed =
                servers[0]->address().host + ":" + std::to_string(servers[0]->address().port);
            const std::string survivor =
                servers[1]->address().host + ":" + std::to_string(servers[1]->address().port);
            std::vector<int> onKilled;
            int moved = 0;
            double movedS = 0;
            say("server 1 is killed under load");
            run.pacedPhase(options.faultSeconds, 10, [&] {
                onKilled = run.desktopsOn(killed);
                const auto killedAt = Clock::now();
                servers[0]->kill();
                // Desktops move once a call or their live stream finds the server gone.
                while (secondsSince(killedAt) < 60) {
                    std::vector<bool> there(run.size(), false);
                    for (int d : run.desktopsOn(survivor))
                        there[d] = true;
                    moved = static_cast<int>(
                        std::count_if(onKilled.begin(), onKilled.end(), [&](int d) { return there[d]; }));
                    movedS = secondsSince(killedAt);
                    if (moved == static_cast<int>(onKilled.size()))
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            const auto failover = run.tracker().settle(std::chrono::seconds(60));
            figure("failover_desktops_on_killed", static_cast<double>(onKilled.size()), "desktops");
            figure("failover_desktops_moved", moved, "desktops");
            figure("failover_all_moved_s", movedS, "s");
            reportLive(failover, "failover_live");
            figure("failover_save_retries", static_cast<double>(run.retries()), "retries");
            for (const auto& [count, why] : run.takeRetryCauses())
                say("failover: " + std::to_string(count) + " saves sent again after: " + why);
            checkLedger(run, *superuser, "failover");
            if (moved != static_cast<int>(onKilled.size()))
                failures.push_back("failover: " + std::to_string(onKilled.size() - moved) + " of " +
                                   std::to_string(onKilled.size()) +
                                   " desktops stayed with the killed server");
            if (failover.missed > 0)
                failures.push_back("failover: " + std::to_string(failover.missed) +
                                   " saves never reached every desktop they concern");
            servers[0]->start();

            // PostgreSQL restarted under load: the servers connect again and the saves go on.
            say("PostgreSQL is restarted under load");
            run.takeRetryCauses();
            std::int64_t before = 0;
            double restartS = 0;
            const std::int64_t retriesBefore = run.retries();
            run.pacedPhase(options.faultSeconds, 10, [&] {
                const auto at = Clock::now();
                const std::string command =
                    std::string(TORVEL_PG_TEST_CLUSTER) + " restart-fast '" + cluster + "'";
                if (std::system(command.c_str()) != 0)
                    fail("pg_restart: " + command + " failed");
                restartS = secondsSince(at);
                before = run.acknowledged();
            });
            const std::int64_t after = run.acknowledged() - before;
            const auto restarted = run.tracker().settle(std::chrono::seconds(60));
            figure("pg_restart_s", restartS, "s");
            figure("pg_restart_saves_after", static_cast<double>(after), "saves");
            figure("pg_restart_save_retries", static_cast<double>(run.retries() - retriesBefore), "retries");
            for (const auto& [count, why] : run.takeRetryCauses())
                say("pg_restart: " + std::to_string(count) + " saves sent again after: " + why);
            reportLive(restarted, "pg_restart_live");
            superuser = PgConnection::connect(project);
            checkLedger(run, *superuser, "pg_restart");
            if (after == 0)
                failures.push_back("pg_restart: no save was acknowledged after PostgreSQL restarted");
            if (restarted.missed > 0)
                failures.push_back("pg_restart: " + std::to_string(restarted.missed) +
                                   " saves never reached every desktop they concern");
        }

        const int most = sampler.most();
        figure("db_connections_max", most, "connections");
        figure("save_not_acknowledged", static_cast<double>(run.refused()), "saves");
        figure("bench_client_peak_mib", static_cast<double>(peakMemoryKib()) / 1024.0, "MiB");
        figure("total_s", secondsSince(began), "s");
        // Each server's pool, and its one listening connection beside it.
        if (most > 2 * (options.pool + 1))
            failures.push_back("the servers held " + std::to_string(most) +
                               " database connections, more than twice " + std::to_string(options.pool) +
                               " pooled and one listening each");
        if (live.missed > 0)
            failures.push_back(std::to_string(live.missed) +
                               " saves at a user's pace never reached a desktop they concern");

        run.close();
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
        try {
            loadbench::dropProject(maintenance, database);
        } catch (const std::exception&) {
        }
        fail(error.what());
    }
    return 0;
}

}  // namespace
