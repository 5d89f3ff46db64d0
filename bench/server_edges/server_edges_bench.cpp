// Two faults at the edges of the gym network's server (`korvane-cloud serve`, set up as the operator sets it
// up, in front of a project database on a throwaway PostgreSQL server on loopback: scripts/bench starts one
// for this program alone and stops it afterwards, whatever happens). Each step fails the program, with a
// line that says why, when its check fails.
//
//   server_edges_bench <superuser conninfo file> [--stalled N] [--changes N] [--idle-connections N]
//
// 1. Desktops that stop reading their live streams. N signed-in coaches (200 by default), spread over eight
//    gyms, each open their live stream, take its first announcement and never read again: their gRPC
//    clients pull no more messages, so the HTTP/2 windows of their streams fill (each asks for a window of
//    1 KiB, about a hundred announcements, so that this happens within the changes made here; a desktop's
//    64 KiB fill the same way, only later). Meanwhile a coach of each gym keeps changing his players on
//    the program's backend and the gym's owner, on another, listens to the gym's players; each of those
//    commits also stamps an exercise of that coach, which every coach of the gym may read. The stalled
//    coaches are told of that exercise (on their gym's common channel), never of the other coach's players,
//    which they may not read: without it nothing they may hear would change and no window would fill.
//      stalled_readers_server_mib_before, stalled_readers_server_mib_after_N,
//      stalled_readers_server_mib_after_4N
//          the server's proportional set size with the streams open, after N changes (2,000 by default;
//          stalled_readers_changes_N) and after 4N; the step fails when it grew by more than 8 MiB from N to
//          4N: a stream holds one write in flight and the latest number, whatever its reader does
//      stalled_readers_others_live_p50_ms, stalled_readers_others_live_p99_ms,
//      stalled_readers_others_live_max_ms
//          a coach's commit until the owner's snapshot shows it, over the 4N changes; the step fails when
//          one never shows within 10 s
//      stalled_readers_reference_live_p50_ms, stalled_readers_reference_live_p99_ms
//          the same over N changes made before any reader stalled
//      stalled_readers_announcements_median
//          what a stalled reader got in all when it reads again at the end, out of the changes of its gym
//          (stalled_readers_changes_per_gym): each must get the newest change number its user may hear
//          (its gym's exercise, as the change feed answers it for its user: the server tells no desktop the
//          numbers of documents it may not read), which must be later than what it heard before it
//          stalled, and get fewer announcements than changes (else its window never filled and the step
//          showed nothing)
// 2. Idle connections. 9,000 TLS handshakes made with OpenSSL that never go on to HTTP/2, 1,000 gRPC
//    channels that connect and never call (10,000 TLS connections; --idle-connections sets the total) and
//    1,000 TCP connections that never start TLS, all held at once, while a coach keeps changing his players
//    and his gym's owner listens. The server runs with --handshake-timeout-seconds 60 (which closes the
//    TCP connections) and --idle-connection-seconds 60 (the TLS connections, whose idle time starts with
//    their handshake, and the channels).
//      idle_connections_open_s            how long opening them all took (the step fails when one was
//                                         closed by then: they were not all held at once)
//      idle_connections_server_sockets    the sockets the server holds with them open
//      idle_connections_server_mib        its proportional set size then
//      idle_connections_sign_in_ms        a desktop signing in while they are held
//      idle_connections_live_p50_ms, idle_connections_live_p99_ms, idle_connections_live_max_ms
//                                         the coach's commit until the owner's snapshot shows it, from the
//                                         first connection opened until after the time outs
//      idle_connections_still_open        how many of them the server had not closed 15 s after the longer
//                                         time out (goal 0; the step fails otherwise)
//      idle_connections_server_sockets_after

#include <unistd.h>

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_output.h"
#include "bench/bench_run.h"
#include "bench/shared_load/server_memory.h"
#include "bench/store/players_seen.h"
#include "bench/store/process_sockets.h"
#include "bench/store/server_desktop.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tools/server_process/idle_connection.h"
#include "tools/server_process/torvel_server_process.h"

