#include "platform/cloud/store/document_store.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "platform/cloud/store/document_path.h"

namespace platform::cloud {

// A member of a live query's result with its keys in the query's order.
struct Ranked {
    std::vector<std::string> position;
    DocumentSnapshot document;
    // For a listener that keeps no documents: whether the document has been reduced to its path and times,
    // and the digest of the fields it had.
    bool bare = false;
    std::size_t digest = 0;
};

struct Listener {
    std::uint64_t id = 0;
    bool isQuery = false;
    PreparedQuery query;
    std::string documentPath;
    QueryCallback onQuery;
    DocumentCallback onDocument;
    CountCallback onCount;  // set for a count listener (isQuery too, for what concerns it)
    SyncCallback onSync;    // set for a listener of where the queued writes stand (neither of the above)
    QueryListenOptions options;
    ErrorCallback onError;

    std::mutex callbackMutex;  // held while the callback runs, so remove() can wait for it
    std::atomic<bool> active{true};
    // Owned by the hub thread: what the listener last heard. A query's result is kept in the order it was
    // delivered in, with each member's position found by path (indexed when a change first needs it: a
    // listener that never hears of one never pays for it).
    bool delivered = false;
    std::vector<Ranked> result;
    std::unordered_map<std::string, std::vector<std::string>> positions;
    bool positionsIndexed = false;
    DocumentSnapshot lastDocument;
    std::int64_t lastCount = -1;
    SnapshotMetadata lastMetadata;
    SyncStatus lastSync;
};

namespace {

// A first result of at least this many documents is followed by handing freed memory back.
constexpr std::size_t kLargeResult = 1000;

// The longest pause between tries to bring the listeners up to date while the backend fails.
constexpr std::chrono::milliseconds kLongestRetry{8000};

// How long the listeners' thread waits, woken by nothing, while the backend's watch wakes it for every
// change (a live stream that stands): a look now and then all the same, rather than at the polling pace of
// thousands of desktops' threads.
constexpr std::chrono::milliseconds kWatchedPollInterval{5000};

// Above this many changed paths in one refresh, running the query again costs less than reading each.
constexpr std::size_t kMaxIncrementalPaths = 256;

bool sameVersion(const DocumentSnapshot& a, const DocumentSnapshot& b) {
    return a.exists == b.exists && a.updateTime == b.updateTime && a.data == b.data;
}

void mix(std::size_t& digest, std::size_t value) {
    digest ^= value + 0x9e3779b97f4a7c15ULL + (digest << 6) + (digest >> 2);
}

// A digest of a value that tells its kind and content apart (doubles by their bits).
void digestInto(std::size_t& digest, const EncodableValue& value) {
    const auto& variant = value.variant();
    mix(digest, variant.index());
    std::visit(
        [&digest](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
                mix(digest, static_cast<std::size_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                mix(digest, std::bit_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
                mix(digest, std::hash<std::string_view>{}(v));
            } else if constexpr (std::is_same_v<T, Bytes>) {
                mix(digest, std::hash<std::string_view>{}(
                                std::string_view(reinterpret_cast<const char*>(v.data()), v.size())));
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                mix(digest, static_cast<std::size_t>(v.seconds));
                mix(digest, static_cast<std::size_t>(v.nanoseconds));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                mix(digest, v.size());
                for (const auto& item : v)
                    digestInto(digest, item);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                mix(digest, v.size());
                for (const auto& [key, item] : v) {
                    digestInto(digest, key);
                    digestInto(digest, item);
                }
            } else {
                mix(digest, static_cast<std::size_t>(v.kind));
                for (const auto& item : v.operands)
                    digestInto(digest, item);
            }
        },
        variant);
}

std::size_t digestOf(const EncodableMap& data) {
    std::size_t digest = 0;
    mix(digest, data.size());
    for (const auto& [key, item] : data) {
        digestInto(digest, key);
        digestInto(digest, item);
    }
    return digest;
}

// Whether a member as the listener keeps it is the same version as a fresh read of it.
bool sameVersion(const Ranked& member, const DocumentSnapshot& fresh) {
    if (!member.bare)
        return sameVersion(member.document, fresh);
    return member.document.exists == fresh.exists && member.document.updateTime == fresh.updateTime &&
           member.digest == digestOf(fresh.data);
}

// Reduces the members of a listener that keeps no documents to their paths and times.
void bareMembers(Listener& listener) {
    if (listener.options.keepDocuments)
        return;
    for (auto& member : listener.result) {
        if (member.bare)
            continue;
        member.digest = digestOf(member.document.data);
        member.document.data = EncodableMap();
        member.document.id = std::string();
        member.bare = true;
    }
}

// The order of a delivered result: the query's, turned around for a limit-to-last query (which runs
// flipped and is delivered reversed).
struct DeliveredOrder {
    const PreparedQuery& query;
    bool operator()(const std::vector<std::string>& a, const std::vector<std::string>& b) const {
        int c = query.comparePositions(a, b);
        return query.reverseResult ? c > 0 : c < 0;
    }
};

// What a refresh found: members that left (with their last delivered version), documents that joined and
// members whose document changed (with their new version and position).
struct ResultDelta {
    std::vector<std::string> removed;
    std::vector<Ranked> added;
    std::vector<Ranked> modified;
    bool empty() const { return removed.empty() && added.empty() && modified.empty(); }
};

// Applies a delta to the listener's result in place and returns the changes, each index counted in the list
// as it stands when that change applies: removals first (in the old order), then additions, then
// modifications (each in the new order). Positions are unique (the document name breaks ties), so every
// place is found by binary search; documents that did not change keep their place and report nothing.
std::vector<DocumentChange> applyDelta(Listener& listener, ResultDelta delta) {
    DeliveredOrder before{listener.query};
    auto& list = listener.result;
    auto find = [&](const std::vector<std::string>& position) {
        return std::lower_bound(
            list.begin(), list.end(), position,
            [&](const Ranked& entry, const auto& key) { return before(entry.position, key); });
    };
    auto place = [&](Ranked entry) {
        auto at = std::upper_bound(
            list.begin(), list.end(), entry.position,
            [&](const auto& key, const Ranked& other) { return before(key, other.position); });
        auto index = static_cast<int>(at - list.begin());
        listener.positions[entry.document.path] = entry.position;
        list.insert(at, std::move(entry));
        return index;
    };
    auto byPosition = [&](const Ranked& a, const Ranked& b) { return before(a.position, b.position); };

    std::vector<DocumentChange> changes;
    std::vector<std::vector<std::string>> leaving;
    for (const auto& path : delta.removed)
        leaving.push_back(listener.positions.at(path));
    std::sort(leaving.begin(), leaving.end(), before);
    for (const auto& position : leaving) {
        auto at = find(position);
        int index = static_cast<int>(at - list.begin());
        listener.positions.erase(at->document.path);
        changes.push_back(DocumentChange{DocumentChange::Type::Removed, std::move(at->document), index, -1});
        list.erase(at);
    }
    std::sort(delta.added.begin(), delta.added.end(), byPosition);
    for (auto& entry : delta.added) {
        DocumentSnapshot document = entry.document;
        int index = place(std::move(entry));
        changes.push_back(DocumentChange{DocumentChange::Type::Added, std::move(document), -1, index});
    }
    std::sort(delta.modified.begin(), delta.modified.end(), byPosition);
    for (auto& entry : delta.modified) {
        auto at = find(listener.positions.at(entry.document.path));
        int from = static_cast<int>(at - list.begin());
        list.erase(at);
        DocumentSnapshot document = entry.document;
        int to = place(std::move(entry));
        changes.push_back(DocumentChange{DocumentChange::Type::Modified, std::move(document), from, to});
    }
    return changes;
}

// Drops, in place, the fields of a document the query does not select (as PreparedQuery::selected does).
void keepSelected(const PreparedQuery& query, DocumentSnapshot& document) {
    if (!query.fields)
        return;
    const auto& fields = *query.fields;
    for (auto entry = document.data.begin(); entry != document.data.end();) {
        const auto* key = entry->first.getIf<std::string>();
        if (key != nullptr && std::find(fields.begin(), fields.end(), *key) != fields.end())
            ++entry;
        else
            entry = document.data.erase(entry);
    }
}

// A listener's first result, taken whole: every member joins at its own index, in the delivered order (the
// order the engine returns it in already, so sorting is only a safety net).
std::vector<DocumentChange> takeFirstResult(Listener& listener, std::vector<DocumentSnapshot> documents) {
    const PreparedQuery& query = listener.query;
    std::vector<Ranked> ranked;
    ranked.reserve(documents.size());
    for (auto& document : documents) {
        keepSelected(query, document);
        auto position = query.position(document).value_or(std::vector<std::string>{});
        ranked.push_back(Ranked{std::move(position), std::move(document)});
    }
    documents.clear();
    auto byPosition = [order = DeliveredOrder{query}](const Ranked& a, const Ranked& b) {
        return order(a.position, b.position);
    };
    if (!std::is_sorted(ranked.begin(), ranked.end(), byPosition))
        std::sort(ranked.begin(), ranked.end(), byPosition);
    std::vector<DocumentChange> changes;
    if (listener.options.firstChanges) {
        changes.reserve(ranked.size());
        for (std::size_t i = 0; i < ranked.size(); ++i)
            changes.push_back(
                DocumentChange{DocumentChange::Type::Added, ranked[i].document, -1, static_cast<int>(i)});
    }
    listener.result = std::move(ranked);
    listener.positions.clear();
    listener.positionsIndexed = false;
    return changes;
}

// Finds the members' positions by path from then on.
void indexPositions(Listener& listener) {
    if (listener.positionsIndexed)
        return;
    listener.positions.reserve(listener.result.size());
    for (const auto& member : listener.result)
        listener.positions.emplace(member.document.path, member.position);
    listener.positionsIndexed = true;
}

// The delta between the delivered result and a fresh run of the query.
ResultDelta deltaFromRun(const Listener& listener, std::vector<DocumentSnapshot> documents) {
    ResultDelta delta;
    std::unordered_set<std::string> fresh;
    for (auto& document : documents) {
        if (listener.query.fields)
            document = listener.query.selected(std::move(document));  // only what the listener selected
        fresh.insert(document.path);
        auto known = listener.positions.find(document.path);
        if (known != listener.positions.end()) {
            // Unchanged members are left where they are.
            auto at = std::lower_bound(listener.result.begin(), listener.result.end(), known->second,
                                       [&](const Ranked& entry, const auto& key) {
                                           return DeliveredOrder{listener.query}(entry.position, key);
                                       });
            if (sameVersion(*at, document))
                continue;
        }
        auto position = listener.query.position(document).value_or(std::vector<std::string>{});
        Ranked entry{std::move(position), std::move(document)};
        (known == listener.positions.end() ? delta.added : delta.modified).push_back(std::move(entry));
    }
    for (const auto& entry : listener.result) {
        if (!fresh.count(entry.document.path))
            delta.removed.push_back(entry.document.path);
    }
    return delta;
}

// The delta from the documents a commit touched (as they are now), without running the query. Nullopt when
// those alone cannot tell: a limit-to-last result, or a full page losing a member or one moving past its
// end (the page's next document is unknown).
std::optional<ResultDelta> deltaFromTouched(const Listener& listener,
                                            const std::vector<DocumentSnapshot>& touched) {
    const PreparedQuery& query = listener.query;
    if (query.reverseResult)
        return std::nullopt;
    const auto& list = listener.result;
    const std::size_t limit = query.limit ? static_cast<std::size_t>(*query.limit) : SIZE_MAX;
    const bool full = list.size() >= limit;
    const std::vector<std::string>* last = full && !list.empty() ? &list.back().position : nullptr;
    auto current = [&](const std::vector<std::string>& position) -> const Ranked& {
        return *std::lower_bound(list.begin(), list.end(), position,
                                 [&](const Ranked& entry, const auto& key) {
                                     return query.comparePositions(entry.position, key) < 0;
                                 });
    };

    ResultDelta delta;
    for (const auto& document : touched) {
        auto known = listener.positions.find(document.path);
        std::optional<std::vector<std::string>> position;
        bool member = document.exists && query.coversPath(document.path) && query.matches(document) &&
                      (position = query.position(document)) && query.withinCursors(*position);
        if (!member) {
            if (known != listener.positions.end())
                delta.removed.push_back(document.path);
            continue;
        }
        if ((full && !last) || (last && query.comparePositions(*position, *last) > 0)) {
            if (known != listener.positions.end())
                return std::nullopt;
            continue;  // stays beyond the page
        }
        DocumentSnapshot kept = query.selected(document);  // only what the listener selected is kept
        if (known == listener.positions.end()) {
            delta.added.push_back(Ranked{std::move(*position), std::move(kept)});
        } else if (!sameVersion(current(known->second), kept)) {
            delta.modified.push_back(Ranked{std::move(*position), std::move(kept)});
        }
    }
    if (full && !delta.removed.empty())
        return std::nullopt;

    // Documents joining a page push its last members out: the greatest positions among the members the
    // commit left alone, the joining ones and the changed ones leave.
    std::size_t size = list.size() - delta.removed.size() + delta.added.size();
    if (size > limit) {
        std::size_t excess = size - limit;
        std::unordered_set<std::string> touchedPaths;
        for (const auto& document : touched)
            touchedPaths.insert(document.path);
        struct Candidate {
            const std::vector<std::string>* position;
            const std::string* path;
            int kind;  // 0 a member left alone, 1 joining, 2 changed
        };
        std::vector<Candidate> candidates;
        for (auto it = list.rbegin(); it != list.rend() && candidates.size() < excess; ++it) {
            if (!touchedPaths.count(it->document.path))
                candidates.push_back(Candidate{&it->position, &it->document.path, 0});
        }
        for (const auto& entry : delta.added)
            candidates.push_back(Candidate{&entry.position, &entry.document.path, 1});
        for (const auto& entry : delta.modified)
            candidates.push_back(Candidate{&entry.position, &entry.document.path, 2});
        std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            return query.comparePositions(*a.position, *b.position) > 0;
        });
        std::unordered_set<std::string> dropped;
        for (std::size_t i = 0; i < excess && i < candidates.size(); ++i) {
            dropped.insert(*candidates[i].path);
            if (candidates[i].kind != 1)
                delta.removed.push_back(*candidates[i].path);
        }
        auto isDropped = [&](const Ranked& entry) { return dropped.count(entry.document.path) > 0; };
        delta.added.erase(std::remove_if(delta.added.begin(), delta.added.end(), isDropped),
                          delta.added.end());
        delta.modified.erase(std::remove_if(delta.modified.begin(), delta.modified.end(), isDropped),
                             delta.modified.end());
    }
    return delta;
}

}  // namespace

