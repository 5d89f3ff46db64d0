#pragma once
// The embedded engine: one SQLite database in WAL mode. Documents live in one table; every top-level field
// of every document has rows in an index table keyed by an order-preserving encoding of its value, so that
// a query reads index ranges in proportion to its result instead of scanning its collection. Since every
// index row costs each write, a field has rows only once a query of its collection id has named it (they are
// made from the stored documents on that query's first run). Those rows are keyed by the document's parent;
// the same rows keyed by collection id, for collection-group queries, exist only for the ids such a query has
// named.
// When a collection is queried by equality on one field and order (or range) on another, a pair index for
// those two fields is created on first need and kept up to date by every later commit, so that such a page
// also costs in proportion to its result. A change feed table lets other connections (and other processes)
// learn which documents changed.
//
// Not thread-safe: one instance serves one thread at a time; open one per thread that needs one.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "platform/cloud/store/document_backend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::cloud {

struct SqliteBackendOptions {
    // Called inside a commit's transaction after each applied write; lets crash tests stop a process
    // mid-commit. Empty in normal use.
    std::function<void(std::size_t writeIndex)> afterWriteApplied;
    // Reads the whole file once at open (SQLite's quick check), so that damage shows then rather than at
    // some later read. Further connections to a file just checked may skip it.
    bool checkFile = true;
};

class SqliteBackend final : public DocumentBackend {
  public:
    // Makes a new store only where no file exists, readable by its owner only. Fails with "data-loss" for
    // a damaged or empty file or one that is not a database, "unavailable" when the file cannot be opened
    // or made, "failed-precondition" for a database of another program or a newer version.
    static StoreResult<std::unique_ptr<SqliteBackend>> open(const std::string& path,
                                                            SqliteBackendOptions options = {});
    ~SqliteBackend() override;

    StoreResult<DocumentSnapshot> getDocument(const std::string& path) override;
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery& query) override;
    StoreResult<std::int64_t> count(const PreparedQuery& query) override;
    StoreResult<CommitResult> commit(const std::vector<Write>& writes, Timestamp proposedTime) override;
    StoreResult<std::int64_t> latestChange() override;
    StoreResult<ChangeBatch> changesSince(std::int64_t sequence) override;
    bool mayHaveChanged() override;
    StoreStatus beginSnapshot() override;
    void endSnapshot() override;

    // SQLite's plan for the statement a query runs (one line per step), for checking index use.
    StoreResult<std::vector<std::string>> explainQueryPlan(const PreparedQuery& query) override;
    sqlite3* handle() const { return m_db; }

    // Commits append to the write-ahead log; folding it back into the database costs milliseconds of
    // syncing that would stall whichever commit triggered it. With a callback set, this connection no longer
    // folds by itself but reports the log's size (in pages) after each commit, and someone else folds it
    // with checkpoint() from another connection (see DocumentStore).
    void onLogGrowth(std::function<void(int pages)> callback);
    void checkpoint();

    struct Bind;
    struct Plan;

  private:
    SqliteBackend(sqlite3* db, SqliteBackendOptions options);
    StoreStatus initialise(const std::string& path);
    StoreStatus quickCheck();
    StoreResult<sqlite3_stmt*> prepare(const std::string& sql);
    StoreError lastError(const std::string& what) const;
    StoreResult<Plan> planQuery(const PreparedQuery& query, bool forCount);
    StoreResult<std::int64_t> estimate(const PreparedQuery& query, const Filter& filter);
    bool pairIndexReady(const PreparedQuery& query, const std::string& eqField, const std::string& orderField,
                        bool createIfMissing);
    bool groupIndexReady(const std::string& collectionId);
    bool fieldsIndexed(const std::string& collectionId, const std::set<std::string>& fields);
    StoreStatus exec(const char* sql);

    sqlite3* m_db = nullptr;
    SqliteBackendOptions m_options;
    std::map<std::string, sqlite3_stmt*> m_statements;
    std::int64_t m_dataVersion = -1;
    // Pair indexes known to exist (collection id, equality field, order field): once declared, a pair index
    // is never dropped, so a page need not ask the database again.
    std::set<std::tuple<std::string, std::string, std::string>> m_knownPairs;
    // Collection ids known to have a group index, and fields known to have index rows (collection id,
    // field); like pair indexes, never dropped once made.
    std::set<std::string> m_knownGroups;
    std::set<std::pair<std::string, std::string>> m_knownFields;
    std::function<void(int)> m_logGrowth;
};

}  // namespace platform::cloud
