#pragma once
// The document store of one installation: reads, queries, atomic write batches and live listeners over one
// embedded database file. Thread-safe. Listener callbacks run on a thread the store owns (one per store, in
// commit order); whoever needs them on another thread moves them there.
//
// Several processes may open the same file: each sees the others' commits, and its listeners hear of them
// as soon as the database's log file is written (watched with inotify), or at the latest within a poll
// interval.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cloud/store/document_backend.h"
#include "platform/cloud/store/query.h"
#include "platform/cloud/store/sqlite_backend.h"
#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

class Checkpointer;
class ListenerHub;
struct Listener;

struct DocumentStoreOptions {
    // The commit time source; the system clock when empty.
    std::function<Timestamp()> clock;
    // How often the listener thread looks for commits of other processes even when the log file's watch
    // reported nothing: a safety net for file systems that do not report writes (network folders). Over a
    // backend of its own (open() with a factory), how often it calls that backend's mayHaveChanged(): on the
    // network's server, that asks the server nothing while the live stream stands, and asks it for its
    // latest change number while the stream is down.
    std::chrono::milliseconds pollInterval{500};
    SqliteBackendOptions backend;
};

// Keeps a listener alive. remove() (or destruction) stops it: once remove() returns, its callback is not
// running and will not run again, unless remove() is called from inside that callback, which then finishes.
class ListenerRegistration {
  public:
    ListenerRegistration() = default;
    ListenerRegistration(std::shared_ptr<Listener> listener, std::weak_ptr<ListenerHub> hub);
    ListenerRegistration(ListenerRegistration&& other) noexcept;
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration();

    void remove();
    bool isActive() const;

  private:
    std::shared_ptr<Listener> m_listener;
    std::weak_ptr<ListenerHub> m_hub;
};

// How a query listener wants its snapshots.
struct QueryListenOptions {
    // Whether the first snapshot lists every member as an addition in its `changes`. A listener that takes
    // the first result from `documents` alone does without: a large first result then costs one copy less.
    bool firstChanges = true;
    // Whether the store keeps each member's (selected) fields, so that later snapshots carry them in
    // `documents` and in removals. A listener that follows the changes alone and knows the members from
    // what it heard before does without: the store then keeps of each member its path, times and a digest of
    // its fields, and those bare documents are what later snapshots' `documents` and removals carry. Added
    // and modified documents travel whole either way.
    bool keepDocuments = true;
};

using QueryCallback = std::function<void(const QuerySnapshot&)>;
using DocumentCallback = std::function<void(const DocumentListenSnapshot&)>;
using CountCallback = std::function<void(std::int64_t)>;
using ErrorCallback = std::function<void(const StoreError&)>;
using SyncCallback = std::function<void(const SyncStatus&)>;

class DocumentStore {
  public:
    static StoreResult<std::unique_ptr<DocumentStore>> open(const std::string& path,
                                                            DocumentStoreOptions options = {});
    // A store over backends that `openBackend` makes: one for the calls of this object and one for the
    // listeners' thread, which hears of other connections' commits through that backend's watchChanges()
    // (or by polling every pollInterval). `options.backend` does not apply.
    using BackendFactory = std::function<StoreResult<std::unique_ptr<DocumentBackend>>()>;
    static StoreResult<std::unique_ptr<DocumentStore>> open(const BackendFactory& openBackend,
                                                            DocumentStoreOptions options = {});
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // Stops the listeners (waiting for a running callback) and closes the file. Later calls fail with
    // "failed-precondition". Not to be called from a listener callback, which close() would wait for. A queue
    // of writes being sent for a server stops after the batch in flight; the rest waits for the next opening.
    void close();

    StoreResult<DocumentSnapshot> getDocument(const std::string& path);
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const Query& query);
    // An aggregate count, answered by the server alone (on the shared backend, "unavailable" while it is out
    // of reach), never by the offline cache.
    StoreResult<std::int64_t> count(const Query& query);
    // getDocument() and runQuery() with where their answer comes from, as listeners hear it: from the offline
    // cache, and with writes not yet sent (both false on the embedded engine).
    StoreResult<DocumentListenSnapshot> readDocument(const std::string& path);
    StoreResult<QuerySnapshot> readQuery(const Query& query);

    StoreStatus set(const std::string& path, EncodableMap data, bool merge = false);
    // Keys are dotted field paths; fails with "not-found" when the document does not exist.
    StoreStatus update(const std::string& path, EncodableMap fields);
    StoreStatus remove(const std::string& path);
    // Creates a document with a generated 20-character id and returns the id.
    StoreResult<std::string> add(const std::string& collectionPath, EncodableMap data);
    // All writes or none; at most 500. Returns the commit time that server timestamps received.
    StoreResult<Timestamp> commit(const std::vector<Write>& writes);

    // The first snapshot follows right after the call, then one per commit that changes the result. Commits
    // that land while the listener thread is still busy with an earlier one arrive together, as one snapshot
    // of the latest state (its changes cover all of them).
    StoreResult<ListenerRegistration> listenQuery(const Query& query, QueryCallback callback,
                                                  ErrorCallback onError = {},
                                                  QueryListenOptions options = {});
    StoreResult<ListenerRegistration> listenDocument(const std::string& path, DocumentCallback callback,
                                                     ErrorCallback onError = {});
    // The number of documents a query matches: the first right after the call, then one per commit into the
    // queried collection(s) that changes it. Holds no documents, so it suits figures over large collections.
    StoreResult<ListenerRegistration> listenCount(const Query& query, CountCallback callback,
                                                  ErrorCallback onError = {});

    // Where the writes queued for a server stand: at once, then whenever that changes (at the latest within a
    // poll interval). On a backend that writes straight through, once: online and nothing waiting.
    StoreResult<ListenerRegistration> listenSyncStatus(SyncCallback callback);
    // The queued batches the server refused for good, kept until forgotten.
    StoreResult<std::vector<RefusedSave>> refusedSaves();
    StoreStatus forgetRefusedSave(std::int64_t id);

    // The backend's plan for a query, for checking that it is served by an index.
    StoreResult<std::vector<std::string>> explainQueryPlan(const Query& query);

  private:
    DocumentStore() = default;
    Timestamp now() const;
    StoreError closedError() const;

    DocumentStoreOptions m_options;
    std::mutex m_mutex;  // guards m_backend
    std::unique_ptr<DocumentBackend> m_backend;
    std::shared_ptr<ListenerHub> m_hub;
    std::unique_ptr<Checkpointer> m_checkpointer;
};

}  // namespace platform::cloud