// Tells when the database's write-ahead log file is written, by any process: every commit appends to it, so
// listeners learn of other processes' commits at once instead of at the next poll. Watches the folder (the
// log file comes and goes with the connections). Without inotify it stays silent and polling remains.
//
// A commit writes the log page by page, two writes a page, and a watched file makes each of those writes wake
// this thread. So the watch is one-shot: the first write disarms it, the listeners are told, and it is armed
// again a moment later, after which they are told once more (whatever was written meanwhile went unseen). A
// commit of a thousand pages then costs a few dozen events instead of two thousand.
class LogWatcher {
  public:
    LogWatcher(const std::string& databasePath, std::function<void()> onWrite)
        : m_onWrite(std::move(onWrite)) {
        auto slash = databasePath.rfind('/');
        m_folder = slash == std::string::npos ? "." : databasePath.substr(0, slash);
        m_logName = databasePath.substr(slash == std::string::npos ? 0 : slash + 1) + "-wal";
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_inotify < 0 || m_stop < 0 || !arm())
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~LogWatcher() {
        if (m_thread.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        for (int fd : {m_inotify, m_stop}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    LogWatcher(const LogWatcher&) = delete;
    LogWatcher& operator=(const LogWatcher&) = delete;

  private:
    bool arm() {
        return ::inotify_add_watch(m_inotify, m_folder.c_str(),
                                   IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_ONESHOT) >= 0;
    }

    void run() {
        alignas(inotify_event) char buffer[4096];
        while (true) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            bool fired = false;
            bool logWritten = false;
            ssize_t length;
            while ((length = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
                for (char* at = buffer; at < buffer + length;) {
                    auto* event = reinterpret_cast<inotify_event*>(at);
                    fired = fired || !(event->mask & IN_IGNORED);
                    if (event->len > 0 && m_logName == event->name)
                        logWritten = true;
                    at += sizeof(inotify_event) + event->len;
                }
            }
            if (!fired)
                continue;
            if (logWritten)
                m_onWrite();
            // Let the rest of the commit's writes pass unwatched, then watch again and report what they were.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (!arm())
                return;  // polling remains
            m_onWrite();
        }
    }

    std::string m_folder;
    std::function<void()> m_onWrite;
    std::string m_logName;
    int m_inotify = -1;
    int m_stop = -1;
    std::thread m_thread;
};

// Keeps the reads of a scope on one snapshot of the store (or, should that fail, reads as before).
class SnapshotScope {
  public:
    explicit SnapshotScope(DocumentBackend& backend) : m_backend(backend) {
        m_open = m_backend.beginSnapshot().ok();
    }
    ~SnapshotScope() {
        if (m_open)
            m_backend.endSnapshot();
    }
    SnapshotScope(const SnapshotScope&) = delete;
    SnapshotScope& operator=(const SnapshotScope&) = delete;

  private:
    DocumentBackend& m_backend;
    bool m_open = false;
};

// Runs the listeners on a thread of its own with a connection of its own: first snapshots as soon as they
// register, then after every commit of this process (woken at once) or of another (seen by polling the
// database's data version).
class ListenerHub {
  public:
    // `databasePath` names the embedded database whose log file to watch; empty for a backend that watches
    // for changes itself.
    ListenerHub(std::unique_ptr<DocumentBackend> backend, std::chrono::milliseconds pollInterval,
                const std::string& databasePath)
        : m_backend(std::move(backend)), m_pollInterval(pollInterval) {
        auto latest = m_backend->latestChange();
        m_lastSequence = latest ? *latest : 0;
        m_watch = m_backend->watchChanges([this] { logWritten(); });
        m_thread = std::thread([this] { run(); });
        m_threadId = m_thread.get_id();
        if (!databasePath.empty())
            m_logWatcher = std::make_unique<LogWatcher>(databasePath, [this] { logWritten(); });
    }

    ~ListenerHub() { stop(); }

    void stop() {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
        }
        // A queue being sent stops after the batch in flight.
        m_backend->interrupt();
        m_logWatcher.reset();
        m_watch.reset();
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        for (auto& [id, listener] : m_listeners)
            listener->active = false;
        m_listeners.clear();
        m_backend.reset();
    }

    void add(const std::shared_ptr<Listener>& listener) {
        {
            std::lock_guard lock(m_mutex);
            listener->id = ++m_nextId;
            m_listeners.emplace(listener->id, listener);
            m_fresh.push_back(listener);
        }
        m_wake.notify_all();
    }

    void remove(const std::shared_ptr<Listener>& listener) {
        std::lock_guard lock(m_mutex);
        m_listeners.erase(listener->id);
    }

    void committed() {
        {
            std::lock_guard lock(m_mutex);
            m_committed = true;
        }
        m_wake.notify_all();
    }

    // Someone (maybe another process) wrote to the log: a commit may follow within moments.
    void logWritten() {
        {
            std::lock_guard lock(m_mutex);
            m_logWritten = true;
        }
        m_wake.notify_all();
    }

    bool onHubThread() const { return std::this_thread::get_id() == m_threadId; }

  private:
    void run() {
        int rechecks = 0;
        while (true) {
            std::vector<std::shared_ptr<Listener>> fresh;
            std::vector<std::shared_ptr<Listener>> all;
            bool committed = false;
            {
                std::unique_lock lock(m_mutex);
                // A write to the log lands before the commit shows in the shared index: a write is followed
                // by a few quick looks (1, 4, 16 ms), and then only the slow poll remains, as a safety net.
                // A watch that wakes for every change needs neither the quick looks nor the polling pace.
                auto wait = m_pollInterval;
                if (rechecks > 0)
                    wait = std::chrono::milliseconds(1 << (2 * (3 - rechecks)));
                else if (!m_retryAfter && !m_firstReadsAgainAt && m_backend->watchWakesForEveryChange())
                    wait = std::max(m_pollInterval, kWatchedPollInterval);
                m_wake.wait_for(lock, wait, [&] {
                    return m_stopping || m_committed || m_logWritten || !m_fresh.empty();
                });
                if (m_stopping)
                    return;
                if (m_logWritten && !m_backend->watchWakesForEveryChange())
                    rechecks = 3;
                else if (rechecks > 0)
                    --rechecks;
                m_logWritten = false;
                fresh.swap(m_fresh);
                committed = m_committed;
                m_committed = false;
                for (auto& [id, listener] : m_listeners)
                    all.push_back(listener);
            }
            bool firstReadFailed = false;
            for (auto& listener : fresh)
                firstReadFailed = !refresh(*listener) || firstReadFailed;
            // A listener whose first answer failed (the server away or too busy for this user then) has
            // nothing to follow changes from: its first answer is asked again, with growing pauses, until
            // it comes, however quiet the store is meanwhile.
            if (m_firstReadsAgainAt && std::chrono::steady_clock::now() >= *m_firstReadsAgainAt) {
                for (auto& listener : all) {
                    if (listener->active && !listener->delivered)
                        firstReadFailed = !refresh(*listener) || firstReadFailed;
                }
                if (!firstReadFailed) {
                    m_firstReadsAgainAt.reset();
                    m_firstReadsPause = {};
                }
            }
            if (firstReadFailed) {
                m_firstReadsPause = std::clamp(m_firstReadsPause * 2, m_pollInterval,
                                               std::max(m_pollInterval, kLongestRetry));
                m_firstReadsAgainAt = std::chrono::steady_clock::now() + m_firstReadsPause;
            }
            if (std::exchange(m_largeFirstResult, false)) {
                // Reading and delivering large first results leaves much freed memory behind that the
                // allocator would keep: it goes back to the system once, after every new listener has its
                // first result (in between, the next one's reading reuses it).
#if defined(__GLIBC__)
                ::malloc_trim(0);
#endif
            }
            bool external = m_backend->mayHaveChanged();
            for (auto& listener : all) {
                if (listener->onSync)
                    refresh(*listener);
            }
            // A backend tells of a change once (an announcement heard): when bringing the listeners up to
            // date failed, the store tries again itself, with growing pauses, rather than wait for the next.
            const bool retry = m_retryAfter && std::chrono::steady_clock::now() >= *m_retryAfter;
            if (!committed && !external && !retry)
                continue;
            // The batch, the documents it names and the queries run again are all read from one moment of
            // the store: a commit landing meanwhile would otherwise show in some documents but not in the
            // batch, and a result would mix its writes with those before it (it comes with the next batch).
            SnapshotScope snapshot(*m_backend);
            auto batch = m_backend->changesSince(m_lastSequence);
            if (!batch) {
                retryLater();
                continue;
            }
            if (batch->paths.empty() && batch->complete) {
                m_retryAfter.reset();
                m_retryPause = {};
                continue;
            }
            // Kept until every listener the batch concerns is brought up to date: one that failed (the server
            // lost half-way) hears of the same changes again next time, rather than never.
            const std::int64_t before = m_lastSequence;
            m_lastSequence = batch->lastSequence;
            bool complete = true;
            std::sort(batch->paths.begin(), batch->paths.end());
            batch->paths.erase(std::unique(batch->paths.begin(), batch->paths.end()), batch->paths.end());
            bool incremental = batch->complete && batch->paths.size() <= kMaxIncrementalPaths;
            // Each changed document is read once, however many queries it concerns.
            std::map<std::string, std::optional<DocumentSnapshot>> read;
            auto touchedBy = [&](const Listener& listener) -> std::optional<std::vector<DocumentSnapshot>> {
                std::vector<DocumentSnapshot> touched;
                for (const auto& path : batch->paths) {
                    if (!listener.query.coversPath(path))
                        continue;
                    auto known = read.find(path);
                    if (known == read.end()) {
                        auto document = m_backend->getDocument(path);
                        known = read.emplace(path, document ? std::optional(std::move(document).value())
                                                            : std::nullopt)
                                    .first;
                    }
                    if (!known->second)
                        return std::nullopt;
                    touched.push_back(*known->second);
                }
                return touched;
            };
            for (auto& listener : all) {
                if (!listener->active || !listener->delivered || listener->onSync)
                    continue;
                bool relevant =
                    !batch->complete ||
                    std::any_of(batch->paths.begin(), batch->paths.end(), [&](const std::string& path) {
                        return listener->isQuery ? listener->query.coversPath(path)
                                                 : path == listener->documentPath;
                    });
                if (!relevant)
                    continue;
                if (listener->isQuery && !listener->onCount && incremental) {
                    auto touched = touchedBy(*listener);
                    complete = refresh(*listener, touched ? &*touched : nullptr) && complete;
                } else {
                    complete = refresh(*listener) && complete;
                }
            }
            if (complete) {
                m_retryAfter.reset();
                m_retryPause = {};
            } else {
                m_lastSequence = before;
                retryLater();
            }
        }
    }

    // The next try after a failed one: at the polling pace first, then at most every few seconds, so that
    // desktops whose server lost its database do not all ask it twice a second meanwhile.
    void retryLater() {
        m_retryPause = std::clamp(m_retryPause * 2, m_pollInterval, std::max(m_pollInterval, kLongestRetry));
        m_retryAfter = std::chrono::steady_clock::now() + m_retryPause;
    }

    bool fail(Listener& listener, const StoreError& error) {
        std::lock_guard lock(listener.callbackMutex);
        if (listener.active && listener.onError)
            listener.onError(error);
        return false;
    }

    // Brings a listener up to date: a query from the documents a commit touched when given and enough,
    // otherwise by running it again; either way only the difference is worked out and reported. False when
    // the backend failed to answer (the listener was told).
    bool refresh(Listener& listener, const std::vector<DocumentSnapshot>* touched = nullptr) {
        if (!listener.active)
            return true;
        if (listener.onSync) {
            const SyncStatus status = m_backend->syncStatus().value_or(SyncStatus{});
            if (listener.delivered && status == listener.lastSync)
                return true;
            listener.lastSync = status;
            listener.delivered = true;
            std::lock_guard lock(listener.callbackMutex);
            if (listener.active)
                listener.onSync(status);
            return true;
        }
        if (listener.onCount) {
            auto counted = m_backend->count(listener.query);
            if (!counted)
                return fail(listener, counted.error());
            if (listener.delivered && *counted == listener.lastCount)
                return true;
            listener.lastCount = *counted;
            listener.delivered = true;
            std::lock_guard lock(listener.callbackMutex);
            if (listener.active)
                listener.onCount(*counted);
            return true;
        }
        if (listener.isQuery) {
            if (listener.delivered)
                indexPositions(listener);
            std::optional<ResultDelta> delta;
            if (touched && listener.delivered)
                delta = deltaFromTouched(listener, *touched);
            QuerySnapshot snapshot;
            const bool first = !listener.delivered;
            bool unchanged = false;
            if (first) {
                auto documents = m_backend->runQuery(listener.query);
                if (!documents)
                    return fail(listener, documents.error());
                snapshot.changes = takeFirstResult(listener, std::move(documents).value());
            } else {
                if (!delta) {
                    auto documents = m_backend->runQuery(listener.query);
                    if (!documents)
                        return fail(listener, documents.error());
                    delta = deltaFromRun(listener, std::move(documents).value());
                }
                unchanged = delta->empty();
                if (unchanged && !m_backend->reportsSnapshotMetadata())
                    return true;
                if (!unchanged)
                    snapshot.changes = applyDelta(listener, std::move(*delta));
            }
            // The result's documents lend themselves to the snapshot for the callback and come back after.
            snapshot.documents.reserve(listener.result.size());
            for (auto& entry : listener.result)
                snapshot.documents.push_back(std::move(entry.document));
            // Where the result comes from may change on its own (writes sent, the server lost or back).
            const bool metadataChanged = updateMetadata(listener, snapshot.documents, snapshot.metadata);
            if (!unchanged || metadataChanged) {
                listener.delivered = true;
                std::lock_guard lock(listener.callbackMutex);
                if (listener.active)
                    listener.onQuery(snapshot);
            }
            for (std::size_t i = 0; i < listener.result.size(); ++i)
                listener.result[i].document = std::move(snapshot.documents[i]);
            bareMembers(listener);
            if (first && listener.result.size() >= kLargeResult)
                m_largeFirstResult = true;
            return true;
        }
        auto document = m_backend->getDocument(listener.documentPath);
        if (!document)
            return fail(listener, document.error());
        SnapshotMetadata metadata;
        bool metadataChanged = updateMetadata(listener, {*document}, metadata);
        if (listener.delivered && sameVersion(listener.lastDocument, *document) && !metadataChanged)
            return true;
        listener.lastDocument = *document;
        listener.delivered = true;
        DocumentListenSnapshot snapshot{std::move(document).value(), metadata};
        std::lock_guard lock(listener.callbackMutex);
        if (listener.active)
            listener.onDocument(snapshot);
        return true;
    }

    // The backend's metadata for a listener's documents into `metadata`; true when it differs from what the
    // listener last heard.
    bool updateMetadata(Listener& listener, const std::vector<DocumentSnapshot>& documents,
                        SnapshotMetadata& metadata) {
        if (!m_backend->reportsSnapshotMetadata()) {
            metadata = {};
            return false;
        }
        std::vector<std::string> paths;
        paths.reserve(documents.size());
        for (const auto& document : documents)
            paths.push_back(document.path);
        metadata = m_backend->snapshotMetadata(paths);
        bool changed = metadata != listener.lastMetadata;
        listener.lastMetadata = metadata;
        return changed;
    }

    std::unique_ptr<DocumentBackend> m_backend;
    std::chrono::milliseconds m_pollInterval;
    std::int64_t m_lastSequence = 0;
    std::thread m_thread;
    std::thread::id m_threadId;
    // Hub thread only: when to bring the listeners up to date again after a try that failed.
    std::optional<std::chrono::steady_clock::time_point> m_retryAfter;
    std::chrono::milliseconds m_retryPause{0};
    std::optional<std::chrono::steady_clock::time_point> m_firstReadsAgainAt;
    std::chrono::milliseconds m_firstReadsPause{0};
    bool m_largeFirstResult = false;  // hub thread only: freed memory to hand back after the first results

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_committed = false;
    bool m_logWritten = false;
    std::uint64_t m_nextId = 0;
    std::map<std::uint64_t, std::shared_ptr<Listener>> m_listeners;
    std::vector<std::shared_ptr<Listener>> m_fresh;
    std::unique_ptr<LogWatcher> m_logWatcher;
    std::unique_ptr<ChangeWatch> m_watch;
};

// Folds the write-ahead log into the database from a connection of its own once commits pause, or once
// the log grows past a cap, so that commits never wait for that work while they come in quick succession.
class Checkpointer {
  public:
    explicit Checkpointer(std::unique_ptr<SqliteBackend> backend) : m_backend(std::move(backend)) {
        m_thread = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void logGrew(int pages) {
        bool full;
        {
            std::lock_guard lock(m_mutex);
            m_pages = pages;
            m_lastCommit = std::chrono::steady_clock::now();
            full = pages >= kMaxLogPages;
        }
        if (full)
            m_wake.notify_all();
    }

  private:
    static constexpr int kMaxLogPages = 8000;
    static constexpr std::chrono::milliseconds kQuietPeriod{100};

    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_wake.wait_for(lock, kQuietPeriod, [&] { return m_stopping || m_pages >= kMaxLogPages; });
            bool quiet = std::chrono::steady_clock::now() - m_lastCommit >= kQuietPeriod;
            if (m_stopping || m_pages == 0 || (!quiet && m_pages < kMaxLogPages))
                continue;
            m_pages = 0;
            lock.unlock();
            m_backend->checkpoint();
            lock.lock();
        }
    }

    std::unique_ptr<SqliteBackend> m_backend;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_pages = 0;
    std::chrono::steady_clock::time_point m_lastCommit;
};

ListenerRegistration::ListenerRegistration(std::shared_ptr<Listener> listener, std::weak_ptr<ListenerHub> hub)
    : m_listener(std::move(listener)), m_hub(std::move(hub)) {}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : m_listener(std::move(other.m_listener)), m_hub(std::move(other.m_hub)) {}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
    if (this != &other) {
        remove();
        m_listener = std::move(other.m_listener);
        m_hub = std::move(other.m_hub);
    }
    return *this;
}

