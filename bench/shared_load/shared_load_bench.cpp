// The gym network's server under the load of a whole network: 50 gyms, 500 coaches and 20,000 players with
// their programs and plans, then 500 desktops signed in at once (each a user of its own, with his own login
// role), each holding the live queries its role holds and writing at a user's pace; then the same desktops
// writing as fast as the server takes it. The server is a throwaway one on loopback (scripts/bench starts it
// with scripts/pg-test-cluster and stops it afterwards, whatever happens); the program ends by itself.
//
//   shared_load_bench <superuser conninfo file> [--clients 500] [--coach-clients 200] [--seconds 60]
//                     [--burst-seconds 15] [--gyms 50]
//
// A coach's desktop holds his players (newest first), his home's four counts and his pending help requests;
// a player's desktop holds his current program. A coach gives one of his players a new program (a batch of
// four writes) or edits a card about every 20 s; a player edits his own card about every 60 s. Every save
// carries a stamp; the desktops whose live queries it concerns (the player, and the coach's count or list)
// note when the snapshot showing it arrives.
//
// Prints "figure NAME VALUE UNIT" and "ratio NAME X":
//   shared_500_live_p50_ms / _p99_ms / _max_ms   commit start to the last interested desktop's snapshot,
//                                                at a user's pace                          (goal: p99 < 1000)
//   shared_500_delivery_p99_ms                   the same per desktop rather than per save
//   shared_500_missed                            saves some interested desktop never heard of  (goal: 0)
//   shared_500_writes_per_s                      commits per second at a user's pace
//   shared_500_burst_commits_per_s, _docs_per_s  the same desktops saving back to back
//   shared_500_burst_live_p99_ms                 commit to every interested snapshot meanwhile
//   server_memory_per_client_mib                 the server's proportional memory (PSS), per desktop
//   coach_home_shared_vs_embedded                the coach home's queries on the server against the
//                                                embedded store holding the same network
//   players_directory_shared_vs_embedded         the players directory's first 25 pages, likewise

#include <sys/types.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_output.h"
#include "bench/shared_load/load_network.h"
#include "bench/shared_load/load_tracker.h"
#include "bench/shared_load/server_memory.h"
#include "bench/shared_load/server_seed.h"
#include "platform/cloud/shared/pg_connection.h"
#include "platform/cloud/shared/postgres_backend.h"
#include "platform/cloud/shared/schema_migrations.h"
#include "platform/cloud/store/document_store.h"

using namespace platform::cloud;
using loadbench::dropProject;
using loadbench::makeAccount;
using loadbench::Network;
using loadbench::seedBoth;
using loadbench::Tracker;
using loadbench::userRole;
using Clock = std::chrono::steady_clock;

namespace {

using bench::figure;
using bench::median;
using bench::ratio;

constexpr char kPassword[] = "load-bench-password";
constexpr int kPool = 32;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "shared_load_bench: %s\n", why.c_str());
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

constexpr char kAdministrator[] = "admin@gyms.example";

// One desktop: its store, its live queries and what it writes.
struct Desktop {
    bool isCoach = false;
    int person = 0;                    // index into the network's coaches or players
    std::vector<int> editablePlayers;  // a coach's players whose desktops are not among the clients
    std::vector<int> clientPlayers;    // a coach's players whose desktops are
    std::unique_ptr<DocumentStore> store;
    std::vector<ListenerRegistration> listeners;
    int actions = 0;
    std::atomic<bool> busy{false};
};

struct Options {
    int clients = 500;
    int coachClients = 200;
    int seconds = 60;
    int burstSeconds = 15;
    int gyms = 50;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--clients")
            options.clients = value;
        else if (name == "--coach-clients")
            options.coachClients = value;
        else if (name == "--seconds")
            options.seconds = value;
        else if (name == "--burst-seconds")
            options.burstSeconds = value;
        else if (name == "--gyms")
            options.gyms = value;
        else
            fail("unknown option " + name);
    }
    options.coachClients = std::min(options.coachClients, options.clients);
    return options;
}

class LoadRun {
  public:
    LoadRun(Options options, Network& network, PgParameters project, std::string database)
        : m_options(options),
          m_network(network),
          m_project(std::move(project)),
          m_database(std::move(database)) {}