using namespace platform::cloud;
using bench::Clock;
using bench::millisecondsSince;
using bench::ServerDesktop;
using torvel::serverprocess::IdleConnection;
using torvel::serverprocess::TorvelServerOptions;
using torvel::serverprocess::TorvelServerProcess;
namespace proto = ::torvel::rpc;

namespace {

const std::string kAdmin = "admin@edges.bench";
const std::string kPassword = "bench-pass-1";
constexpr int kGyms = 8;
constexpr int kPlayersPerGym = 20;
// The server's own pool, as `korvane-cloud serve` sizes it when the operator names no size.
constexpr std::size_t kPoolSize = 16;
// The server's time outs here: long enough for all the idle connections to be open at once before the
// first is closed, short enough to wait for.
constexpr int kHandshakeTimeoutSeconds = 60;
constexpr int kIdleTimeoutSeconds = 60;
constexpr auto kLiveLimit = std::chrono::seconds(10);
constexpr double kMostGrowthMib = 8;
constexpr int kStalledWindowBytes = 1024;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "server_edges_bench: FAILED: %s\n", why.c_str());
    std::exit(1);
}

void say(const std::string& line) {
    std::fprintf(stderr, "server_edges_bench: %s\n", line.c_str());
}

std::string gymId(int gym) {
    return "edges-gym-" + std::to_string(gym);
}
std::string ownerOf(int gym) {
    return "owner" + std::to_string(gym) + "@edges.bench";
}
std::string coachOf(int gym) {
    return "coach" + std::to_string(gym) + "@edges.bench";
}
std::string stalledOf(int gym, int number) {
    return "stalled" + std::to_string(gym) + "-" + std::to_string(number) + "@edges.bench";
}

// Runs `work(i)` for i in [0, count) on `threads` threads; the first exception fails the program.
void inParallel(int count, int threads, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < std::min(count, threads); ++t) {
        workers.emplace_back([&] {
            try {
                for (int i = next++; i < count; i = next++)
                    work(i);
            } catch (const std::exception& error) {
                fail(error.what());
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
}

// The coach's exercise, which every coach of his gym may read, stamped like a player's card.
Write gymExercise(int gym, const std::string& coachUid, std::int64_t stamp) {
    EncodableMap exercise;
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"tenantId", gymId(gym)},
                                     {"coachId", coachUid},
                                     {"name", "Exercise of " + gymId(gym)}})
        exercise.emplace(EncodableValue(key), EncodableValue(value));
    exercise.emplace(EncodableValue("weight"), EncodableValue(stamp));
    return Write::set("exercises/" + gymId(gym) + "-exercise", std::move(exercise));
}

Write playerCard(int gym, const std::string& coachUid, int player, std::int64_t stamp) {
    const std::string id = gymId(gym) + "-player-" + std::to_string(player);
    EncodableMap card;
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"tenantId", gymId(gym)},
                                     {"coachId", coachUid},
                                     {"name", "Player " + std::to_string(player)},
                                     {"email", id + "@edges.bench"}})
        card.emplace(EncodableValue(key), EncodableValue(value));
    card.emplace(EncodableValue("weight"), EncodableValue(stamp));
    return Write::set("players/" + id, std::move(card));
}