ListenerRegistration::~ListenerRegistration() {
    remove();
}

void ListenerRegistration::remove() {
    if (!m_listener)
        return;
    auto hub = m_hub.lock();
    if (hub && hub->onHubThread()) {
        // Called from a callback: it holds the callback lock, so just mark the listener stopped.
        m_listener->active = false;
    } else {
        std::lock_guard lock(m_listener->callbackMutex);
        m_listener->active = false;
    }
    if (hub)
        hub->remove(m_listener);
    m_listener.reset();
}

bool ListenerRegistration::isActive() const {
    return m_listener && m_listener->active;
}

StoreResult<std::unique_ptr<DocumentStore>> DocumentStore::open(const std::string& path,
                                                                DocumentStoreOptions options) {
    auto backend = SqliteBackend::open(path, options.backend);
    if (!backend)
        return backend.error();
    SqliteBackendOptions checked;
    checked.checkFile = false;  // the first connection has just read the file through
    auto listening = SqliteBackend::open(path, checked);
    if (!listening)
        return listening.error();
    auto folding = SqliteBackend::open(path, checked);
    if (!folding)
        return folding.error();
    std::unique_ptr<DocumentStore> store(new DocumentStore());
    store->m_options = std::move(options);
    SqliteBackend* sqlite = backend->get();
    store->m_backend = std::move(backend).value();
    store->m_hub =
        std::make_shared<ListenerHub>(std::move(listening).value(), store->m_options.pollInterval, path);
    store->m_checkpointer = std::make_unique<Checkpointer>(std::move(folding).value());
    sqlite->onLogGrowth(
        [checkpointer = store->m_checkpointer.get()](int pages) { checkpointer->logGrew(pages); });
    return store;
}

