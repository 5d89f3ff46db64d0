#include "bench/shared_load/load_worker.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/shared_load/load_ledger.h"
#include "bench/shared_load/load_network.h"
#include "bench/shared_load/load_threads.h"
#include "bench/shared_load/load_tracker.h"
#include "bench/shared_load/server_memory.h"
#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/store/document_store.h"

namespace loadbench {

using namespace platform::cloud;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kPassword[] = "load-bench-password-1";
// Workers that carry the desktops' saves out (a desktop saves one thing at a time), shared by the processes.
constexpr int kSavers = 64;
// How many desktops open their live queries together, shared by the processes (see LoadRun::listen).
constexpr int kOpeningWave = 500;
// How long a save is sent again while its server or the database does not answer.
constexpr auto kSaveRetryFor = std::chrono::seconds(90);

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "shared_load_bench worker %d: FAILED: %s\n", ::getpid(), why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void say(const std::string& line) {
    std::fprintf(stderr, "shared_load_bench: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string batchId(std::mt19937_64& random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id.push_back(kDigits[random() & 0xF]);
    return id;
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

    // Keeps the desktops of the gyms g with g % count == index; the others stay unconnected.
    void keepGyms(int index, int count) {
        std::map<std::string, int> gymOf;
        for (int g = 0; g < static_cast<int>(m_network.tenants.size()); ++g)
            gymOf[m_network.tenants[g]] = g;
        for (int d = 0; d < static_cast<int>(m_desktops.size()); ++d) {
            const Desktop& desktop = *m_desktops[d];
            const std::string& tenant = desktop.isCoach ? m_network.coaches[desktop.person].tenantId
                                                        : m_network.players[desktop.person].tenantId;
            if (gymOf.at(tenant) % count == index)
                m_mine.push_back(d);
        }
    }

    // Each desktop signs in as the program does (its password hashed by the server it reaches first) and
    // opens its store; the even ones reach `first` first, the odd ones `second`.
    void connect(const ServerAddress& first, const ServerAddress& second, const QString& folder,
                 int threads) {
        std::atomic<int> failures{0};
        parallelFor(static_cast<int>(m_mine.size()), threads, [&](int i) {
            const int d = m_mine[i];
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

    // Opens the desktops' live queries, `wave` desktops at a time; answers the seconds until every first
    // snapshot came, and the queries.
    std::pair<double, int> listen(int wave) {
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
        for (int i = 0; i < static_cast<int>(m_mine.size()); ++i) {
            // The desktops open their screens a wave at a time, as a network's desktops start over a
            // morning rather than within one second: 5,000 desktops' 17,000 first queries at once outlast
            // the calls' deadline.
            if (i > 0 && i % wave == 0)
                awaitFirstSnapshots();
            const int d = m_mine[i];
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
        return {secondsSince(start), expected.load()};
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

    // Every desktop saves at a user's pace for `seconds`. Answers the commits acknowledged per second.
    double pacedPhase(int seconds) {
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
        for (int d : m_mine)
            queue.push({start + pause(d, random), d});
        const std::int64_t before = m_acknowledged;
        std::vector<std::thread> pool;
        for (int t = 0; t < m_savers; ++t) {
            pool.emplace_back([&, t] {
                std::mt19937_64 own(100 + t + 1000 * m_phases + 100000 * m_index);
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
        // Taken a gym at a time, the savers would all be coaches of the same few gyms, each save waiting for
        // the one before at the gym's count; a network's coaches saving back to back are of every gym.
        std::map<std::string, std::vector<int>> byGym;
        for (int d : m_mine) {
            if (m_desktops[d]->isCoach)
                byGym[m_network.coaches[m_desktops[d]->person].tenantId].push_back(d);
        }
        std::vector<int> coaches;
        for (std::size_t i = 0; coaches.size() < m_mine.size(); ++i) {
            const std::size_t before = coaches.size();
            for (const auto& [gym, ofGym] : byGym) {
                if (i < ofGym.size())
                    coaches.push_back(ofGym[i]);
            }
            if (coaches.size() == before)
                break;
        }
        std::vector<std::thread> pool;
        for (int t = 0; t < std::min(m_savers, static_cast<int>(coaches.size())); ++t) {
            pool.emplace_back([&, t] {
                std::mt19937_64 own(500 + t + 1000 * m_index);
                while (Clock::now() < end) {
                    const int d = coaches[next++ % coaches.size()];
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
        for (int d : m_mine) {
            if (m_desktops[d]->channel->current() == target)
                on.push_back(d);
        }
        return on;
    }

    void close() {
        parallelFor(static_cast<int>(m_mine.size()), 4, [&](int i) {
            const int d = m_mine[i];
            m_desktops[d]->listeners.clear();
            if (m_desktops[d]->store)
                m_desktops[d]->store->close();
            m_desktops[d]->store.reset();
            m_desktops[d]->writer.reset();
        });
    }

    std::size_t size() const { return m_mine.size(); }
    // This process's share of the savers, and its place among the processes (its random numbers differ).
    void share(int savers, int index) {
        m_savers = savers;
        m_index = index;
    }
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
    Options m_options;
    Network& m_network;
    std::vector<std::unique_ptr<Desktop>> m_desktops;
    std::vector<int> m_mine;  // the desktops of this process
    int m_savers = kSavers;
    int m_index = 0;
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

// The command loop. A phase runs on a thread of its own, so that the program can ask where the desktops
// stand (or how many saves went through) while it runs.
class Worker {
  public:
    Worker(const WorkerSetup& setup, Network& network) : m_setup(setup), m_run(setup.options, network) {
        m_run.chooseDesktops();
        m_run.keepGyms(setup.index, setup.count);
        m_run.share(std::max(1, kSavers / setup.count), setup.index);
    }

    void serve() {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "close") {
                finishPhase();
                m_run.close();
                answer({});
                return;
            }
            answer(handle(command, words));
        }
        fail("the program went away");
    }

  private:
    std::vector<std::string> handle(const std::string& command, std::istringstream& words) {
        if (command == "connect") {
            // Fewer sign-ins at once, all processes together, than the 50 the server lets one address have
            // under way.
            m_run.connect(m_setup.first, m_setup.second, QString::fromStdString(m_setup.folder),
                          std::max(2, 16 / m_setup.count));
            return {"desktops " + std::to_string(m_run.size()),
                    "retries " + std::to_string(m_run.signInRetries())};
        }
        if (command == "listen") {
            const auto [seconds, queries] = m_run.listen(std::max(1, kOpeningWave / m_setup.count));
            return {"listened " + std::to_string(seconds) + " " + std::to_string(queries)};
        }
        if (command == "paced" || command == "burst") {
            int seconds = 0;
            words >> seconds;
            finishPhase();
            const bool paced = command == "paced";
            m_phase = std::thread([this, paced, seconds] {
                m_phaseRate = paced ? m_run.pacedPhase(seconds) : m_run.burstPhase(seconds);
            });
            return {};
        }
        if (command == "wait") {
            finishPhase();
            return {"rate " + std::to_string(m_phaseRate)};
        }
        if (command == "acknowledged")
            return {"acknowledged " + std::to_string(m_run.acknowledged())};
        if (command == "settle") {
            int seconds = 0;
            words >> seconds;
            const auto figures = m_run.tracker().settle(std::chrono::seconds(seconds));
            std::string samples = "samples";
            for (double ms : figures.samples)
                samples += " " + std::to_string(ms);
            return {"missed " + std::to_string(figures.missed), samples};
        }
        if (command == "mark") {
            // The desktops on a server now; "moved" then counts those on another.
            std::string server;
            words >> server;
            m_marked = m_run.desktopsOn(server);
            return {"marked " + std::to_string(m_marked.size())};
        }
        if (command == "moved") {
            std::string server;
            words >> server;
            const auto on = m_run.desktopsOn(server);
            const auto moved = std::count_if(m_marked.begin(), m_marked.end(), [&](int d) {
                return std::find(on.begin(), on.end(), d) != on.end();
            });
            return {"moved " + std::to_string(moved)};
        }
        if (command == "ledger")
            return m_run.ledger().records();
        if (command == "counts")
            return {"counts " + std::to_string(m_run.retries()) + " " + std::to_string(m_run.refused())};
        if (command == "causes") {
            // Why saves were sent again since the last time asked.
            std::vector<std::string> lines;
            for (const auto& [count, why] : m_run.takeRetryCauses())
                lines.push_back("cause " + std::to_string(count) + " " + why);
            return lines;
        }
        if (command == "memory")
            return {"peak " + std::to_string(procKibibytes("/proc/self/status", "VmHWM:"))};
        fail("unknown command " + command);
    }

    void finishPhase() {
        if (m_phase.joinable())
            m_phase.join();
    }

    static void answer(const std::vector<std::string>& lines) {
        for (const auto& line : lines)
            std::cout << line << '\n';
        std::cout << "ok" << std::endl;
    }

    const WorkerSetup& m_setup;
    LoadRun m_run;
    std::thread m_phase;
    double m_phaseRate = 0;
    std::vector<int> m_marked;
};

ServerAddress parseAddress(const std::string& host, const std::string& port, const std::string& caFile) {
    return {host, std::atoi(port.c_str()), caFile};
}

}  // namespace

std::vector<bool> playersAtDesktops(const Options& options, Network& network) {
    LoadRun run(options, network);
    return run.chooseDesktops();
}

std::vector<std::string> workerArguments(const std::string& program, const WorkerSetup& setup) {
    const Options& o = setup.options;
    return {program,
            "--worker",
            std::to_string(setup.index),
            std::to_string(setup.count),
            setup.first.host,
            std::to_string(setup.first.port),
            setup.first.caFile,
            setup.second.host,
            std::to_string(setup.second.port),
            setup.second.caFile,
            setup.uidsFile,
            setup.folder,
            "--gyms",
            std::to_string(o.gyms),
            "--coach-desktops",
            std::to_string(o.coachDesktops),
            "--player-desktops",
            std::to_string(o.playerDesktops),
            "--poll-ms",
            std::to_string(o.pollMs)};
}

bool isWorkerCommandLine(int argc, char** argv) {
    return argc > 1 && std::string(argv[1]) == "--worker";
}

int workerMain(int argc, char** argv) {
    constexpr int kFixed = 12;  // the program, "--worker" and the ten words after it
    if (argc < kFixed)
        fail("a worker's command line is short");
    WorkerSetup setup;
    setup.index = std::atoi(argv[2]);
    setup.count = std::atoi(argv[3]);
    setup.first = parseAddress(argv[4], argv[5], argv[6]);
    setup.second = parseAddress(argv[7], argv[8], argv[9]);
    setup.uidsFile = argv[10];
    setup.folder = argv[11];
    std::string unknown;
    if (!parseOptions(argc, argv, kFixed, setup.options, unknown))
        fail("unknown option " + unknown);
    bench::raiseOpenFilesLimit();
    QCoreApplication application(argc, argv);
    Network network({.gyms = setup.options.gyms, .coachesPerGym = 10, .playersPerCoach = 20});
    network.readUids(setup.uidsFile);
    // The ids of what this process makes (new programs) differ from every other process's.
    network.reseed(1000 + static_cast<std::uint64_t>(setup.index));
    Worker worker(setup, network);
    worker.serve();
    return 0;
}

}  // namespace loadbench
