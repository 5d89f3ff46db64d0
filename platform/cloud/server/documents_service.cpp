#include "platform/cloud/server/documents_service.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <thread>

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

// How long an account's commits on this server are refused without asking the database, once one found no
// room for its documents there.
constexpr std::chrono::milliseconds kPauseAfterNoRoom{1000};

// A refusal of doc_take_write_room's: no room for now.
bool noRoom(const PgError& error) {
    return error.sqlState() == "TV000" && error.message().starts_with("resource-exhausted:");
}

// How many documents a batch writes, each counted once: the room its commit takes.
std::size_t documentsWritten(const std::vector<Write>& writes) {
    std::set<std::string_view> paths;
    for (const auto& write : writes)
        paths.insert(write.path);
    return paths.size();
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
        add<pb::CommitBatchesRequest, pb::CommitBatchesReply>("CommitBatches", &Impl::commitBatches);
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

    // Room for a commit of `documents` documents (PgDocuments::takeWriteRoom). Found none, the caller's
    // commits on this server are paused for a moment.
    void takeWriteRoom(PgDocuments& store, const Caller& caller, std::size_t documents) {
        try {
            store.takeWriteRoom(documents);
        } catch (const PgError& error) {
            if (noRoom(error))
                UserCallLimit::pauseWrites(m_options.callLimit, caller.uid, kPauseAfterNoRoom);
            throw;
        }
    }

    // A commit refused for now for want of room is answered once the caller's pause ends (outside any
    // transaction, holding only the call's place among his calls in flight): a client that sends his calls
    // again at once cannot make the server receive and refuse more than a few of them a second.
    void waitOutPause(const Caller& caller) const {
        if (const auto until = UserCallLimit::writesPausedUntil(m_options.callLimit, caller.uid))
            std::this_thread::sleep_until(*until);
    }

    // Refuses for now a commit of an account whose writes are paused.
    void checkWritesNotPaused(const Caller& caller) const {
        if (UserCallLimit::writesPausedUntil(m_options.callLimit, caller.uid)) {
            waitOutPause(caller);
            throw Refusal(
                storeError("resource-exhausted",
                           "this account's or gym's saves take all their room for now; this one goes "
                           "later"));
        }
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

    // A batch's writes as a desktop sent them, checked.
    static StoreResult<std::vector<Write>> decodedBatch(const pb::CommitRequest& request) {
        const std::string& batchId = request.batch_id();
        if (batchId.empty() || batchId.size() > 128)
            return storeError("invalid-argument", "A batch needs an id of 1 to 128 bytes.");
        if (static_cast<std::size_t>(request.writes_size()) > kMaxWritesPerBatch) {
            return storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                      std::to_string(request.writes_size()) + ".");
        }
        std::vector<Write> writes;
        writes.reserve(static_cast<std::size_t>(request.writes_size()));
        for (const auto& write : request.writes()) {
            auto decoded = rpc::decodeWrite(write);
            if (!decoded)
                return decoded.error();
            writes.push_back(std::move(decoded).value());
        }
        if (auto checked = checkBatch(writes); !checked)
            return checked.error();
        return writes;
    }

    void commit(const Caller& caller, const pb::CommitRequest& request, pb::CommitReply& reply) {
        if (!standsActive(caller))
            throw StandingRefusal{standingRefusal(caller)};
        checkWritesNotPaused(caller);
        const std::vector<Write> writes = take(decodedBatch(request));
        const std::string& batchId = request.batch_id();
        std::optional<CommitResult> outcome;
        try {
            outcome = m_pool.asUserAgainOnConflict(caller, [&](PgConnection& connection) {
                PgDocuments store = documents(connection, caller);
                takeWriteRoom(store, caller, documentsWritten(writes));
                return take(store.commitOnce(writes, batchId));
            });
        } catch (const PgError& error) {
            if (noRoom(error))
                waitOutPause(caller);
            throw;
        }
        rpc::encodeCommit(outcome, reply);
    }

    // The batches in order, each committed before the next begins, in runs that go as one commit where they
    // can: a call holds its locks no longer than one run, and takes them in the order of their paths. One
    // refused for good is undone alone and the next goes on; one refused for now stops the call there, and
    // what went before it stays committed.
    void commitBatches(const Caller& caller, const pb::CommitBatchesRequest& request,
                       pb::CommitBatchesReply& reply) {
        if (!standsActive(caller))
            throw StandingRefusal{standingRefusal(caller)};
        checkWritesNotPaused(caller);
        const auto count = static_cast<std::size_t>(request.batches_size());
        std::size_t writes = 0;
        for (const auto& batch : request.batches())
            writes += static_cast<std::size_t>(batch.writes_size());
        if (count == 0 || count > rpc::kMaxBatchesPerCall || writes > rpc::kMaxWritesPerCall) {
            throw Refusal(storeError("invalid-argument",
                                     "One call carries 1 to " + std::to_string(rpc::kMaxBatchesPerCall) +
                                         " batches of at most " + std::to_string(rpc::kMaxWritesPerCall) +
                                         " writes in all; this one has " + std::to_string(count) +
                                         " batches of " + std::to_string(writes) + " writes."));
        }
        // The call took one place in the account's rate; each further 500 writes begun take another.
        const std::size_t weighs =
            std::max<std::size_t>(1, (writes + kMaxWritesPerBatch - 1) / kMaxWritesPerBatch);
        if (!UserCallLimit::takeMore(m_options.callLimit, caller.uid, weighs - 1))
            throw Refusal(storeError("resource-exhausted", "too many writes of this account in a while"));
        std::vector<StoreResult<std::vector<Write>>> batches;
        batches.reserve(count);
        for (const auto& batch : request.batches())
            batches.push_back(decodedBatch(batch));
        reply.clear_outcomes();
        reply.clear_stopped();
        CallUnderWay call{caller, request, batches, reply};
        applyRun(call, 0, count);
    }

    // A call's batches and its answer, as its runs go.
    struct CallUnderWay {
        const Caller& caller;
        const pb::CommitBatchesRequest& request;
        const std::vector<StoreResult<std::vector<Write>>>& batches;
        pb::CommitBatchesReply& reply;
    };

    // Batches [from, to) of the call: together, or else in shorter runs around the one that cannot join the
    // others (halves when that one is not known), down to one alone. False once the call stopped.
    bool applyRun(CallUnderWay& call, std::size_t from, std::size_t to) {
        if (from >= to)
            return true;
        // One that does not decode is refused alone, between the runs before and after it.
        for (std::size_t i = from; i < to; ++i) {
            if (!call.batches[i]) {
                if (!applyRun(call, from, i))
                    return false;
                refuse(call.batches[i].error(), call.reply);
                return applyRun(call, i + 1, to);
            }
        }
        if (to - from == 1)
            return applyAlone(call, from);
        const auto together = applyTogether(call, from, to);
        if (!together)
            return false;
        if (together->applied)
            return true;
        const std::size_t split =
            std::clamp(from + together->apartFrom.value_or((to - from) / 2), from + 1, to - 1);
        return applyRun(call, from, split) && applyRun(call, split, to);
    }

    // What became of a run tried as one commit: applied, or apart from where (when known).
    struct Together {
        bool applied = false;
        std::optional<std::size_t> apartFrom;
    };

    // Batches [from, to) as one commit (PgDocuments::commitTogether), in a transaction of their own. Nullopt
    // when the call stopped.
    std::optional<Together> applyTogether(CallUnderWay& call, std::size_t from, std::size_t to) {
        std::vector<const std::vector<Write>*> writes;
        std::vector<std::string> ids;
        std::set<std::string_view> paths;
        for (std::size_t i = from; i < to; ++i) {
            writes.push_back(&*call.batches[i]);
            ids.push_back(call.request.batches(static_cast<int>(i)).batch_id());
            for (const auto& write : *call.batches[i])
                paths.insert(write.path);
            // Apart from the first that takes the run past the documents one commit writes.
            if (paths.size() > kMaxDocumentsPerRun)
                return Together{false, i - from};
        }
        // Thrown to roll back what was done when the run cannot go as one.
        struct Apart {
            std::optional<std::size_t> from;
        };
        try {
            auto outcomes = m_pool.asUserAgainOnConflict(call.caller, [&](PgConnection& connection) {
                PgDocuments store = documents(connection, call.caller);
                takeWriteRoom(store, call.caller, paths.size());
                auto together = store.commitTogether(writes, ids);
                if (!together.applied)
                    throw Apart{together.apartFrom};
                return std::move(*together.applied);
            });
            for (const auto& outcome : outcomes)
                rpc::encodeCommit(outcome, *call.reply.add_outcomes()->mutable_applied());
            return Together{true, std::nullopt};
        } catch (const Apart& apart) {
            return Together{false, apart.from};
        } catch (...) {
            // Refused for good: shorter runs tell which batch. Refused for now: the call stops before the
            // run's first batch, as it would at the batch that met the refusal.
            const StoreError error = currentRefusal(call.reply);
            if (refusedForGood(error))
                return Together{};
            stopAt(error, call.reply);
            waitOutPause(call.caller);
            return std::nullopt;
        }
    }

    // One batch of the call, as Commit applies it, in a transaction of its own. False when the call stopped.
    bool applyAlone(CallUnderWay& call, std::size_t i) {
        const std::string& batchId = call.request.batches(static_cast<int>(i)).batch_id();
        try {
            auto outcome = m_pool.asUserAgainOnConflict(call.caller, [&](PgConnection& connection) {
                PgDocuments store = documents(connection, call.caller);
                takeWriteRoom(store, call.caller, documentsWritten(*call.batches[i]));
                return take(store.commitOnce(*call.batches[i], batchId));
            });
            rpc::encodeCommit(outcome, *call.reply.add_outcomes()->mutable_applied());
            return true;
        } catch (...) {
            const StoreError error = currentRefusal(call.reply);
            if (!refusedForGood(error)) {
                stopAt(error, call.reply);
                waitOutPause(call.caller);
                return false;
            }
            refuse(error, call.reply);
            return true;
        }
    }

    static void refuse(const StoreError& refusal, pb::CommitBatchesReply& reply) {
        auto* refused = reply.add_outcomes()->mutable_refused();
        refused->set_code(refusal.code);
        refused->set_message(refusal.message);
    }

    // The call stops at a refusal that may pass later: what went before it is committed, the rest waits.
    static void stopAt(const StoreError& refusal, pb::CommitBatchesReply& reply) {
        reply.mutable_stopped()->set_code(refusal.code);
        reply.mutable_stopped()->set_message(refusal.message);
    }

    // The refusal behind the exception being handled. The database lost before any batch of the call was
    // answered fails the call, as any call then.
    static StoreError currentRefusal(const pb::CommitBatchesReply& reply) {
        const grpc::Status status = statusOfCurrentException();
        const rpc::RpcError error = rpc::fromStatus(status);
        if (reply.outcomes_size() == 0 && error.code == "unavailable")
            throw;
        return StoreError{error.code, error.message};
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