StoreResult<std::unique_ptr<DocumentStore>> DocumentStore::open(const BackendFactory& openBackend,
                                                                DocumentStoreOptions options) {
    auto backend = openBackend();
    if (!backend)
        return backend.error();
    auto listening = openBackend();
    if (!listening)
        return listening.error();
    std::unique_ptr<DocumentStore> store(new DocumentStore());
    store->m_options = std::move(options);
    store->m_backend = std::move(backend).value();
    store->m_hub = std::make_shared<ListenerHub>(std::move(listening).value(), store->m_options.pollInterval,
                                                 std::string());
    return store;
}

DocumentStore::~DocumentStore() {
    close();
}

void DocumentStore::close() {
    std::shared_ptr<ListenerHub> hub;
    std::unique_ptr<Checkpointer> checkpointer;
    {
        std::lock_guard lock(m_mutex);
        hub = std::move(m_hub);
        checkpointer = std::move(m_checkpointer);
        m_backend.reset();
    }
    if (hub)
        hub->stop();
}

Timestamp DocumentStore::now() const {
    if (m_options.clock)
        return m_options.clock();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return Timestamp{nanos / 1'000'000'000, static_cast<std::int32_t>(nanos % 1'000'000'000)};
}

StoreError DocumentStore::closedError() const {
    return storeError("failed-precondition", "The document store is closed.");
}