    // Chooses the desktops: coaches spread over the gyms, and players of those coaches.
    void chooseDesktops() {
        const int coaches = m_options.coachClients;
        const int players = m_options.clients - coaches;
        const int stride =
            std::max<int>(1, static_cast<int>(m_network.coaches.size()) / std::max(1, coaches));
        for (int c = 0; c < coaches; ++c) {
            auto desktop = std::make_unique<Desktop>();
            desktop->isCoach = true;
            desktop->person = (c * stride) % static_cast<int>(m_network.coaches.size());
            m_desktops.push_back(std::move(desktop));
        }
        for (int p = 0; p < players; ++p) {
            Desktop& coach = *m_desktops[p % std::max(1, coaches)];
            const auto& own = m_network.coaches[coach.person].players;
            const int player = own[coach.clientPlayers.size() % own.size()];
            coach.clientPlayers.push_back(player);
            auto desktop = std::make_unique<Desktop>();
            desktop->person = player;
            m_desktops.push_back(std::move(desktop));
        }
        for (int c = 0; c < coaches; ++c) {
            Desktop& coach = *m_desktops[c];
            for (int player : m_network.coaches[coach.person].players) {
                if (std::find(coach.clientPlayers.begin(), coach.clientPlayers.end(), player) ==
                    coach.clientPlayers.end())
                    coach.editablePlayers.push_back(player);
            }
            m_coachDesktopOf[coach.person] = c;
        }
        for (int d = coaches; d < static_cast<int>(m_desktops.size()); ++d)
            m_playerDesktopOf[m_desktops[d]->person] = d;
    }

    // An account per desktop's user, as the operator would make it (its login role with it), under the uid
    // the network's documents name him by; and the super administrator's, for the players directory.
    void createUsers(PgConnection& superuser) {
        for (auto& desktop : m_desktops) {
            if (desktop->isCoach) {
                const auto& coach = m_network.coaches[desktop->person];
                m_roles.push_back(makeAccount(superuser, m_database, coach.email, kPassword, "coach",
                                              coach.tenantId, coach.uid));
            } else {
                const auto& player = m_network.players[desktop->person];
                m_roles.push_back(makeAccount(superuser, m_database, player.email, kPassword, "player",
                                              player.tenantId, player.uid));
            }
        }
        makeAccount(superuser, m_database, kAdministrator, kPassword, "super", {}, "load-administrator");
    }