// A gym's coach changing his players on his desktop and the gym's owner listening to them on hers: each
// change is timed from the commit until the owner's snapshot shows it.
class LiveProbe {
  public:
    LiveProbe(const TorvelServerProcess& server, const QString& folder, int gym)
        : m_gym(gym),
          m_coach(server, QDir(folder).filePath(QStringLiteral("coach-%1").arg(gym))),
          m_owner(server, QDir(folder).filePath(QStringLiteral("owner-%1").arg(gym))) {
        m_coachUid = m_coach.signIn(coachOf(gym), kPassword);
        m_owner.signIn(ownerOf(gym), kPassword);
        std::vector<Write> seed;
        for (int i = 0; i < kPlayersPerGym; ++i)
            seed.push_back(playerCard(gym, m_coachUid, i, -1));
        if (auto done = m_coach.documents().commit(seed); !done)
            fail("the players of " + gymId(gym) + ": " + done.error().message);
        auto registration = m_owner.documents().listenQuery(
            Query::collection("players").where("tenantId", FilterOp::Equal, EncodableValue(gymId(gym))),
            [this](const QuerySnapshot& snapshot) { heard(snapshot); },
            [](const StoreError& error) { fail("an owner's live query failed: " + error.message); });
        if (!registration)
            fail("an owner cannot listen: " + registration.error().message);
        m_registration = std::move(registration).value();
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(30), [this] { return m_seen >= -1; }))
            fail("the owner of " + gymId(gym) + " never saw the coach's players");
    }
    ~LiveProbe() { m_registration.remove(); }

    // One change, timed; fails the program when the owner never sees it. With `toEveryCoach`, the commit also
    // stamps the coach's exercise, which every coach of the gym may read (and so is told of).
    double change(bool toEveryCoach = false) {
        const std::int64_t stamp = ++m_stamp;
        const int player = static_cast<int>(m_random() % kPlayersPerGym);
        std::vector<Write> writes{playerCard(m_gym, m_coachUid, player, stamp)};
        if (toEveryCoach)
            writes.push_back(gymExercise(m_gym, m_coachUid, stamp));
        const auto start = Clock::now();
        if (auto done = m_coach.documents().commit(writes); !done)
            fail("a coach's commit: " + done.error().message);
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, kLiveLimit, [&] { return m_seen >= stamp; }))
            fail("a change of " + gymId(m_gym) + " never reached its owner's desktop (missed)");
        return std::chrono::duration<double, std::milli>(m_at - start).count();
    }

    ServerDesktop& coach() { return m_coach; }

  private:
    void heard(const QuerySnapshot& snapshot) {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        m_seen = bench::newestStampSeen(snapshot, m_seen, kPlayersPerGym);
        m_at = now;
        m_arrived.notify_all();
    }

    const int m_gym;
    ServerDesktop m_coach;
    ServerDesktop m_owner;
    std::string m_coachUid;
    ListenerRegistration m_registration;
    std::mt19937 m_random{7};
    std::int64_t m_stamp = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::int64_t m_seen = -2;
    Clock::time_point m_at;
};

// A channel to the server with a connection of its own, as each desktop has; `windowBytes` > 0 asks for
// that small a window on each stream.
std::shared_ptr<grpc::Channel> ownChannel(const TorvelServerProcess& server, int windowBytes = 0) {
    QFile authority(QString::fromStdString(server.address().caFile));
    if (!authority.open(QIODevice::ReadOnly))
        fail("the server's certificate authority cannot be read");
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = authority.readAll().toStdString();
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (windowBytes > 0) {
        arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
        arguments.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, windowBytes);
    }
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(server.port()), grpc::SslCredentials(tls),
                                     arguments);
}

// A signed-in desktop whose live stream took its first announcement and is never read again, until
// readToLatest().
class StalledReader {
  public:
    StalledReader(const TorvelServerProcess& server, const std::string& email)
        : m_channel(ownChannel(server, kStalledWindowBytes)) {
        proto::SignInRequest request;
        request.set_email(email);
        request.set_password(kPassword);
        proto::SignInReply reply;
        grpc::ClientContext signIn;
        signIn.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
        if (const auto status = proto::Accounts::NewStub(m_channel)->SignIn(&signIn, request, &reply);
            !status.ok())
            throw std::runtime_error("signing in as " + email + ": " + status.error_message());
        m_token = reply.session_token();
        m_live = proto::Live::NewStub(m_channel);
        m_context.AddMetadata("authorization", "Bearer " + m_token);
        m_stream = m_live->Listen(&m_context, proto::ListenRequest());
        proto::Announcement first;
        if (!m_stream->Read(&first))
            throw std::runtime_error("the live stream of " + email +
                                     " did not open: " + m_stream->Finish().error_message());
        m_heard = 1;
        m_lastHeard = first.sequence();
    }
    ~StalledReader() { m_context.TryCancel(); }