StoreResult<DocumentSnapshot> DocumentStore::getDocument(const std::string& path) {
    auto parsed = parseDocumentPath(path);
    if (!parsed)
        return parsed.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    return m_backend->getDocument(path);
}

StoreResult<std::vector<DocumentSnapshot>> DocumentStore::runQuery(const Query& query) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    return m_backend->runQuery(*prepared);
}

StoreResult<std::int64_t> DocumentStore::count(const Query& query) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    return m_backend->countOnServer(*prepared);
}

StoreResult<DocumentListenSnapshot> DocumentStore::readDocument(const std::string& path) {
    auto parsed = parseDocumentPath(path);
    if (!parsed)
        return parsed.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    auto document = m_backend->getDocument(path);
    if (!document)
        return document.error();
    DocumentListenSnapshot snapshot{std::move(document).value(), {}};
    if (m_backend->reportsSnapshotMetadata())
        snapshot.metadata = m_backend->snapshotMetadata({path});
    return snapshot;
}

StoreResult<QuerySnapshot> DocumentStore::readQuery(const Query& query) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    auto documents = m_backend->runQuery(*prepared);
    if (!documents)
        return documents.error();
    QuerySnapshot snapshot;
    snapshot.documents = std::move(documents).value();
    if (m_backend->reportsSnapshotMetadata()) {
        std::vector<std::string> paths;
        paths.reserve(snapshot.documents.size());
        for (const auto& document : snapshot.documents)
            paths.push_back(document.path);
        snapshot.metadata = m_backend->snapshotMetadata(paths);
    }
    return snapshot;
}

