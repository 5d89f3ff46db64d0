#pragma once
// The shared store's documents on one connection someone else holds: reads, counts, the change feed and a
// commit of a batch, as SQL over the docs table (schema/002_documents.sql). The server runs them on a pooled
// connection inside the transaction it opened for the signed-in user, whose row security decides what he
// reads and writes.
//
// Queries become SQL on the typed columns the schema computes for the fields the screens filter and order on
// (pg_query.h); the store's own rules (evaluateQuery) have the last word on every document.
//
// A commit reads the documents it writes with their rows locked, applies the writes with the store's own
// write rules and stores the results, each checked to read back with the store's codec. It goes through the
// schema's functions for writers, one call to open it (doc_open_commit) and one to write (doc_write): users
// hold no right on the table itself. It holds only the rows it writes; its changes are numbered as the
// transaction commits, in commit order. It runs inside the caller's transaction, and leaves it to him to
// commit; when it fails he must roll back, since statements may have run. Its time is the server's (one for
// the whole batch, after every commit finished before it and after its documents' stored times), and so are
// the documents' times. The batches of one call go as one commit when each of them would have gone alone
// (commitTogether), each batch at a time of its own.
//
// A query leaves out, and logs, a stored document this program cannot read, rather than failing the list.
//
// Failures of the server throw PgError; the store's refusals (a path, a right, a failed check) come back as
// errors.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_backend.h"

namespace platform::cloud {

struct PgDocumentsOptions {
    // The largest a document may be once written, in the bytes the server stores it as; 0: no limit.
    std::size_t maxDocumentBytes = 0;
    // The reader is an owner, coach or player, read for under the reading rule (the server's calls): the
    // changes he may see are looked up by his gym rather than walked through.
    bool readerIsGymMember = false;
};

// The checks a batch passes before it reaches the server: its size and its paths.
StoreStatus checkBatch(const std::vector<Write>& writes);

// The most documents batches of one call write as one commit (commitTogether): the change lock every commit
// of the network takes to number its changes is held no longer than such a commit takes, so that a long
// call of one gym's does not keep the others' saves waiting.
constexpr std::size_t kMaxDocumentsPerRun = 25;

class PgDocuments {
  public:
    explicit PgDocuments(PgConnection& connection, PgDocumentsOptions options = {})
        : m_connection(connection), m_options(options) {}

    StoreResult<DocumentSnapshot> getDocument(const std::string& path);
    // The documents at `paths` as getDocument() answers them, in two statements whatever their number:
    // those the caller may not read are left out, the others (absent ones too) come in the order of `paths`.
    std::vector<DocumentSnapshot> getReadableDocuments(const std::vector<std::string>& paths);
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery& query);
    StoreResult<std::int64_t> count(const PreparedQuery& query);
    // The server's plan for the statements a query runs (EXPLAIN), one line per step.
    StoreResult<std::vector<std::string>> explainQuery(const PreparedQuery& query);
    // Applies the batch (checkBatch() first) within the open transaction, recording `batchId` (unless
    // empty): nullopt, with nothing applied, when a commit recorded it before.
    StoreResult<std::optional<CommitResult>> commitOnce(const std::vector<Write>& writes,
                                                        const std::string& batchId);
    // Batches of one call applied as one, each with a time of its own, later than the one before it (as one
    // commit each would give): each recorded (one recorded before left out as nullopt), each batch's writes
    // on what the batches before it left, with the checks each would meet alone, and every document written
    // once as the last batch left it (and as the batch that created it left it, when a later one changed it).
    // `applied` is empty when they must go one at a time or in shorter runs (the caller rolls back what this
    // did): one the store refuses on its own (its writes, its size, a document the caller may not lock, one
    // written with a refused deletion), a document one batch deletes and another writes, or more documents
    // than one run takes (kMaxDocumentsPerRun). `apartFrom` then names, when known, the first batch that
    // cannot go with those before it.
    struct Together {
        std::optional<std::vector<std::optional<CommitResult>>> applied;
        std::optional<std::size_t> apartFrom;
    };
    Together commitTogether(const std::vector<const std::vector<Write>*>& batches,
                            const std::vector<std::string>& batchIds);
    // Room, until the transaction ends, for a commit writing `documents` documents, in what the caller's
    // account and gym may have in commit at once across every server (doc_take_write_room): throws PgError
    // (resource-exhausted, a refusal for now) when there is too little. To be taken before the commit opens.
    void takeWriteRoom(std::size_t documents);
    // The newest change of the whole store, read or not by the caller: where a new reader starts following.
    std::int64_t latestChange();
    ChangeBatch changesSince(std::int64_t sequence);

  private:
    // A commit as it opened: the documents it writes as they stand (nullopt: missing), those stored, those
    // stored that no longer read, the first stored one the caller may not lock, and the commit's time.
    struct OpenCommit {
        std::map<std::string, std::optional<EncodableMap>> state;
        std::set<std::string> stored;
        std::map<std::string, StoreError> unreadable;
        std::optional<std::string> hidden;
        Timestamp commitTime;
        bool fresh = true;
    };
    OpenCommit openCommit(const std::string& batchId, const std::vector<std::string>& paths);
    // A batch's writes on `opened`, the paths it changed added to `changed` and `outcome`.
    StoreStatus applyBatch(const std::vector<Write>& writes, OpenCommit& opened, CommitResult& outcome,
                           std::set<std::string>& changed);
    // A document as the database stores it, once it reads back and within the size allowed.
    StoreResult<std::string> storedForm(const std::string& path, const EncodableMap& document) const;
    // A document to store: its path, its stored form, whether it was stored when the commit opened, and the
    // time of the batch it is written with (none: the commit's).
    struct Stored {
        std::string path;
        std::string data;
        bool stored = false;
        std::optional<std::int64_t> at;
    };
    // False when the caller may not delete one of `deletes`.
    bool writeDocuments(const std::vector<std::string>& deletes, const std::vector<Stored>& stores);

    PgConnection& m_connection;
    PgDocumentsOptions m_options;
};

}  // namespace platform::cloud