    const std::string& token() const { return m_token; }
    grpc::Channel& channel() { return *m_channel; }
    // The number of the last announcement it read.
    std::int64_t lastHeard() const { return m_lastHeard; }

    // Reads what waited until the announcement of `latest`; how many announcements it got in all, -1 when the
    // stream ended first. Cancelled from elsewhere (cancel()) when it takes too long.
    long readToLatest(std::int64_t latest) {
        if (m_lastHeard >= latest)
            return m_heard;
        proto::Announcement announcement;
        while (m_stream->Read(&announcement)) {
            ++m_heard;
            m_lastHeard = announcement.sequence();
            if (m_lastHeard >= latest)
                return m_heard;
        }
        return -1;
    }
    void cancel() { m_context.TryCancel(); }

  private:
    std::shared_ptr<grpc::Channel> m_channel;
    std::string m_token;
    std::unique_ptr<proto::Live::Stub> m_live;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReader<proto::Announcement>> m_stream;
    long m_heard = 0;
    std::int64_t m_lastHeard = 0;
};

double serverMib(const TorvelServerProcess& server) {
    const long kib = loadbench::pssOf(server.pid());
    if (kib < 0)
        fail("the server's memory cannot be read from /proc");
    return static_cast<double>(kib) / 1024.0;
}

// `changes` changes spread over the gyms' probes, each gym's made one after another and told to every coach
// of the gym; their times land in `latencies`.
void makeChanges(std::vector<std::unique_ptr<LiveProbe>>& probes, int changes,
                 std::vector<double>& latencies) {
    std::vector<std::vector<double>> perGym(probes.size());
    const int each = changes / static_cast<int>(probes.size());
    inParallel(static_cast<int>(probes.size()), static_cast<int>(probes.size()), [&](int gym) {
        for (int i = 0; i < each; ++i)
            perGym[gym].push_back(probes[gym]->change(/*toEveryCoach=*/true));
    });
    for (const auto& times : perGym)
        latencies.insert(latencies.end(), times.begin(), times.end());
}

// The newest change the user of `token` may hear: the server tells each desktop the changes its user may
// read (his gym's, those of no gym, his own), never the network's latest number when that is another gym's.
std::int64_t newestChangeHeardBy(const std::shared_ptr<grpc::Channel>& channel, const std::string& token) {
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + token);
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    proto::ChangesSinceRequest request;
    request.set_sequence(0);
    proto::ChangesSinceReply reply;
    if (const auto status = proto::Documents::NewStub(channel)->ChangesSince(&context, request, &reply);
        !status.ok())
        fail("the newest change a reader may hear: " + status.error_message());
    return reply.last_sequence();
}

