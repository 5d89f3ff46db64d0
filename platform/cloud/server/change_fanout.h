#pragma once
// The server's one ear on the database: a LISTEN connection of its own, on a thread of its own, that hears
// every announcement of the channels its streams need and hands each change number to the streams allowed to
// hear it. Which channels a stream hears is decided when it opens, by the database itself
// (doc_change_channels(), acting for the stream's user): "docs" for the super administrator; "docs_all" and
// his gym's channel for an owner; "docs_all", his gym's channel for coaches and players and his own for a
// coach or a player (see 031_changes_reach_only_their_readers.sql).
//
// The server LISTENs on exactly the channels its open streams need rather than on "docs" alone: an
// announcement on "docs" names no gym, and finding the gym of each change would cost a query per change on
// the one connection (75-130 us each, measured on the test cluster), while hearing a notification costs its
// listener about 0.1 us with 100 channels listened on and 5 us with 1,000. A channel no stream needs any
// more is left (UNLISTEN), so that the server is not woken by the changes of gyms none of whose people are
// connected.
//
// A gym's counts (035_counts_told_at_a_pace.sql) come on a channel of their own, "docs_q_...", which the
// gym's coaches and players listen on: a stream is told of what it hears there at most once every
// `pacedEvery`, counted from its opening (when it was told where the store stands), the rest held back and
// coalesced, and not at all when the stream is told of a later change meanwhile (its reader reads everything
// since its last number, the count with it).
//
// Announcements coalesce: a stream holds at most the latest number not yet written, beside the one being
// written, so that a desktop that reads slowly costs the server the same memory as one that reads at once,
// and gets the latest number when it reads again. When the LISTEN connection breaks, the fan-out connects
// again with back-off and then tells every stream to resync (the latest change number, read afresh): changes
// made meanwhile went unheard.
//
// No gRPC here: a stream is an AnnouncementSink (live_service.cpp writes it to its gRPC stream).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/server/connection_pool.h"

namespace platform::cloud::server {

// One stream's way out. The fan-out calls write() with no write of this stream in flight, and calls it again
// only after the stream called ChangeFanout::written(); end() when it ends the stream (endStreamsOf), cut()
// when it stops, after which the stream closes and further calls do nothing. Calls come from any thread,
// never while the fan-out holds its lock, possibly after the stream closed (then they do nothing).
class AnnouncementSink {
  public:
    virtual ~AnnouncementSink() = default;
    virtual void write(std::int64_t sequence) = 0;
    // Ends the stream with the status "<code>: <message>", which its reader gets after the announcement
    // being written, if any.
    virtual void end(const std::string& code, const std::string& message) = 0;
    // Ends it at once: as end(), but a write that waits for its reader is cut off rather than waited for
    // (the server stops, and a reader that does not read would hold its shutdown back).
    virtual void cut(const std::string& code, const std::string& message) = 0;
};

struct ChangeFanoutOptions {
    // Streams one account may hold open at once (a desktop needs one; a few more for several desktops).
    std::size_t maxStreamsPerUser = 8;
    std::chrono::milliseconds firstRetry{100};
    std::chrono::milliseconds lastRetry{5000};
    // How long the LISTEN connection may stay silent before the server checks that it still stands: a
    // database gone without closing the connection would otherwise leave every stream deaf.
    std::chrono::milliseconds checkAfter{30000};
    // How often the live service asks where the listening accounts stand, and ends the streams of those
    // their gym froze or suspended (account_standing.h).
    std::chrono::milliseconds standingCheckEvery{10000};
    // How often at most a stream is told of what it hears on a paced channel: a gym of 25 desktops reads its
    // counts about once in 12 s rather than at every plan saved.
    std::chrono::milliseconds pacedEvery{300000};
    // Told, on the listening thread, of an account whose sessions or standing changed in the database,
    // whoever changed them: its role, or "*" for any (also after the LISTEN connection was lost, when news
    // may have gone unheard). None: not listened for.
    std::function<void(const std::string& userRole)> onAccountChanged;
};

// What the fan-out holds for one stream: at most one number waiting, whatever its reader does.
struct StreamState {
    std::string uid;
    std::vector<std::string> channels;
    bool ready = false;    // its channels are listened on, and it was told where the store stands
    bool writing = false;  // a write is in flight
    std::optional<std::int64_t> waiting;  // the latest number not yet written
    std::int64_t lastWritten = 0;
    std::uint64_t written = 0;         // announcements written
    std::uint64_t coalesced = 0;       // numbers replaced by a later one before they could be written
    std::optional<std::int64_t> held;  // the latest number heard on a paced channel, held back
};

class ChangeFanout {
  public:
    ChangeFanout(ConnectionPool& pool, ChangeFanoutOptions options = {});
    // Stops (see stop()).
    ~ChangeFanout();
    ChangeFanout(const ChangeFanout&) = delete;
    ChangeFanout& operator=(const ChangeFanout&) = delete;

