#pragma once
// What the document store needs from a storage engine: the embedded SQLite engine, or the shared server.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/store/query.h"
#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

struct CommitResult {
    Timestamp commitTime;
    std::vector<std::string> changedPaths;
};

// Paths changed since a position in the backend's change feed. `complete` is false when the feed no longer
// reaches back that far, and the caller must treat everything as changed.
struct ChangeBatch {
    std::int64_t lastSequence = 0;
    std::vector<std::string> paths;
    bool complete = true;
};

// Where the writes stand of a backend that queues them for a server (the offline cache in front of it).
struct SyncStatus {
    bool online = true;                 // the server answered when last asked
    std::int64_t waiting = 0;           // batches queued, not yet on the server
    std::int64_t refused = 0;           // queued batches the server refused for good, kept for the user
    std::optional<Timestamp> lastSent;  // when the last queued batch reached the server, in this run
    bool sessionEnded = false;          // the server no longer knows the session the batches go out with
    bool operator==(const SyncStatus&) const = default;
};

// A queued batch the server refused for good: what it would have written, and when and why it was refused.
struct RefusedSave {
    std::int64_t id = 0;
    Timestamp refusedAt;
    std::string code;
    std::string message;
    std::vector<Write> writes;
};

// Tells of commits made elsewhere (another connection, process or machine) for as long as it lives.
class ChangeWatch {
  public:
    virtual ~ChangeWatch() = default;
};

class DocumentBackend {
  public:
    virtual ~DocumentBackend() = default;

    virtual StoreResult<DocumentSnapshot> getDocument(const std::string& path) = 0;
    virtual StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery& query) = 0;
    virtual StoreResult<std::int64_t> count(const PreparedQuery& query) = 0;
    // An aggregate count as the store's server answers it, never from a local copy (what a one-shot count
    // asks; a live count follows what the backend holds): a backend that is its own server counts as count().
    virtual StoreResult<std::int64_t> countOnServer(const PreparedQuery& query) { return count(query); }
    // Applies every write or none. The commit time is `proposedTime` unless that would not be later than the
    // previous commit's.
    virtual StoreResult<CommitResult> commit(const std::vector<Write>& writes, Timestamp proposedTime) = 0;

    virtual StoreResult<std::int64_t> latestChange() = 0;
    virtual StoreResult<ChangeBatch> changesSince(std::int64_t sequence) = 0;
    // Cheap test whether anyone may have committed since the last call (false positives are fine).
    virtual bool mayHaveChanged() = 0;
    // Between these, every read sees the store as one moment left it, however many commits land meanwhile:
    // a batch of changes and the documents it names then agree. Reads may not declare new index rows then.
    virtual StoreStatus beginSnapshot() = 0;
    virtual void endSnapshot() = 0;

    // Calls `onChange` (on a thread of its own) whenever another connection may have committed, until the
    // watch is destroyed; may be called before the next call of mayHaveChanged() would report it. nullptr
    // when the backend has no such signal: the caller then polls mayHaveChanged().
    virtual std::unique_ptr<ChangeWatch> watchChanges(std::function<void()> onChange) {
        (void)onChange;
        return nullptr;
    }
    // True while the watch wakes its caller for every change and whenever that stops being so: polling
    // mayHaveChanged() meanwhile would find nothing it was not woken for.
    virtual bool watchWakesForEveryChange() { return false; }
    // Where the documents at `paths` (a snapshot's, or outside one the last read's answer) come from: a
    // backend that keeps a cache of another one tells whether any of them holds writes not yet sent and
    // whether the answer is the cache's.
    // Whether snapshotMetadata can ever answer anything but two false flags (saves listing the paths).
    virtual bool reportsSnapshotMetadata() const { return false; }
    virtual SnapshotMetadata snapshotMetadata(const std::vector<std::string>& paths) {
        (void)paths;
        return {};
    }
    // For a backend that queues writes for a server: where they stand; nullopt for one that writes through.
    virtual std::optional<SyncStatus> syncStatus() { return std::nullopt; }
    // The queued batches the server refused for good, oldest first, until forgotten.
    virtual StoreResult<std::vector<RefusedSave>> refusedSaves() { return std::vector<RefusedSave>{}; }
    virtual StoreStatus forgetRefusedSave(std::int64_t id) {
        (void)id;
        return Done{};
    }
    // From any thread: the backend is about to close, so long work in progress (sending a queue) ends after
    // the step in flight, and none begins.
    virtual void interrupt() {}
    // The engine's plan for a query (one line per step), for checking that it is served by an index.
    virtual StoreResult<std::vector<std::string>> explainQueryPlan(const PreparedQuery& query) {
        (void)query;
        return storeError("unimplemented", "This backend does not explain its queries.");
    }
};

// Whether a server's refusal of a batch is for good: the same batch would meet it again (a right the user
// lacks, a check that failed, a document that is not there to update, data the store does not take). Any
// other failure (the server or its database away, busy, too slow, in a conflict it broke off, taking no
// writes for now, or failing for a reason of its own) may pass later.
inline bool refusedForGood(const StoreError& error) {
    for (const char* code : {"permission-denied", "aborted", "failed-precondition", "not-found",
                             "already-exists", "invalid-argument", "out-of-range", "data-loss"}) {
        if (error.code == code)
            return true;
    }
    return false;
}

// A batch waiting to be sent, with the id it is applied once by.
struct PendingBatch {
    std::string id;
    std::vector<Write> writes;
};

// What became of batches sent together, in their order from the first: each applied (nullopt: a commit had
// applied it before) or refused for good, nothing of it applied. Fewer than were sent when the server took
// no more in one go (`stopped` empty: the rest were not tried), or when one met a refusal that may pass later
// (`stopped`): that one and those after it applied nothing.
struct BatchOutcomes {
    std::vector<StoreResult<std::optional<CommitResult>>> outcomes;
    std::optional<StoreError> stopped;
};

// A backend on a server that the network's desktops share, which the offline cache (CachedBackend) can sit in
// front of: the database itself, or the network's server in front of it.
class ServerDocumentBackend : public DocumentBackend {
  public:
    // commit() that records `batchId` with the batch, and applies nothing when a commit recorded it before
    // (nullopt then): a batch sent again after its acknowledgement was lost lands once.
    virtual StoreResult<std::optional<CommitResult>> commitOnce(const std::vector<Write>& writes,
                                                                const std::string& batchId) = 0;
    // commitOnce() of the leading batches of `batches` (at least the first) in their order, each applied
    // whole and once; fails whole (nothing known of any of them) as commitOnce() fails. Here one at a time:
    // the first alone.
    virtual StoreResult<BatchOutcomes> commitEach(const std::vector<PendingBatch>& batches) {
        BatchOutcomes answer;
        if (batches.empty())
            return answer;
        auto sent = commitOnce(batches.front().writes, batches.front().id);
        if (!sent && !refusedForGood(sent.error()))
            return sent.error();
        answer.outcomes.push_back(std::move(sent));
        return answer;
    }
    // How many batches commitEach() may take in one go.
    virtual std::size_t batchesAtOnce() const { return 1; }
    // The documents at `paths`, in their order, read from one moment where the server allows; fails as a
    // single read would (for the first path that fails).
    virtual StoreResult<std::vector<DocumentSnapshot>> getDocuments(const std::vector<std::string>& paths) {
        std::vector<DocumentSnapshot> documents;
        for (const auto& path : paths) {
            auto document = getDocument(path);
            if (!document)
                return document.error();
            documents.push_back(std::move(document).value());
        }
        return documents;
    }
};

}  // namespace platform::cloud