void stalledReaders(const TorvelServerProcess& server, std::vector<std::unique_ptr<LiveProbe>>& probes,
                    int stalledCount, int changes) {
    // The same changes before any reader stalls, for reference.
    std::vector<double> reference;
    makeChanges(probes, changes, reference);
    bench::figure("stalled_readers_reference_live_p50_ms", bench::percentile(reference, 0.5), "ms");
    bench::figure("stalled_readers_reference_live_p99_ms", bench::percentile(reference, 0.99), "ms");

    const int perGym = stalledCount / kGyms;
    std::vector<std::unique_ptr<StalledReader>> stalled(static_cast<std::size_t>(perGym * kGyms));
    const auto opening = Clock::now();
    inParallel(static_cast<int>(stalled.size()), 8, [&](int i) {
        stalled[i] = std::make_unique<StalledReader>(server, stalledOf(i % kGyms, i / kGyms));
    });
    say(std::to_string(stalled.size()) + " stalled readers signed in and listening in " +
        std::to_string(static_cast<int>(millisecondsSince(opening) / 1000)) + " s");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double before = serverMib(server);

    std::vector<double> latencies;
    makeChanges(probes, changes, latencies);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double afterN = serverMib(server);
    makeChanges(probes, 3 * changes, latencies);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double after4N = serverMib(server);

    const int changesPerGym = 4 * (changes / kGyms);
    bench::figure("stalled_readers_changes_N", changes / kGyms * kGyms, "changes");
    bench::figure("stalled_readers_changes_per_gym", changesPerGym, "changes");
    bench::figure("stalled_readers_server_mib_before", before, "MiB");
    bench::figure("stalled_readers_server_mib_after_N", afterN, "MiB");
    bench::figure("stalled_readers_server_mib_after_4N", after4N, "MiB");
    bench::figure("stalled_readers_others_live_p50_ms", bench::percentile(latencies, 0.5), "ms");
    bench::figure("stalled_readers_others_live_p99_ms", bench::percentile(latencies, 0.99), "ms");
    bench::figure("stalled_readers_others_live_max_ms", bench::percentile(latencies, 1.0), "ms");

    // Each stalled reader reads again: what waited, then the newest change number its user may hear.
    const auto asking = ownChannel(server);
    std::vector<std::int64_t> newest(stalled.size());
    int toldNothingNew = 0;
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        newest[i] = newestChangeHeardBy(asking, stalled[i]->token());
        if (newest[i] <= stalled[i]->lastHeard())
            ++toldNothingNew;
    }
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            for (auto& reader : stalled)
                reader->cancel();
        }
    });
    std::vector<double> counts(stalled.size());
    inParallel(static_cast<int>(stalled.size()), 16,
               [&](int i) { counts[i] = static_cast<double>(stalled[i]->readToLatest(newest[i])); });
    done = true;
    watchdog.join();
    bench::figure("stalled_readers_announcements_median", bench::median(counts), "announcements");

    if (after4N - afterN > kMostGrowthMib)
        fail("the server's memory grew with the changes its stalled readers did not take: " +
             std::to_string(afterN) + " MiB after N, " + std::to_string(after4N) + " MiB after 4N");
    if (toldNothingNew > 0)
        fail(
            std::to_string(toldNothingNew) +
            " stalled readers may read none of the changes made after they stalled: the step showed nothing");
    const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
    if (*fewest < 0)
        fail("a stalled reader, reading again, never got the newest change number its user may hear");
    if (*most >= changesPerGym)
        fail("a stalled reader's window never filled (" + std::to_string(static_cast<long>(*most)) +
             " announcements for " + std::to_string(changesPerGym) + " changes): the step showed nothing");
}

// What step 2 holds open: raw connections (TCP only, or TLS done) and channels that never call.
struct IdlePeers {
    std::vector<IdleConnection> tcp;
    std::vector<IdleConnection> tls;
    std::vector<std::shared_ptr<grpc::Channel>> channels;

    static int openOf(const std::vector<IdleConnection>& connections) {
        return static_cast<int>(std::count_if(connections.begin(), connections.end(),
                                              [](const IdleConnection& c) { return !c.closedByServer(); }));
    }
    int channelsOpen() const {
        return static_cast<int>(std::count_if(channels.begin(), channels.end(), [](const auto& channel) {
            return channel->GetState(false) == GRPC_CHANNEL_READY;
        }));
    }
    int stillOpen() const { return openOf(tcp) + openOf(tls) + channelsOpen(); }
    // How many of each kind are open, for a failure's line.
    std::string describe() const {
        return std::to_string(openOf(tcp)) + " of " + std::to_string(tcp.size()) + " TCP, " +
               std::to_string(openOf(tls)) + " of " + std::to_string(tls.size()) + " TLS, " +
               std::to_string(channelsOpen()) + " of " + std::to_string(channels.size()) + " channels open";
    }
};

