#include "platform/cloud/server/change_fanout.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace platform::cloud::server {

namespace {

// Where the database tells of accounts whose sessions or standing changed (the role, or "*").
constexpr char kAccountsChannel[] = "server_accounts";

// The change number of an announcement ({"rev" : N}); nullopt for anything else.
std::optional<std::int64_t> announcedChange(const std::string& payload) {
    const auto colon = payload.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto digits = payload.find_first_of("0123456789", colon);
    if (digits == std::string::npos)
        return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] =
        std::from_chars(payload.data() + digits, payload.data() + payload.size(), number);
    if (error != std::errc())
        return std::nullopt;
    return number;
}

// Where the store stands: the last change number handed out (a number, not a row: no rule hides it, and it
// tells no more than the numbers every announcement carries).
constexpr const char* kLatestChange = "SELECT coalesce(pg_sequence_last_value('public.doc_rev_seq'), 0)";

// A channel whose announcements are told at a pace: a gym's counts.
bool isPaced(const std::string& channel) {
    return channel.rfind("docs_q_", 0) == 0;
}

// LISTEN and UNLISTEN statements sent as one query.
constexpr std::size_t kStatementsPerRoundTrip = 1000;

}  // namespace

ChangeFanout::ChangeFanout(ConnectionPool& pool, ChangeFanoutOptions options)
    : m_pool(pool), m_options(options) {
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

ChangeFanout::~ChangeFanout() {
    stop();
    ::close(m_wake);
}

void ChangeFanout::open(const Caller& caller, const std::shared_ptr<AnnouncementSink>& sink) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            throw BackendError("unavailable", "the server is shutting down");
        std::size_t& held = m_perUser[caller.uid];
        if (held >= m_options.maxStreamsPerUser) {
            throw BackendError("resource-exhausted", "this account already holds " + std::to_string(held) +
                                                         " live streams: close another desktop first");
        }
        ++held;  // taken now, so that streams opening side by side cannot pass the limit together
    }
    const auto giveBack = [&] {
        std::lock_guard lock(m_mutex);
        if (--m_perUser[caller.uid] == 0)
            m_perUser.erase(caller.uid);
    };
    std::vector<std::string> channels;
    std::int64_t startsAt = 0;
    try {
        m_pool.asUser(caller, [&](PgConnection& connection) {
            auto names = connection.exec("SELECT c FROM public.doc_change_channels() c");
            for (int row = 0; row < names.rows(); ++row)
                channels.emplace_back(names.text(row, 0));
            startsAt = std::stoll(std::string(connection.exec(kLatestChange).text(0, 0)));
        });
    } catch (...) {
        giveBack();
        throw;
    }

    std::vector<Write> writes;
    bool wakeListener = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            lock.unlock();
            giveBack();
            throw BackendError("unavailable", "the server is shutting down");
        }
        Stream& stream = m_streams[sink.get()];
        stream.sink = sink;
        stream.caller = caller;
        stream.startsAt = startsAt;
        // Told where the store stands as it opens, its reader reads the counts then: the next are told at
        // its pace from there, so that desktops opening together do not all read their gym's counts again
        // at its first new plan.
        stream.pacedFrom = std::chrono::steady_clock::now() + m_options.pacedEvery;
        stream.state.uid = caller.uid;
        stream.state.channels = channels;
        bool heard = true;
        for (const auto& channel : channels) {
            auto& listeners = m_byChannel[channel];
            wakeListener = wakeListener || listeners.empty();
            listeners.insert(sink.get());
            heard = heard && m_listening.count(channel);
        }
        if (heard) {
            stream.state.ready = true;
            offer(stream, std::max(startsAt, m_lastHeard), true, writes);
        } else {
            m_unready.insert(sink.get());
        }
        m_channelsChanged = m_channelsChanged || wakeListener;
    }
    start(writes);
    if (wakeListener)
        wake();
}

void ChangeFanout::written(const AnnouncementSink* sink) {
    std::vector<Write> writes;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_streams.find(sink);
        if (found == m_streams.end())
            return;
        StreamState& state = found->second.state;
        state.writing = false;
        if (state.waiting) {
            const std::int64_t sequence = *state.waiting;
            state.waiting.reset();
            state.writing = true;
            state.lastWritten = std::max(state.lastWritten, sequence);
            ++state.written;
            writes.emplace_back(found->second.sink, sequence);
        }
    }
    start(writes);
}

