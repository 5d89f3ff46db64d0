#include "platform/cloud/store/document_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

#include "platform/cloud/store/document_path.h"

namespace platform::cloud {

struct Listener {
    std::uint64_t id = 0;
    bool isQuery = false;
    PreparedQuery query;
    std::string documentPath;
    QueryCallback onQuery;
    DocumentCallback onDocument;
    ErrorCallback onError;

    std::mutex callbackMutex;  // held while the callback runs, so remove() can wait for it
    std::atomic<bool> active{true};
    // Owned by the hub thread: what the listener last heard.
    bool delivered = false;
    std::vector<DocumentSnapshot> lastDocuments;
    DocumentSnapshot lastDocument;
};

namespace {

bool sameVersion(const DocumentSnapshot& a, const DocumentSnapshot& b) {
    return a.exists == b.exists && a.updateTime == b.updateTime && a.data == b.data;
}

// Changes that turn `before` into `after`, each index counted in the list as it stands when that change
// applies: removals first (in the old order), then additions, then modifications (each in the new order).
// Documents that did not change keep their place, so only changed ones report a move.
std::vector<DocumentChange> diffDocuments(const PreparedQuery& query,
                                          const std::vector<DocumentSnapshot>& before,
                                          const std::vector<DocumentSnapshot>& after) {
    struct Entry {
        std::string path;
        std::vector<std::string> position;
    };
    std::map<std::string, const DocumentSnapshot*> old;
    for (const auto& document : before)
        old.emplace(document.path, &document);
    std::map<std::string, const DocumentSnapshot*> fresh;
    for (const auto& document : after)
        fresh.emplace(document.path, &document);

    std::vector<Entry> working;
    for (const auto& document : before)
        working.push_back(
            Entry{document.path, query.position(document).value_or(std::vector<std::string>{})});
    auto indexOf = [&](const std::string& path) {
        return static_cast<int>(std::find_if(working.begin(), working.end(),
                                             [&](const Entry& entry) { return entry.path == path; }) -
                                working.begin());
    };
    auto place = [&](const DocumentSnapshot& document) {
        Entry entry{document.path, query.position(document).value_or(std::vector<std::string>{})};
        auto at = std::find_if(working.begin(), working.end(), [&](const Entry& other) {
            return query.comparePositions(other.position, entry.position) > 0;
        });
        auto index = static_cast<int>(at - working.begin());
        working.insert(at, std::move(entry));
        return index;
    };

    std::vector<DocumentChange> changes;
    for (const auto& document : before) {
        if (fresh.count(document.path))
            continue;
        int index = indexOf(document.path);
        working.erase(working.begin() + index);
        changes.push_back(DocumentChange{DocumentChange::Type::Removed, document, index, -1});
    }
    for (const auto& document : after) {
        if (old.count(document.path))
            continue;
        changes.push_back(DocumentChange{DocumentChange::Type::Added, document, -1, place(document)});
    }
    for (const auto& document : after) {
        auto previous = old.find(document.path);
        if (previous == old.end() || sameVersion(*previous->second, document))
            continue;
        int from = indexOf(document.path);
        working.erase(working.begin() + from);
        changes.push_back(DocumentChange{DocumentChange::Type::Modified, document, from, place(document)});
    }
    return changes;
}

}  // namespace

// Runs the listeners on a thread of its own with a connection of its own: first snapshots as soon as they
// register, then after every commit of this process (woken at once) or of another (seen by polling the
// database's data version).
class ListenerHub {
  public:
    ListenerHub(std::unique_ptr<DocumentBackend> backend, std::chrono::milliseconds pollInterval)
        : m_backend(std::move(backend)), m_pollInterval(pollInterval) {
        auto latest = m_backend->latestChange();
        m_lastSequence = latest ? *latest : 0;
        m_thread = std::thread([this] { run(); });
        m_threadId = m_thread.get_id();
    }

    ~ListenerHub() { stop(); }

    void stop() {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
        }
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

    bool onHubThread() const { return std::this_thread::get_id() == m_threadId; }