void idleConnections(const TorvelServerProcess& server, LiveProbe& probe, int total) {
    const int channelCount = total / 10;
    const int tlsCount = total - channelCount;
    const int tcpCount = total / 10;
    const int before = bench::socketsOf(server.pid());

    // The coach and the owner go on meanwhile.
    std::vector<double> latencies;
    std::atomic<bool> stop{false};
    std::thread live([&] {
        while (!stop)
            latencies.push_back(probe.change());
    });

    IdlePeers peers;
    peers.tcp.reserve(tcpCount);
    const auto opening = Clock::now();
    for (int i = 0; i < tcpCount; ++i)
        peers.tcp.emplace_back(server.port(), IdleConnection::Stage::Tcp);
    std::vector<std::unique_ptr<IdleConnection>> tls(tlsCount);
    const std::string caFile = server.address().caFile;
    inParallel(tlsCount, 16, [&](int i) {
        tls[i] = std::make_unique<IdleConnection>(server.port(), IdleConnection::Stage::Tls, caFile);
    });
    say("TCP and TLS connections open after " + std::to_string(millisecondsSince(opening) / 1000) + " s; " +
        std::to_string(IdlePeers::openOf(peers.tcp)) + " TCP still open");
    for (auto& connection : tls)
        peers.tls.push_back(std::move(*connection));
    tls.clear();
    for (int i = 0; i < channelCount; ++i) {
        peers.channels.push_back(ownChannel(server));
        peers.channels.back()->GetState(/*try_to_connect=*/true);
    }
    for (const auto& channel : peers.channels) {
        if (!channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(30)))
            fail("a channel that never calls could not connect");
    }
    const double openSeconds = millisecondsSince(opening) / 1000;
    const auto opened = Clock::now();
    const int held = bench::socketsOf(server.pid());
    const int closedEarly = total + tcpCount - peers.stillOpen();
    const std::string describeOpen = peers.describe();
    say(describeOpen);
    say(std::to_string(total) + " TLS connections and " + std::to_string(tcpCount) +
        " TCP connections open in " + std::to_string(openSeconds) + " s; the server holds " +
        std::to_string(held) + " sockets (" + std::to_string(before) + " before)");
    bench::figure("idle_connections_open_s", openSeconds, "s");
    bench::figure("idle_connections_server_sockets", held, "sockets");
    bench::figure("idle_connections_server_mib", serverMib(server), "MiB");

    // A desktop signs in while they are held.
    {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/server-edges-sign-in-XXXXXX"));
        ServerDesktop desktop(server, folder.path());
        const auto start = Clock::now();
        desktop.signIn(kAdmin, kPassword);
        bench::figure("idle_connections_sign_in_ms", millisecondsSince(start), "ms");
        desktop.signOut();
    }

    std::this_thread::sleep_until(
        opened + std::chrono::seconds(std::max(kHandshakeTimeoutSeconds, kIdleTimeoutSeconds) + 15));
    const int stillOpen = peers.stillOpen();
    const int after = bench::socketsOf(server.pid());
    stop = true;
    live.join();
    bench::figure("idle_connections_live_p50_ms", bench::percentile(latencies, 0.5), "ms");
    bench::figure("idle_connections_live_p99_ms", bench::percentile(latencies, 0.99), "ms");
    bench::figure("idle_connections_live_max_ms", bench::percentile(latencies, 1.0), "ms");
    bench::figure("idle_connections_still_open", stillOpen, "connections");
    bench::figure("idle_connections_server_sockets_after", after, "sockets");

    if (closedEarly > 0)
        fail(std::to_string(closedEarly) + " idle connections were closed before all were open (" +
             std::to_string(openSeconds) + " s; then " + describeOpen +
             "): they were never all held at once");
    if (stillOpen > 0)
        fail(std::to_string(stillOpen) + " idle connections were still open after the time outs");
}

