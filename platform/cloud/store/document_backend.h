#pragma once
// What the document store needs from a storage engine. The embedded SQLite engine implements it today; a
// shared server backend can implement it later and keep the embedded engine as its offline cache.

#include <cstdint>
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
};

}  // namespace platform::cloud