    void connect() {
        std::atomic<int> failures{0};
        parallelFor(static_cast<int>(m_desktops.size()), 16, [&](int d) {
            auto parameters =
                withPgParameter(withPgParameter(m_project, "user", m_roles[d]), "password", kPassword);
            auto store = DocumentStore::open([parameters]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
                auto backend = PostgresBackend::open(parameters);
                if (!backend)
                    return backend.error();
                return std::unique_ptr<DocumentBackend>(std::move(backend).value());
            });
            if (!store) {
                say("a desktop cannot open its store: " + store.error().message);
                ++failures;
                return;
            }
            m_desktops[d]->store = std::move(store).value();
        });
        if (failures > 0)
            fail(std::to_string(failures.load()) + " desktops could not connect");
    }

    void listen() {
        std::atomic<int> first{0};
        std::atomic<int> expected{0};
        auto onError = [](const StoreError& error) { say("a live query failed: " + error.message); };
        for (int d = 0; d < static_cast<int>(m_desktops.size()); ++d) {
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
                        const auto* stamp = change.document.field("loadStamp");
                        if (!stamp)
                            stamp = change.document.field("last_active");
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
        const auto start = Clock::now();
        while (first < expected) {
            if (secondsSince(start) > 300)
                fail("the desktops' first snapshots never all came");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        figure("first_snapshots_s", secondsSince(start), "s");
    }

    // One save of desktop `d`, with the desktops it concerns told what to expect before it commits.
    bool act(int d, std::mt19937& random) {
        Desktop& desktop = *m_desktops[d];
        std::vector<Write> writes;
        std::vector<Tracker::Interest> interested;
        const std::int64_t stamp = m_tracker.newStamp(d);
        if (desktop.isCoach && (desktop.actions % 2 == 0 || desktop.editablePlayers.empty())) {
            const int player = desktop.clientPlayers[random() % desktop.clientPlayers.size()];
            writes = m_network.newProgram(desktop.person, player, stamp);
            interested.push_back({Tracker::programsListener(m_playerDesktopOf.at(player)), false});
            interested.push_back({d, true});  // the coach's programs count
        } else if (desktop.isCoach) {
            const int player = desktop.editablePlayers[random() % desktop.editablePlayers.size()];
            writes = m_network.playerEdit(player, stamp);
            interested.push_back({Tracker::playersListener(d), false});
        } else {
            writes = m_network.playerEdit(desktop.person, stamp);
            const int coach = m_network.players[desktop.person].coach;
            interested.push_back({Tracker::playersListener(m_coachDesktopOf.at(coach)), false});
        }
        ++desktop.actions;
        m_tracker.expect(stamp, interested);
        auto committed = desktop.store->commit(writes);
        if (!committed) {
            m_tracker.abandon(stamp);
            say("a save failed: " + committed.error().message);
            return false;
        }
        m_documents += static_cast<std::int64_t>(writes.size());
        return true;
    }

    // Every desktop saves at a user's pace for `seconds`.
    void pacedPhase(int seconds) {
        using Due = std::pair<Clock::time_point, int>;
        std::priority_queue<Due, std::vector<Due>, std::greater<>> queue;
        std::mutex mutex;
        std::condition_variable wake;
        std::mt19937 random(11);
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        auto pause = [&](int d, std::mt19937& r) {
            const double mean = m_desktops[d]->isCoach ? 20.0 : 60.0;
            std::exponential_distribution<double> gap(1.0 / mean);
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(r)));
        };
        // Each desktop's first save after a pause like any other: the network saves at its steady rate from
        // the first second (the pause before a user's next save does not depend on when one starts looking).
        for (int d = 0; d < static_cast<int>(m_desktops.size()); ++d)
            queue.push({start + pause(d, random), d});
        std::atomic<std::int64_t> commits{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < kPool; ++t) {
            pool.emplace_back([&, t] {
                std::mt19937 own(100 + t);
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
                    if (act(d, own))
                        ++commits;
                    lock.lock();
                    queue.push({Clock::now() + pause(d, own), d});
                    wake.notify_one();
                }
            });
        }
        for (auto& thread : pool)
            thread.join();
        figure("shared_500_writes_per_s", static_cast<double>(commits) / secondsSince(start), "commits/s");
    }

    // The coaches save back to back for `seconds`.
    void burstPhase(int seconds) {
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        std::atomic<std::int64_t> commits{0};
        const std::int64_t documentsBefore = m_documents;
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < kPool; ++t) {
            pool.emplace_back([&, t] {
                std::mt19937 own(500 + t);
                while (Clock::now() < end) {
                    const int d = next++ % m_options.coachClients;
                    if (m_desktops[d]->busy.exchange(true))
                        continue;
                    // Programs only, so that every save reaches a player's desktop and a count.
                    m_desktops[d]->actions = 0;
                    if (act(d, own))
                        ++commits;
                    m_desktops[d]->busy = false;
                }
            });
        }
        for (auto& thread : pool)
            thread.join();
        const double elapsed = secondsSince(start);
        figure("shared_500_burst_commits_per_s", static_cast<double>(commits) / elapsed, "commits/s");
        figure("shared_500_burst_docs_per_s", static_cast<double>(m_documents - documentsBefore) / elapsed,
               "documents/s");
    }

    void close() {
        parallelFor(static_cast<int>(m_desktops.size()), 16, [&](int d) {
            m_desktops[d]->listeners.clear();
            if (m_desktops[d]->store)
                m_desktops[d]->store->close();
            m_desktops[d]->store.reset();
        });
    }

    std::size_t size() const { return m_desktops.size(); }
    Tracker& tracker() { return m_tracker; }

  private:
    Options m_options;
    Network& m_network;
    PgParameters m_project;
    std::string m_database;
    std::vector<std::unique_ptr<Desktop>> m_desktops;
    std::vector<std::string> m_roles;
    std::map<int, int> m_coachDesktopOf;
    std::map<int, int> m_playerDesktopOf;
    Tracker m_tracker;
    std::atomic<std::int64_t> m_documents{0};
};