  private:
    void run() {
        while (true) {
            std::vector<std::shared_ptr<Listener>> fresh;
            std::vector<std::shared_ptr<Listener>> all;
            bool committed = false;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, m_pollInterval,
                                [&] { return m_stopping || m_committed || !m_fresh.empty(); });
                if (m_stopping)
                    return;
                fresh.swap(m_fresh);
                committed = m_committed;
                m_committed = false;
                for (auto& [id, listener] : m_listeners)
                    all.push_back(listener);
            }
            for (auto& listener : fresh)
                refresh(*listener);
            bool external = m_backend->mayHaveChanged();
            if (!committed && !external)
                continue;
            auto batch = m_backend->changesSince(m_lastSequence);
            if (!batch || (batch->paths.empty() && batch->complete))
                continue;
            m_lastSequence = batch->lastSequence;
            for (auto& listener : all) {
                if (!listener->active || !listener->delivered)
                    continue;
                bool relevant =
                    !batch->complete ||
                    std::any_of(batch->paths.begin(), batch->paths.end(), [&](const std::string& path) {
                        return listener->isQuery ? listener->query.coversPath(path)
                                                 : path == listener->documentPath;
                    });
                if (relevant)
                    refresh(*listener);
            }
        }
    }

    void fail(Listener& listener, const StoreError& error) {
        std::lock_guard lock(listener.callbackMutex);
        if (listener.active && listener.onError)
            listener.onError(error);
    }

    void refresh(Listener& listener) {
        if (!listener.active)
            return;
        if (listener.isQuery) {
            auto documents = m_backend->runQuery(listener.query);
            if (!documents)
                return fail(listener, documents.error());
            auto changes = diffDocuments(listener.query, listener.lastDocuments, *documents);
            if (listener.delivered && changes.empty())
                return;
            QuerySnapshot snapshot{*documents, std::move(changes), SnapshotMetadata{}};
            listener.lastDocuments = std::move(documents).value();
            listener.delivered = true;
            std::lock_guard lock(listener.callbackMutex);
            if (listener.active)
                listener.onQuery(snapshot);
            return;
        }
        auto document = m_backend->getDocument(listener.documentPath);
        if (!document)
            return fail(listener, document.error());
        if (listener.delivered && sameVersion(listener.lastDocument, *document))
            return;
        listener.lastDocument = *document;
        listener.delivered = true;
        DocumentListenSnapshot snapshot{std::move(document).value(), SnapshotMetadata{}};
        std::lock_guard lock(listener.callbackMutex);
        if (listener.active)
            listener.onDocument(snapshot);
    }

    std::unique_ptr<DocumentBackend> m_backend;
    std::chrono::milliseconds m_pollInterval;
    std::int64_t m_lastSequence = 0;
    std::thread m_thread;
    std::thread::id m_threadId;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_committed = false;
    std::uint64_t m_nextId = 0;
    std::map<std::uint64_t, std::shared_ptr<Listener>> m_listeners;
    std::vector<std::shared_ptr<Listener>> m_fresh;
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
    store->m_sqlite = backend->get();
    store->m_backend = std::move(backend).value();
    store->m_hub = std::make_shared<ListenerHub>(std::move(listening).value(), store->m_options.pollInterval);
    store->m_checkpointer = std::make_unique<Checkpointer>(std::move(folding).value());
    store->m_sqlite->onLogGrowth(
        [checkpointer = store->m_checkpointer.get()](int pages) { checkpointer->logGrew(pages); });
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
        m_sqlite = nullptr;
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
    return m_backend->count(*prepared);
}

StoreResult<std::vector<std::string>> DocumentStore::explainQueryPlan(const Query& query) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    std::lock_guard lock(m_mutex);
    if (!m_backend)
        return closedError();
    return m_sqlite->explainQueryPlan(*prepared);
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
                                                             ErrorCallback onError) {
    auto prepared = prepareQuery(query);
    if (!prepared)
        return prepared.error();
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->query = std::move(prepared).value();
    listener->onQuery = std::move(callback);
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