StoreResult<std::vector<RefusedSave>> DocumentStore::refusedSaves() {
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    return m_backend->refusedSaves();
}

StoreStatus DocumentStore::forgetRefusedSave(std::int64_t id) {
    std::shared_ptr<ListenerHub> hub;
    {
        std::lock_guard lock(m_mutex);
        if (!m_backend)
            return closedError();
        if (auto status = m_backend->forgetRefusedSave(id); !status)
            return status;
        hub = m_hub;
    }
    if (hub)
        hub->committed();
    return Done{};
}

StoreResult<std::vector<std::string>> DocumentStore::explainQueryPlan(const Query& query) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    return m_backend->explainQueryPlan(*prepared);
}

StoreResult<Timestamp> DocumentStore::commit(const std::vector<Write>& writes) {
    std::shared_ptr<ListenerHub> hub;
    StoreResult<CommitResult> result = closedError();
    {
        std::lock_guard lock(m_mutex);
        if (!m_backend)
            return closedError();
        result = m_backend->commit(writes, now());
        hub = m_hub;
    }
    if (!result)
        return result.error();
    if (hub && !result->changedPaths.empty())
        hub->committed();
    return result->commitTime;
}

StoreStatus DocumentStore::set(const std::string& path, EncodableMap data, bool merge) {
    auto result = commit({Write::set(path, std::move(data), merge)});
    if (!result)
        return result.error();
    return Done{};
}

