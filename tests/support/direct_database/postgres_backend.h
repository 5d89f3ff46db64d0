#pragma once
// The document store on the shared PostgreSQL server (schema/002_documents.sql): one connection, the user's
// own, so that the server's rights decide what each user reads and writes. The reads, counts, change feed and
// commits themselves are PgDocuments' (pg_documents.h), which the network's server runs as well.
//
// Queries become SQL on the typed columns the schema computes for the fields the screens filter and order on;
// whatever SQL cannot decide exactly (other fields, nested fields, other types) it leaves to the store's own
// rules (evaluateQuery), which have the last word on every document either way, so both backends answer
// alike. A query whose filters and first order SQL decides exactly reads only its page.
//
// A commit runs in one transaction of its own: all writes or none. Its time is the server's (one for the
// whole batch, after every earlier commit's); the time the caller proposes is not used, since the desktops'
// clocks may disagree.
//
// Changes of other connections are heard through LISTEN, on the channels the server names for the signed-in
// user (his gym's and those of documents of no gym; every change for the super administrator):
// mayHaveChanged() takes what arrived on this connection, and watchChanges() opens a second connection that
// wakes the caller as soon as one arrives.
//
// Not thread-safe: one instance serves one thread at a time.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_backend.h"

namespace platform::cloud {

struct PostgresBackendOptions {
    // A role to take with SET ROLE after connecting (a device credential acting as its user), or empty.
    std::string role;
};

class PostgresBackend final : public ServerDocumentBackend {
  public:
    // Connects; fails with "unavailable" or "unauthenticated" (with the server's reason).
    static StoreResult<std::unique_ptr<PostgresBackend>> open(PgParameters parameters,
                                                              PostgresBackendOptions options = {});
    // A document store straight on the server, without an offline cache:
    //   DocumentStore::open(PostgresBackend::factory(parameters, {.role = role}))
    static std::function<StoreResult<std::unique_ptr<DocumentBackend>>()> factory(
        PgParameters parameters, PostgresBackendOptions options = {});
    ~PostgresBackend() override;

    StoreResult<DocumentSnapshot> getDocument(const std::string& path) override;
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery& query) override;
    StoreResult<std::int64_t> count(const PreparedQuery& query) override;
    StoreResult<CommitResult> commit(const std::vector<Write>& writes, Timestamp proposedTime) override;
    // Records `batchId` in the transaction that applies the batch.
    StoreResult<std::optional<CommitResult>> commitOnce(const std::vector<Write>& writes,
                                                        const std::string& batchId) override;
    StoreResult<std::int64_t> latestChange() override;
    StoreResult<ChangeBatch> changesSince(std::int64_t sequence) override;
    bool mayHaveChanged() override;
    StoreStatus beginSnapshot() override;
    void endSnapshot() override;
    std::unique_ptr<ChangeWatch> watchChanges(std::function<void()> onChange) override;
    // The server's plan for the statements a query runs (EXPLAIN), one line per step.
    StoreResult<std::vector<std::string>> explainQueryPlan(const PreparedQuery& query) override;

  private:
    PostgresBackend(PgParameters parameters, PostgresBackendOptions options);
    // Connects again after a broken connection; throws PgError.
    PgConnection& connection();
    // Runs `call`, turning server errors into store errors. A call that found the connection broken runs once
    // more on a new one when `retry` holds (and no snapshot is open): nothing of it reached the server.
    template <typename Call>
    auto guarded(const std::string& what, Call&& call, bool retry = true) -> decltype(call());

    PgParameters m_parameters;
    PostgresBackendOptions m_options;
    std::unique_ptr<PgConnection> m_connection;
    bool m_listening = false;
    bool m_watched = false;  // a watch listens for this backend
    bool m_inSnapshot = false;
    // Set by a watch (on its own thread) when it heard a change; a new connection may have missed some.
    std::shared_ptr<std::atomic<bool>> m_heard = std::make_shared<std::atomic<bool>>(true);
};

// Opens a connection for the shared store: connects, takes `role` when given, and checks that the schema is
// there. Throws PgError.
std::unique_ptr<PgConnection> connectDocumentStore(const PgParameters& parameters, const std::string& role);

// Listens on `connection` to the channels announcing the changes its user may read, as the server names them
// for him (on a server too old to name them, the one announcing every change); returns their names. The
// server reads the user's gym when asked: a connection made before his account changed gym keeps the old
// one. Throws PgError.
std::vector<std::string> listenForChanges(PgConnection& connection);

}  // namespace platform::cloud