void ChangeFanout::close(const AnnouncementSink* sink) {
    bool wakeListener = false;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_streams.find(sink);
        if (found == m_streams.end())
            return;
        for (const auto& channel : found->second.state.channels) {
            auto listeners = m_byChannel.find(channel);
            if (listeners == m_byChannel.end())
                continue;
            listeners->second.erase(sink);
            if (listeners->second.empty()) {
                m_byChannel.erase(listeners);
                wakeListener = true;
            }
        }
        const std::string& uid = found->second.state.uid;
        if (--m_perUser[uid] == 0)
            m_perUser.erase(uid);
        m_unready.erase(sink);
        dropHeld(found->second);
        m_streams.erase(found);
        m_channelsChanged = m_channelsChanged || wakeListener;
    }
    if (wakeListener)
        wake();
}

void ChangeFanout::stop() {
    std::vector<std::shared_ptr<AnnouncementSink>> sinks;
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopped) {
            m_stopped = true;
            for (const auto& [key, stream] : m_streams)
                sinks.push_back(stream.sink);
        }
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (const auto& sink : sinks)
        sink->cut("unavailable", "the server is shutting down");
}

std::vector<Caller> ChangeFanout::listeningAccounts() const {
    std::lock_guard lock(m_mutex);
    std::map<std::string, Caller> accounts;
    for (const auto& [key, stream] : m_streams)
        accounts.emplace(stream.caller.uid, stream.caller);
    std::vector<Caller> callers;
    for (auto& [uid, caller] : accounts)
        callers.push_back(std::move(caller));
    return callers;
}

void ChangeFanout::endStreamsOf(const std::string& uid, const std::string& code, const std::string& message) {
    std::vector<std::shared_ptr<AnnouncementSink>> sinks;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, stream] : m_streams) {
            if (stream.caller.uid == uid)
                sinks.push_back(stream.sink);
        }
    }
    // Each stream, once ended, closes itself (close()).
    for (const auto& sink : sinks)
        sink->end(code, message);
}

std::size_t ChangeFanout::openStreams() const {
    std::lock_guard lock(m_mutex);
    return m_streams.size();
}

std::vector<StreamState> ChangeFanout::streamsOf(const std::string& uid) const {
    std::lock_guard lock(m_mutex);
    std::vector<StreamState> states;
    for (const auto& [key, stream] : m_streams) {
        if (stream.state.uid == uid)
            states.push_back(stream.state);
    }
    return states;
}

int ChangeFanout::listenerPid() const {
    std::lock_guard lock(m_mutex);
    return m_listenerPid;
}

int ChangeFanout::listenerConnections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool ChangeFanout::checkingListener() const {
    std::lock_guard lock(m_mutex);
    return m_checking;
}

void ChangeFanout::offer(Stream& stream, std::int64_t sequence, bool resync, std::vector<Write>& writes) {
    StreamState& state = stream.state;
    if (!state.ready)
        return;  // told where the store stands once its channels are heard
    // A change announced on two of its channels (a document moved between gyms) is told once.
    if (!resync && sequence <= std::max(state.lastWritten, state.waiting.value_or(0)))
        return;
    // A number held back needs no telling of its own: it was committed when it was heard, and the reader
    // reads what changed once told of this one, which is later.
    dropHeld(stream);
    if (state.writing) {
        if (state.waiting)
            ++state.coalesced;
        state.waiting = std::max(sequence, state.waiting.value_or(sequence));
        return;
    }
    state.writing = true;
    state.lastWritten = std::max(state.lastWritten, sequence);
    ++state.written;
    writes.emplace_back(stream.sink, sequence);
}

void ChangeFanout::offerPaced(Stream& stream, std::int64_t sequence, std::vector<Write>& writes) {
    StreamState& state = stream.state;
    // A stream not ready is told where the store stands once it is; one with a number waiting reads what
    // changed after its write in flight, this change with it.
    if (!state.ready || state.waiting || sequence <= state.lastWritten)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= stream.pacedFrom) {
        dropHeld(stream);
        stream.pacedFrom = now + m_options.pacedEvery;
        offer(stream, sequence, false, writes);
        return;
    }
    if (!state.held)
        m_held.emplace(stream.pacedFrom, stream.sink.get());
    state.held = std::max(sequence, state.held.value_or(sequence));
}

void ChangeFanout::dropHeld(Stream& stream) {
    if (stream.state.held) {
        m_held.erase({stream.pacedFrom, stream.sink.get()});
        stream.state.held.reset();
    }
}