StoreStatus DocumentStore::update(const std::string& path, EncodableMap fields) {
    auto result = commit({Write::update(path, std::move(fields))});
    if (!result)
        return result.error();
    return Done{};
}

StoreStatus DocumentStore::remove(const std::string& path) {
    auto result = commit({Write::remove(path)});
    if (!result)
        return result.error();
    return Done{};
}

StoreResult<std::string> DocumentStore::add(const std::string& collectionPath, EncodableMap data) {
    auto parsed = parseCollectionPath(collectionPath);
    if (!parsed)
        return parsed.error();
    std::string id = generateDocumentId();
    auto result = commit({Write::set(collectionPath + "/" + id, std::move(data))});
    if (!result)
        return result.error();
    return id;
}

StoreResult<ListenerRegistration> DocumentStore::listenQuery(const Query& query, QueryCallback callback,
                                                             ErrorCallback onError,
                                                             QueryListenOptions options) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->query = std::move(prepared).value();
    listener->onQuery = std::move(callback);
    listener->onError = std::move(onError);
    listener->options = options;
    std::shared_ptr<ListenerHub> hub;
    {
        std::lock_guard lock(m_mutex);
        hub = m_hub;
    }
    if (!hub)
        return closedError();
    hub->add(listener);
    return ListenerRegistration(listener, hub);
}

