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
    // Where the documents at `paths` (a snapshot's) come from: a backend that keeps a cache of another one
    // tells whether any of them holds writes not yet sent and whether the answer is the cache's.
    // Whether snapshotMetadata can ever answer anything but two false flags (saves listing the paths).
    virtual bool reportsSnapshotMetadata() const { return false; }
    virtual SnapshotMetadata snapshotMetadata(const std::vector<std::string>& paths) {
        (void)paths;
        return {};
    }
    // The engine's plan for a query (one line per step), for checking that it is served by an index.
    virtual StoreResult<std::vector<std::string>> explainQueryPlan(const PreparedQuery& query) {
        (void)query;
        return storeError("unimplemented", "This backend does not explain its queries.");
    }
};

// A backend on a server that the network's desktops share, which the offline cache (CachedBackend) can sit in
// front of: the database itself, or the network's server in front of it.
class ServerDocumentBackend : public DocumentBackend {
  public:
    // commit() that records `batchId` with the batch, and applies nothing when a commit recorded it before
    // (nullopt then): a batch sent again after its acknowledgement was lost lands once.
    virtual StoreResult<std::optional<CommitResult>> commitOnce(const std::vector<Write>& writes,
                                                                const std::string& batchId) = 0;
};

}  // namespace platform::cloud