    // Adds a stream for `caller`, reading its channels acting for him. Its first announcement (where the
    // store stands) is written once the server listens on its channels. Throws BackendError:
    // "resource-exhausted" when the account holds its limit of streams, "unavailable" once stopped or when
    // the database cannot be reached, or what the database refused.
    void open(const Caller& caller, const std::shared_ptr<AnnouncementSink>& sink);
    // The sink's last write finished: the waiting number, if any, goes out.
    void written(const AnnouncementSink* sink);
    // The stream ended; the fan-out forgets it.
    void close(const AnnouncementSink* sink);

    // Ends every stream with "unavailable", closes the LISTEN connection and refuses new streams. Idempotent.
    void stop();

    // The accounts whose streams are open, each once.
    std::vector<Caller> listeningAccounts() const;
    // Ends the streams of `uid` with the status "<code>: <message>".
    void endStreamsOf(const std::string& uid, const std::string& code, const std::string& message);

    std::size_t openStreams() const;
    // The state of `uid`'s streams, in no particular order.
    std::vector<StreamState> streamsOf(const std::string& uid) const;
    // The server process of the LISTEN connection, 0 while there is none.
    int listenerPid() const;
    // How many times the LISTEN connection was made.
    int listenerConnections() const;
    // Whether a check that the LISTEN connection still stands waits for its answer.
    bool checkingListener() const;

  private:
    struct Stream {
        std::shared_ptr<AnnouncementSink> sink;
        Caller caller;
        std::int64_t startsAt = 0;  // where the store stood when it opened
        StreamState state;
        // When it may next be told of what it hears on a paced channel (a held number goes out then).
        std::chrono::steady_clock::time_point pacedFrom{};
    };
    using Write = std::pair<std::shared_ptr<AnnouncementSink>, std::int64_t>;

    void run();
    // LISTENs and UNLISTENs until the connection hears the channels the streams want, then tells the streams
    // that were waiting for their channels where the store stands.
    void listen(PgConnection& connection);
    // Hands what the connection read to the streams: the announcements of one channel read together (a
    // commit announces each of its documents) as one, the newest number.
    void hear(const std::vector<PgNotification>& notifications);
    // After a lost LISTEN connection: every stream is told the latest change number, read afresh.
    void resync();
    // The network's newest change number, read as one of the listening accounts; 0 when none listens or
    // the database does not answer.
    std::int64_t latestChange();
    // Hands `sequence` to the stream; a write to start lands in `writes` (started once the lock is released).
    void offer(Stream& stream, std::int64_t sequence, bool resync, std::vector<Write>& writes);
    // Hands `sequence`, heard on a paced channel, to the stream: offered now when its pace allows, otherwise
    // held until it does.
    void offerPaced(Stream& stream, std::int64_t sequence, std::vector<Write>& writes);
    // Forgets the number the stream holds back, if any.
    void dropHeld(Stream& stream);
    // Offers the held numbers whose time came; answers how long until the next one's does (at most
    // `longest`).
    std::chrono::milliseconds releaseHeld(std::chrono::milliseconds longest);
    static void start(const std::vector<Write>& writes);
    void wake();
    bool waitOrStop(std::chrono::milliseconds duration);

    ConnectionPool& m_pool;
    const ChangeFanoutOptions m_options;

    mutable std::mutex m_mutex;
    std::map<const AnnouncementSink*, Stream> m_streams;
    std::map<std::string, std::set<const AnnouncementSink*>> m_byChannel;  // the channels wanted
    std::map<std::string, std::size_t> m_perUser;                          // open streams by uid
    std::set<const AnnouncementSink*> m_unready;  // streams waiting for their channels
    // Streams holding a paced number back, by when it may go out.
    std::set<std::pair<std::chrono::steady_clock::time_point, const AnnouncementSink*>> m_held;
    std::set<std::string> m_listening;  // the channels the connection listens on
    bool m_channelsChanged = false;
    std::int64_t m_lastHeard = 0;
    bool m_stopped = false;
    int m_listenerPid = 0;
    int m_connections = 0;
    bool m_checking = false;

    int m_wake = -1;  // an eventfd: the channels wanted changed, or stop
    std::thread m_thread;
};

}  // namespace platform::cloud::server