StoreResult<ListenerRegistration> DocumentStore::listenCount(const Query& query, CountCallback callback,
                                                             ErrorCallback onError) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->query = std::move(prepared).value();
    listener->onCount = std::move(callback);
    listener->onError = std::move(onError);
    std::shared_ptr<ListenerHub> hub;
    {
        std::lock_guard lock(m_mutex);
        hub = m_hub;
    }
    if (!hub)
        return closedError();
    hub->add(listener);
    return ListenerRegistration(listener, hub);
}

StoreResult<ListenerRegistration> DocumentStore::listenSyncStatus(SyncCallback callback) {
    auto listener = std::make_shared<Listener>();
    listener->onSync = std::move(callback);
    std::shared_ptr<ListenerHub> hub;
    {
        std::lock_guard lock(m_mutex);
        hub = m_hub;
    }
    if (!hub)
        return closedError();
    hub->add(listener);
    return ListenerRegistration(listener, hub);
}

StoreResult<ListenerRegistration> DocumentStore::listenDocument(const std::string& path,
                                                                DocumentCallback callback,
                                                                ErrorCallback onError) {
    auto parsed = parseDocumentPath(path);
    if (!parsed)
        return parsed.error();
    auto listener = std::make_shared<Listener>();
    listener->documentPath = path;
    listener->onDocument = std::move(callback);
    listener->onError = std::move(onError);
    std::shared_ptr<ListenerHub> hub;
    {
        std::lock_guard lock(m_mutex);
        hub = m_hub;
    }
    if (!hub)
        return closedError();
    hub->add(listener);
    return ListenerRegistration(listener, hub);
}

}  // namespace platform::cloud
