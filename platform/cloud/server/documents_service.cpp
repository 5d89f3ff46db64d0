#include "platform/cloud/server/documents_service.h"

#include <algorithm>

#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/record_codec.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/account_standing.h"
#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/server/server_errors.h"
#include "platform/cloud/server/sessions.h"
#include "platform/cloud/server/user_call_limit.h"
#include "platform/cloud/store/document_path.h"

namespace platform::cloud::server {

namespace {

namespace pb = torvel::rpc;

// The changed documents one Read brings along at most.
constexpr std::size_t kMaxChangeDocuments = 256;

// A refusal of the store's, thrown out of a transaction so that the pool rolls it back.
class Refusal : public BackendError {
  public:
    explicit Refusal(const StoreError& error) : BackendError(error.code, error.message) {}
};

// A call the account's standing does not allow.
struct StandingRefusal {
    grpc::Status status;
};

template <typename T>
T take(StoreResult<T> result) {
    if (!result)
        throw Refusal(result.error());
    return std::move(result).value();
}

// A document path a desktop sent: the store's rules, and the shared store's length (checkBatch()).
void checkDocumentPath(const std::string& path) {
    take(checkBatch({Write::remove(path)}));
}

PreparedQuery checkedQuery(const pb::PreparedQuery& query) {
    PreparedQuery decoded = take(rpc::decodeQuery(query));
    take(checkPreparedQuery(decoded));
    return decoded;
}

void encodeDocuments(const std::vector<DocumentSnapshot>& documents, pb::RunQueryReply& reply) {
    for (const auto& document : documents)
        rpc::encodeDocument(document, *reply.add_documents());
}

// What an account that does not stand active reads (account_standing.h): the documents that tell it where it
// stands; anything else reads as absent.
DocumentSnapshot absent(const std::string& path) {
    DocumentSnapshot missing;
    missing.path = path;
    missing.id = path.substr(path.rfind('/') + 1);
    return missing;
}

std::vector<DocumentSnapshot> standingOnly(const Caller& caller, std::vector<DocumentSnapshot> documents) {
    if (!standsActive(caller))
        std::erase_if(documents, [&](const auto& document) { return !tellsStanding(caller, document.path); });
    return documents;
}

ChangeBatch standingOnly(const Caller& caller, ChangeBatch changes) {
    if (!standsActive(caller))
        std::erase_if(changes.paths, [&](const auto& path) { return !tellsStanding(caller, path); });
    return changes;
}

}  // namespace

class DocumentsService::Impl final : public rpc::DeepUnaryService {
  public:
    Impl(ConnectionPool& pool, Sessions& sessions, DocumentsServiceOptions options)
        : m_pool(pool), m_sessions(sessions), m_options(options) {
        add<pb::GetDocumentRequest, pb::Document>("GetDocument", &Impl::getDocument);
        add<pb::RunQueryRequest, pb::RunQueryReply>("RunQuery", &Impl::runQuery);
        add<pb::RunQueryRequest, pb::CountReply>("Count", &Impl::count);
        add<pb::CommitRequest, pb::CommitReply>("Commit", &Impl::commit);
        add<pb::Empty, pb::LatestChangeReply>("LatestChange", &Impl::latestChange);
        add<pb::ChangesSinceRequest, pb::ChangesSinceReply>("ChangesSince", &Impl::changesSince);
        add<pb::ReadRequest, pb::ReadReply>("Read", &Impl::read);
    }

  private:
    // Checks and decodes the request, then does the work in one transaction for the caller.
    template <typename Request, typename Reply>
    using Method = void (Impl::*)(const Caller&, const Request&, Reply&);

    template <typename Request, typename Reply>
    void add(const char* name, Method<Request, Reply> method) {
        addUnary<Request, Reply>(rpc::methodPath(pb::Documents::service_full_name(), name),
                                 [this, method](grpc::ServerContext& context, const Request& request,
                                                Reply& reply) -> grpc::Status {
                                     Caller caller;
                                     grpc::Status status = m_sessions.authenticate(context, caller);
                                     if (!status.ok())
                                         return status;
                                     const auto slot = UserCallLimit::enter(m_options.callLimit, caller.uid);
                                     if (!slot)
                                         return rpc::toStatus("resource-exhausted",
                                                              "too many calls of this account at once");
                                     try {
                                         (this->*method)(caller, request, reply);
                                         return grpc::Status::OK;
                                     } catch (const Refusal& error) {
                                         return rpc::toStatus(error.code(), error.message());
                                     } catch (const StandingRefusal& refusal) {
                                         return refusal.status;
                                     } catch (...) {
                                         // The database's refusals by their code; its failures stay here.
                                         return statusOfCurrentException();
                                     }
                                 });
    }

    // `caller`'s documents on `connection`.
    PgDocuments documents(PgConnection& connection, const Caller& caller) const {
        return PgDocuments(connection,
                           {.maxDocumentBytes = m_options.maxDocumentBytes,
                            .readerIsGymMember =
                                caller.kind == "owner" || caller.kind == "coach" || caller.kind == "player"});
    }

    void getDocument(const Caller& caller, const pb::GetDocumentRequest& request, pb::Document& reply) {
        checkDocumentPath(request.path());
        if (!standsActive(caller) && !tellsStanding(caller, request.path())) {
            rpc::encodeDocument(absent(request.path()), reply);
            return;
        }
        auto document = m_pool.asUser(caller, [&](PgConnection& connection) {
            return take(documents(connection, caller).getDocument(request.path()));
        });
        rpc::encodeDocument(document, reply);
    }