std::chrono::milliseconds ChangeFanout::releaseHeld(std::chrono::milliseconds longest) {
    std::vector<Write> writes;
    auto wait = longest;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        while (!m_held.empty() && m_held.begin()->first <= now) {
            const auto found = m_streams.find(m_held.begin()->second);
            m_held.erase(m_held.begin());
            if (found == m_streams.end() || !found->second.state.held)
                continue;
            Stream& stream = found->second;
            const std::int64_t sequence = *stream.state.held;
            stream.state.held.reset();
            stream.pacedFrom = now + m_options.pacedEvery;
            offer(stream, sequence, false, writes);
        }
        if (!m_held.empty())
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(m_held.begin()->first - now));
    }
    start(writes);
    return wait;
}

void ChangeFanout::start(const std::vector<Write>& writes) {
    for (const auto& [sink, sequence] : writes)
        sink->write(sequence);
}

void ChangeFanout::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto done = ::write(m_wake, &one, sizeof one);
}

bool ChangeFanout::waitOrStop(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_wake, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto done = ::read(m_wake, &count, sizeof count);
        }
    }
}

void ChangeFanout::run() {
    std::unique_ptr<PgConnection> connection;
    auto retry = m_options.firstRetry;
    bool lost = false;                                 // the connection broke: changes went unheard meanwhile
    auto lastSign = std::chrono::steady_clock::now();  // when the connection last showed it stands
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                break;
        }
        try {
            if (!connection) {
                connection = m_pool.connectListener();
                lastSign = std::chrono::steady_clock::now();
                std::lock_guard lock(m_mutex);
                m_listening.clear();
                m_channelsChanged = true;
                m_listenerPid = connection->serverPid();
                ++m_connections;
            }
            listen(*connection);
            if (lost) {
                if (m_options.onAccountChanged)
                    m_options.onAccountChanged("*");
                resync();
                lost = false;
            }
            retry = m_options.firstRetry;

            // Announcements that arrived while a statement ran here (LISTEN, the check below) were read with
            // its answer and wait in the connection, not on the socket: the wait would not see them.
            hear(connection->takeNotifications());
            // Woken to let held numbers go, or to check a connection silent for `checkAfter`.
            const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - lastSign);
            const auto wait =
                releaseHeld(std::max(std::chrono::milliseconds(0), m_options.checkAfter - silent));
            pollfd fds[2] = {{connection->socket(), POLLIN, 0}, {m_wake, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
            if (ready < 0 && errno != EINTR)
                throw PgError("unavailable", "waiting for announcements failed");
            if (ready == 0 && std::chrono::steady_clock::now() - lastSign >= m_options.checkAfter) {
                {
                    std::lock_guard lock(m_mutex);
                    m_checking = true;
                }
                connection->exec("SELECT 1");
                std::lock_guard lock(m_mutex);
                m_checking = false;
                lastSign = std::chrono::steady_clock::now();
            }
            if (fds[1].revents) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto done = ::read(m_wake, &count, sizeof count);
            }
            if (fds[0].revents) {
                lastSign = std::chrono::steady_clock::now();
                hear(connection->takeNotifications());
                if (connection->isBroken())
                    throw PgError("unavailable", "the LISTEN connection broke");
            }
        } catch (const BackendError&) {
            connection.reset();
            {
                std::lock_guard lock(m_mutex);
                m_listenerPid = 0;
                m_listening.clear();
                m_checking = false;
            }
            lost = true;
            if (waitOrStop(retry))
                break;
            retry = std::min(retry * 2, m_options.lastRetry);
        }
    }
    connection.reset();
    std::lock_guard lock(m_mutex);
    m_listenerPid = 0;
    m_listening.clear();
}