void report(Tracker::Figures figures, const char* prefix) {
    auto name = [&](const char* what) { return std::string(prefix) + what; };
    figure(name("_p50_ms").c_str(), figures.p50, "ms");
    figure(name("_p99_ms").c_str(), figures.p99, "ms");
    figure(name("_max_ms").c_str(), figures.max, "ms");
    figure(name("_saves").c_str(), static_cast<double>(figures.saves), "saves");
}

}  // namespace

int loadMain(char** argv, const Options& options);

int main(int argc, char** argv) {
    if (argc < 2)
        fail(
            "usage: shared_load_bench <superuser conninfo file> [--clients N] [--coach-clients N] "
            "[--seconds S] [--burst-seconds S] [--gyms N]");
    const Options options = parseOptions(argc, argv);
    // Bounded whatever happens: a hung server or desktop ends the run instead of holding it.
    std::thread([limit = options.seconds + options.burstSeconds + 900] {
        std::this_thread::sleep_for(std::chrono::seconds(limit));
        fail("the run took longer than its bound");
    }).detach();
    return loadMain(argv, options);
}

namespace {

// The coach home's queries (its four counts and the coach's players, newest first), in milliseconds.
double coachHome(DocumentStore& store, const std::string& coach) {
    const auto start = Clock::now();
    const EncodableValue uid(coach);
    std::int64_t total = 0;
    for (const char* collection : {"players", "programs", "diets", "supplements"}) {
        auto counted = store.count(Query::collection(collection).where("coachId", FilterOp::Equal, uid));
        if (!counted)
            fail("counting the coach's " + std::string(collection) + ": " + counted.error().message);
        total += *counted;
    }
    auto players = store.runQuery(Query::collection("players")
                                      .where("coachId", FilterOp::Equal, uid)
                                      .orderBy("joinedAt", Direction::Descending));
    if (!players || players->empty() || total == 0)
        fail("the coach's players cannot be read");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The players directory's first `pages` pages of 20, newest first, each after the last of the one before.
double directoryPages(DocumentStore& store, int pages) {
    const auto start = Clock::now();
    std::optional<DocumentSnapshot> last;
    for (int page = 0; page < pages; ++page) {
        auto query = Query::collection("players").orderBy("joinedAt", Direction::Descending).limit(20);
        if (last)
            query = query.startAfter(*last);
        auto documents = store.runQuery(query);
        if (!documents || documents->size() != 20)
            fail("a page of the players directory cannot be read");
        last = documents->back();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The same screens' queries on both backends, rounds interleaved.
// The coach's home is his; the players directory the super administrator's (`directory`).
void compareWithEmbedded(DocumentStore& shared, DocumentStore& directoryReader, DocumentStore& embedded,
                         const std::string& coach) {
    coachHome(shared, coach);
    coachHome(embedded, coach);
    std::vector<double> home[2];
    std::vector<double> directory[2];
    for (int round = 0; round < 7; ++round) {
        home[0].push_back(coachHome(shared, coach));
        home[1].push_back(coachHome(embedded, coach));
        directory[0].push_back(directoryPages(directoryReader, 25));
        directory[1].push_back(directoryPages(embedded, 25));
    }
    figure("coach_home_queries_shared_ms", median(home[0]), "ms");
    figure("coach_home_queries_embedded_ms", median(home[1]), "ms");
    figure("players_directory_25_pages_shared_ms", median(directory[0]), "ms");
    figure("players_directory_25_pages_embedded_ms", median(directory[1]), "ms");
    ratio("coach_home_shared_vs_embedded", median(home[0]) / median(home[1]));
    ratio("players_directory_shared_vs_embedded", median(directory[0]) / median(directory[1]));
}

std::unique_ptr<DocumentStore> openShared(const PgParameters& parameters) {
    auto store = DocumentStore::open([parameters]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        auto backend = PostgresBackend::open(parameters);
        if (!backend)
            return backend.error();
        return std::unique_ptr<DocumentBackend>(std::move(backend).value());
    });
    if (!store)
        fail("opening a store on the server: " + store.error().message);
    return std::move(store).value();
}

}  // namespace

int loadMain(char** argv, const Options& options) {
    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty())
        fail(std::string("no server: ") + argv[1] + " is empty or missing");
    const std::string database = "load" + std::to_string(::getpid());
    const PgParameters maintenance = parsePgConninfo(text.str());
    const PgParameters project = withPgParameter(maintenance, "dbname", database);
    try {
        auto superuser = [&] {
            auto connection = PgConnection::connect(maintenance);
            createDatabaseIfMissing(*connection, database);
            auto owner = PgConnection::connect(project);
            migrateSchema(*owner);
            return owner;
        }();
        const std::string dataDirectory(superuser->exec("SHOW data_directory").text(0, 0));
        figure("server_max_connections",
               std::stod(std::string(superuser->exec("SHOW max_connections").text(0, 0))), "connections");

        QTemporaryDir scratch;
        auto embedded = DocumentStore::open(scratch.filePath(QStringLiteral("store.db")).toStdString());
        if (!embedded)
            fail("opening the embedded store: " + embedded.error().message);
        Network network({.gyms = options.gyms, .coachesPerGym = 10, .playersPerCoach = 40});
        auto start = Clock::now();
        figure("seed_documents", static_cast<double>(seedBoth(network, *superuser, **embedded)), "documents");
        figure("seed_s", secondsSince(start), "s");

        LoadRun run(options, network, project, database);
        run.chooseDesktops();
        run.createUsers(*superuser);
        {
            // As the first coach of the run and as the super administrator, each signed in as himself.
            auto signedIn = [&](const std::string& email) {
                return openShared(withPgParameter(withPgParameter(project, "user", userRole(database, email)),
                                                  "password", kPassword));
            };
            auto shared = signedIn(network.coaches[0].email);
            auto administrator = signedIn(kAdministrator);
            compareWithEmbedded(*shared, *administrator, **embedded, network.coaches[0].uid);
        }
        (*embedded)->close();

        const auto before = loadbench::serverMemory(dataDirectory);
        start = Clock::now();
        run.connect();
        figure("connect_s", secondsSince(start), "s");
        figure("server_connections",
               std::stod(std::string(superuser
                                         ->exec("SELECT count(*) FROM pg_stat_activity WHERE "
                                                "backend_type = 'client backend'")
                                         .text(0, 0))),
               "connections");
        run.listen();
        const auto listening = loadbench::serverMemory(dataDirectory);

        say("the desktops work at a user's pace for " + std::to_string(options.seconds) + " s");
        run.pacedPhase(options.seconds);
        const auto paced = run.tracker().settle(std::chrono::seconds(30));
        const auto worked = loadbench::serverMemory(dataDirectory);
        report(paced, "shared_500_live");
        figure("shared_500_delivery_p99_ms", paced.deliveryP99, "ms");
        figure("shared_500_missed", static_cast<double>(paced.missed), "saves");
        ratio("shared_500_live_p99_vs_1000ms", paced.p99 / 1000.0);

        const double clients = static_cast<double>(run.size());
        if (before.mebibytes >= 0 && worked.mebibytes >= 0) {
            figure("server_memory_before_clients_mib", before.mebibytes, "MiB");
            figure("server_memory_listening_mib", listening.mebibytes, "MiB");
            figure("server_memory_after_work_mib", worked.mebibytes, "MiB");
            figure("server_processes", worked.processes, "processes");
            figure("server_memory_per_client_mib", (worked.mebibytes - before.mebibytes) / clients, "MiB");
        } else {
            say("the server's memory cannot be read from here (another user's processes)");
        }

        say("the coaches save back to back for " + std::to_string(options.burstSeconds) + " s");
        run.burstPhase(options.burstSeconds);
        const auto burst = run.tracker().settle(std::chrono::seconds(60));
        report(burst, "shared_500_burst_live");
        figure("shared_500_burst_missed", static_cast<double>(burst.missed), "saves");

        run.close();
        superuser.reset();
        dropProject(maintenance, database);
    } catch (const PgError& error) {
        try {
            dropProject(maintenance, database);
        } catch (const PgError&) {
        }
        fail(error.what());
    }
    return 0;
}