    void runQuery(const Caller& caller, const pb::RunQueryRequest& request, pb::RunQueryReply& reply) {
        PreparedQuery query = checkedQuery(request.query());
        auto found = m_pool.asUser(caller, [&](PgConnection& connection) {
            return take(documents(connection, caller).runQuery(query));
        });
        encodeDocuments(standingOnly(caller, std::move(found)), reply);
    }

    void count(const Caller& caller, const pb::RunQueryRequest& request, pb::CountReply& reply) {
        PreparedQuery query = checkedQuery(request.query());
        reply.set_count(m_pool.asUser(caller, [&](PgConnection& connection) {
            return counted(caller, documents(connection, caller), query);
        }));
    }

    // A count as the caller's standing lets him count.
    static std::int64_t counted(const Caller& caller, PgDocuments documents, const PreparedQuery& query) {
        if (standsActive(caller))
            return take(documents.count(query));
        return static_cast<std::int64_t>(standingOnly(caller, take(documents.runQuery(query))).size());
    }

    void commit(const Caller& caller, const pb::CommitRequest& request, pb::CommitReply& reply) {
        if (!standsActive(caller))
            throw StandingRefusal{standingRefusal(caller)};
        const std::string& batchId = request.batch_id();
        if (batchId.empty() || batchId.size() > 128)
            throw Refusal(storeError("invalid-argument", "A batch needs an id of 1 to 128 bytes."));
        if (static_cast<std::size_t>(request.writes_size()) > kMaxWritesPerBatch) {
            throw Refusal(storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                             std::to_string(request.writes_size()) + "."));
        }
        std::vector<Write> writes;
        writes.reserve(static_cast<std::size_t>(request.writes_size()));
        for (const auto& write : request.writes())
            writes.push_back(take(rpc::decodeWrite(write)));
        take(checkBatch(writes));
        auto outcome = m_pool.asUser(caller, [&](PgConnection& connection) {
            return take(documents(connection, caller).commitOnce(writes, batchId));
        });
        rpc::encodeCommit(outcome, reply);
    }

    void latestChange(const Caller& caller, const pb::Empty&, pb::LatestChangeReply& reply) {
        reply.set_sequence(m_pool.asUser(
            caller, [&](PgConnection& connection) { return documents(connection, caller).latestChange(); }));
    }

    void changesSince(const Caller& caller, const pb::ChangesSinceRequest& request,
                      pb::ChangesSinceReply& reply) {
        auto batch = m_pool.asUser(caller, [&](PgConnection& connection) {
            return documents(connection, caller).changesSince(request.sequence());
        });
        rpc::encodeChanges(standingOnly(caller, std::move(batch)), reply);
    }

    void read(const Caller& caller, const pb::ReadRequest& request, pb::ReadReply& reply) {
        const std::size_t asked = static_cast<std::size_t>(request.paths_size()) +
                                  static_cast<std::size_t>(request.queries_size()) +
                                  static_cast<std::size_t>(request.counts_size());
        if (asked > m_options.maxReadsPerCall) {
            throw Refusal(storeError("invalid-argument", "One read asks for at most " +
                                                             std::to_string(m_options.maxReadsPerCall) +
                                                             " documents, queries and counts together."));
        }
        for (const auto& path : request.paths())
            checkDocumentPath(path);
        std::vector<PreparedQuery> queries;
        for (const auto& query : request.queries())
            queries.push_back(checkedQuery(query));
        std::vector<PreparedQuery> counts;
        for (const auto& query : request.counts())
            counts.push_back(checkedQuery(query));
        m_pool.asUserSnapshot(caller, [&](PgConnection& connection) {
            PgDocuments reads = documents(connection, caller);
            if (request.has_changes_since()) {
                ChangeBatch changes = standingOnly(caller, reads.changesSince(request.changes_since()));
                rpc::encodeChanges(changes, *reply.mutable_changes());
                if (request.documents_of_changes() && changes.paths.size() <= kMaxChangeDocuments) {
                    std::sort(changes.paths.begin(), changes.paths.end());
                    changes.paths.erase(std::unique(changes.paths.begin(), changes.paths.end()),
                                        changes.paths.end());
                    // One the user may no longer read is left out: asked for alone, it says so.
                    for (const auto& document : reads.getReadableDocuments(changes.paths))
                        rpc::encodeDocument(document, *reply.add_change_documents());
                }
            }
            for (const auto& path : request.paths()) {
                rpc::encodeDocument(standsActive(caller) || tellsStanding(caller, path)
                                        ? take(reads.getDocument(path))
                                        : absent(path),
                                    *reply.add_documents());
            }
            for (const auto& query : queries)
                encodeDocuments(standingOnly(caller, take(reads.runQuery(query))), *reply.add_queries());
            for (const auto& query : counts)
                reply.add_counts(counted(caller, reads, query));
        });
    }

    ConnectionPool& m_pool;
    Sessions& m_sessions;
    DocumentsServiceOptions m_options;
};

DocumentsService::DocumentsService(ConnectionPool& pool, Sessions& sessions, DocumentsServiceOptions options)
    : m_impl(std::make_unique<Impl>(pool, sessions, options)) {}

DocumentsService::~DocumentsService() = default;

grpc::Service& DocumentsService::service() {
    return *m_impl;
}

}  // namespace platform::cloud::server