// Each idle connection holds a descriptor here as well as on the server (which inherits the limit, and
// raises its own in any case).
void raiseDescriptorLimit(int needed) {
    const rlim_t openFiles = bench::raiseOpenFilesLimit();
    if (openFiles < static_cast<rlim_t>(needed))
        fail("the limit of open files (" + std::to_string(openFiles) + ") is below the " +
             std::to_string(needed) + " this program needs");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        fail(
            "usage: server_edges_bench <superuser conninfo file> [--stalled N] [--changes N] "
            "[--idle-connections N]");
    int stalledCount = 200;
    int changes = 2000;
    int idleCount = 10000;
    for (int i = 2; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        const int value = std::max(kGyms, std::atoi(argv[i + 1]));
        if (flag == "--stalled")
            stalledCount = value;
        else if (flag == "--changes")
            changes = value;
        else if (flag == "--idle-connections")
            idleCount = value;
    }
    raiseDescriptorLimit(idleCount * 11 / 10 + 1000);
    const std::string conninfo = bench::readFile(argv[1]);
    if (conninfo.empty())
        fail(std::string("no server: ") + argv[1] + " is empty or missing");
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/server-edges-bench-XXXXXX"));
    if (!folder.isValid())
        fail("cannot make a folder for the desktops");

    const auto started = Clock::now();
    try {
        TorvelServerOptions options;
        options.poolSize = kPoolSize;
        options.settings = {{"superAdminEmail", kAdmin}};
        options.arguments = {"--handshake-timeout-seconds", std::to_string(kHandshakeTimeoutSeconds),
                             "--idle-connection-seconds", std::to_string(kIdleTimeoutSeconds)};
        TorvelServerProcess server(parsePgConninfo(conninfo), "edges" + std::to_string(::getpid()), kAdmin,
                                   kPassword, options);

        // The gyms' people, made as the screens make them: the administrator makes each owner and the gym's
        // document naming him, each owner his coaches.
        {
            ServerDesktop admin(server, folder.filePath(QStringLiteral("admin")));
            admin.signIn(kAdmin, kPassword);
            for (int gym = 0; gym < kGyms; ++gym) {
                admin.makeAccount(ownerOf(gym), kPassword);
                if (auto done = admin.documents().set(
                        "tenants/" + gymId(gym),
                        EncodableMap{{EncodableValue("email"), EncodableValue(ownerOf(gym))},
                                     {EncodableValue("isActive"), EncodableValue(true)}});
                    !done)
                    fail("a gym's document: " + done.error().message);
            }
            admin.signOut();
        }
        const int stalledPerGym = stalledCount / kGyms;
        inParallel(kGyms, kGyms, [&](int gym) {
            ServerDesktop owner(server, folder.filePath(QStringLiteral("maker-%1").arg(gym)));
            owner.signIn(ownerOf(gym), kPassword);
            owner.makeAccount(coachOf(gym), kPassword);
            for (int i = 0; i < stalledPerGym; ++i)
                owner.makeAccount(stalledOf(gym, i), kPassword);
            owner.signOut();
        });
        say("the gyms' people made in " +
            std::to_string(static_cast<int>(millisecondsSince(started) / 1000)) + " s");

        std::vector<std::unique_ptr<LiveProbe>> probes(kGyms);
        inParallel(kGyms, kGyms, [&](int gym) {
            probes[gym] =
                std::make_unique<LiveProbe>(server, folder.filePath(QStringLiteral("desktops")), gym);
        });

        say("step 1: desktops that stop reading their live streams");
        stalledReaders(server, probes, stalledCount, changes);
        probes.resize(1);

        say("step 2: idle connections");
        idleConnections(server, *probes.front(), idleCount);
        probes.clear();
    } catch (const std::exception& error) {
        fail(error.what());
    }
    say("done in " + std::to_string(static_cast<int>(millisecondsSince(started) / 1000)) + " s");
    return 0;
}
