#pragma once
// What must hold of the project's database around the batches the fuzzed desktops commit, read as its
// owner: a refused batch, or one the server had applied before, writes nothing; an applied batch is there
// whole and recorded once, every document it changed written at its one commit time; the batches of one
// call are applied in their order, each at a time no earlier than the one before it; and the store's own
// invariants over every document and deletion.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"

namespace torvelfuzz {

// The store before a commit.
struct BeforeCommit {
    long long lastChange = 0;        // the newest change number of a document or a deletion
    long long appliedBatches = 0;    // batches recorded as applied
    std::set<std::string> existing;  // of the paths the batch names, those that held a document
};

BeforeCommit beforeCommit(platform::cloud::PgConnection& db, const std::vector<std::string>& paths);

// What the server answered the commit: nothing when it refused it.
struct CommitAnswer {
    bool applied = false;
    long long commitMicros = 0;
    std::vector<std::string> changedPaths;
};

// What is wrong with the store after the commit; empty when nothing is.
std::vector<std::string> afterCommit(platform::cloud::PgConnection& db, const BeforeCommit& before,
                                     const std::optional<CommitAnswer>& answer);

// What is wrong with the store after a CommitBatches call whose batches named `batchPaths` (in order), with
// `before` read over all those paths. `answers`: one per batch answered, in order (none for a batch refused
// for good), the batches after them not reached; nothing when the call was refused as a whole.
std::vector<std::string> afterBatches(platform::cloud::PgConnection& db, const BeforeCommit& before,
                                      const std::vector<std::vector<std::string>>& batchPaths,
                                      const std::optional<std::vector<std::optional<CommitAnswer>>>& answers);

// The store's invariants over all it holds; what is broken, empty when nothing is.
std::vector<std::string> storeInvariants(platform::cloud::PgConnection& db);

// How far the checks above have reached in this process: the corpus test (tests/fuzz) requires its inputs to
// reach each of them, so that a corpus the server no longer applies (or no longer refuses) cannot pass it by
// checking nothing.
struct ChecksReached {
    long long refused = 0;   // batches the server refused, checked to have written nothing
    long long repeated = 0;  // batches answered as applied before, checked to have written nothing again
    long long applied = 0;   // applied batches, checked to be recorded once
    long long written = 0;   // documents of applied batches, checked to be written at their commit's time
    long long deleted = 0;   // documents deleted by applied batches, checked to have one record of it
    long long appliedInACall = 0;  // batches applied by a CommitBatches call, checked in their call's order
};
const ChecksReached& checksReached();

}  // namespace torvelfuzz