void ChangeFanout::listen(PgConnection& connection) {
    std::set<std::string> wanted;
    std::set<std::string> listening;
    {
        std::lock_guard lock(m_mutex);
        if (!m_channelsChanged)
            return;
        m_channelsChanged = false;
        for (const auto& [channel, sinks] : m_byChannel)
            wanted.insert(channel);
        if (m_options.onAccountChanged)
            wanted.insert(kAccountsChannel);
        listening = m_listening;
    }
    // The statements go a batch to a round trip: a server of 2,500 desktops listens on as many channels (a
    // coach's and a player's own), which one statement at a time took it a second to listen on again after
    // a lost connection, and 45 ms as one query.
    std::vector<std::string> left;
    bool listenedAnew = false;
    std::string batch;
    std::size_t batched = 0;
    const auto add = [&](const char* verb, const std::string& channel) {
        batch += verb + connection.quoteIdentifier(channel) + ";";
        if (++batched == kStatementsPerRoundTrip) {
            connection.execScript(batch);
            batch.clear();
            batched = 0;
        }
    };
    for (const auto& channel : wanted) {
        if (!listening.count(channel)) {
            add("LISTEN ", channel);
            listenedAnew = true;
        }
    }
    for (const auto& channel : listening) {
        if (!wanted.count(channel)) {
            add("UNLISTEN ", channel);
            left.push_back(channel);
        }
    }
    if (batched > 0)
        connection.execScript(batch);
    // A commit on a channel before its LISTEN took effect was never heard, though it may have come after
    // the numbers its streams read as they opened: where the network stands now covers it.
    const std::int64_t latest = listenedAnew ? latestChange() : 0;

    std::vector<Write> writes;
    {
        std::lock_guard lock(m_mutex);
        m_lastHeard = std::max(m_lastHeard, latest);
        m_listening = wanted;
        // A stream that opened on a channel just left was told too early: it waits for the channel again.
        for (const auto& channel : left) {
            const auto listeners = m_byChannel.find(channel);
            if (listeners == m_byChannel.end())
                continue;
            for (const auto* sink : listeners->second) {
                m_streams.at(sink).state.ready = false;
                m_unready.insert(sink);
            }
        }
        for (auto waiting = m_unready.begin(); waiting != m_unready.end();) {
            Stream& stream = m_streams.at(*waiting);
            const bool heard = std::all_of(stream.state.channels.begin(), stream.state.channels.end(),
                                           [&](const std::string& channel) { return wanted.count(channel); });
            if (!heard) {
                ++waiting;
                continue;
            }
            stream.state.ready = true;
            offer(stream, std::max(stream.startsAt, m_lastHeard), true, writes);
            waiting = m_unready.erase(waiting);
        }
    }
    start(writes);
}

void ChangeFanout::hear(const std::vector<PgNotification>& notifications) {
    std::map<std::string, std::int64_t> newest;
    for (const auto& notification : notifications) {
        if (notification.channel == kAccountsChannel) {
            if (m_options.onAccountChanged)
                m_options.onAccountChanged(notification.payload);
            continue;
        }
        if (const auto sequence = announcedChange(notification.payload)) {
            auto [at, added] = newest.emplace(notification.channel, *sequence);
            if (!added)
                at->second = std::max(at->second, *sequence);
        }
    }
    if (newest.empty())
        return;
    std::vector<Write> writes;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [channel, sequence] : newest) {
            m_lastHeard = std::max(m_lastHeard, sequence);
            const auto listeners = m_byChannel.find(channel);
            if (listeners == m_byChannel.end())
                continue;
            if (isPaced(channel))
                continue;
            for (const auto* sink : listeners->second)
                offer(m_streams.at(sink), sequence, false, writes);
        }
        // The paced channels last: a stream told of another change of the same read (the program whose
        // count this is) reads this one with it.
        std::optional<std::set<const AnnouncementSink*>> toldNow;
        for (const auto& [channel, sequence] : newest) {
            const auto listeners = m_byChannel.find(channel);
            if (!isPaced(channel) || listeners == m_byChannel.end())
                continue;
            if (!toldNow) {
                toldNow.emplace();
                for (const auto& write : writes)
                    toldNow->insert(write.first.get());
            }
            for (const auto* sink : listeners->second) {
                if (!toldNow->count(sink))
                    offerPaced(m_streams.at(sink), sequence, writes);
            }
        }
    }
    start(writes);
}

std::int64_t ChangeFanout::latestChange() {
    std::optional<Caller> reader;
    {
        std::lock_guard lock(m_mutex);
        if (m_streams.empty())
            return 0;
        reader = m_streams.begin()->second.caller;
    }
    try {
        // Read as one of the listening accounts: the server's own role holds no right of its own.
        return m_pool.asUser(*reader, [](PgConnection& connection) {
            return std::stoll(std::string(connection.exec(kLatestChange).text(0, 0)));
        });
    } catch (const BackendError&) {
        // The number only says how recent a change may be: the streams resync from their own position.
        return 0;
    }
}

void ChangeFanout::resync() {
    {
        std::lock_guard lock(m_mutex);
        if (m_streams.empty())
            return;
    }
    const std::int64_t latest = latestChange();
    std::vector<Write> writes;
    {
        std::lock_guard lock(m_mutex);
        m_lastHeard = std::max(m_lastHeard, latest);
        for (auto& [key, stream] : m_streams)
            offer(stream, m_lastHeard, true, writes);
    }
    start(writes);
}

}  // namespace platform::cloud::server
