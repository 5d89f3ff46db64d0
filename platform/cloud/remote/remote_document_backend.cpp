/*
 * Serves the document store from the server's Documents service over gRPC. Calls attaches the
 * session token and a deadline to every request, and moves the shared ServerChannel to its next
 * server when one does not answer. Before anything is sent, commits are checked here for write
 * count, message size and, in checkBatch, document size. commitEach packs several batches into one
 * CommitBatches call, and goes back to the base class's one-batch-per-call path once the server
 * answers "unimplemented". While a snapshot is open, changesSince keeps the documents it read so
 * getDocument can answer them locally. mayHaveChanged trusts the LiveStream counters set up by
 * watchChanges, and polls latestChange only while the stream is down.
 */
#include "platform/cloud/remote/remote_document_backend.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include <algorithm>
#include <random>

#include "platform/cloud/remote/remote_change_watch.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/jsonb_codec.h"
#include "platform/cloud/rpc/record_codec.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/store/write_apply.h"

namespace platform::cloud {

namespace {

namespace pb = torvel::rpc;

// While the live stream is down, how often the server is asked for its latest change (see the header).
constexpr std::chrono::seconds kAskWhileStreamDownEvery{5};

// A batch id of 128 random bits, as hex.
std::string newBatchId() {
    // Each thread gets its own random_device. Every 32-bit word gives 8 hex digits, low nibble
    // first, so 0x1A2B3C4D becomes "d4c3b2a1", and the 4 words make a 32-character id.
    thread_local std::random_device device;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4)
            id.push_back(kDigits[bits & 0xF]);
    }
    return id;
}

// The longest batch id the server takes.
constexpr std::size_t kLongestBatchId = 128;

// A batch of exactly kMaxWritesPerBatch writes passes; one write more is refused before any
// encoding.
StoreStatus checkCount(const std::vector<Write>& writes) {
    if (writes.size() > kMaxWritesPerBatch) {
        return storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                  std::to_string(writes.size()) + ".");
    }
    return Done{};
}

// Writes are encoded in the order given, under the one batch id.
pb::CommitRequest commitRequest(const std::vector<Write>& writes, const std::string& batchId) {
    pb::CommitRequest request;
    request.set_batch_id(batchId);
    for (const auto& write : writes)
        rpc::encodeWrite(write, *request.add_writes());
    return request;
}

// One call carries at most the protocol's largest message; a batch larger than that never reaches the server.
StoreStatus checkSize(const pb::CommitRequest& request) {
    // The whole encoded request is measured, ids and framing included, because that is what the
    // call carries.
    const std::size_t bytes = request.ByteSizeLong();
    if (bytes > rpc::kMaxMessageBytes) {
        constexpr std::size_t kMiB = 1024 * 1024;
        // The size is rounded up to whole MiB, so 5 MiB plus one byte is reported as 6 MiB.
        return storeError("invalid-argument",
                          "This save is too large to send: " + std::to_string((bytes + kMiB - 1) / kMiB) +
                              " MiB, of at most " + std::to_string(rpc::kMaxMessageBytes / kMiB) +
                              " MiB in one save.");
    }
    return Done{};
}

// A document a plain set would store past the limit, measured both ways the server measures it: its JSON text
// (the server's own check) and the binary form the database keeps it in (the database's). A write whose
// document depends on what is stored (a merge, an update) is left to the server. A server time counts in
// its longest form, so that no set the database would refuse is taken here.
StoreStatus checkDocuments(const std::vector<Write>& writes) {
    // The widest seconds and nanoseconds, so a document holding a server time is measured at its
    // longest encoding.
    constexpr Timestamp kLongestServerTime{9'999'999'999, 999'999'999};
    for (const auto& write : writes) {
        // Deletes, updates and merging sets depend on what is stored, so only plain sets can be
        // sized here.
        if (write.kind != Write::Kind::Set || write.merge)
            continue;
        // A plain set replaces the document whole, so it is applied to no existing document.
        const auto document = applyWrite(std::nullopt, write, kLongestServerTime);
        // A write that yields no document is let through, so the server's own error reaches the
        // caller.
        if (!document || !*document)
            continue;  // the server tells what is wrong with it
        const auto stored = encodeJsonbDocument(**document);
        if (!stored)
            continue;
        // The larger of the JSON text and the binary size is checked; if the binary size cannot be
        // computed, the text length alone decides.
        const std::size_t bytes = std::max(stored->size(), jsonbStoredBytes(*stored).value_or(0));
        if (bytes > rpc::kMaxDocumentBytes) {
            return storeError("invalid-argument", "\"" + write.path + "\" would take " +
                                                      std::to_string(bytes) +
                                                      " bytes; a document takes at most " +
                                                      std::to_string(rpc::kMaxDocumentBytes) + ".");
        }
    }
    return Done{};
}

// Order is kept, and the first document that fails to decode fails the whole list, with nothing
// partial returned.
template <typename T>
StoreResult<std::vector<T>> decodeAll(const google::protobuf::RepeatedPtrField<pb::Document>& documents) {
    std::vector<T> decoded;
    decoded.reserve(static_cast<std::size_t>(documents.size()));
    for (const auto& document : documents) {
        auto one = rpc::decodeDocument(document);
        if (!one)
            return one.error();
        decoded.push_back(std::move(one).value());
    }
    return decoded;
}

}  // namespace

// The calls of the Documents service, each with the token and a deadline.
class RemoteDocumentBackend::Calls {
  public:
    // One instance is shared by every call of its backend; the token source and options are fixed
    // at construction.
    Calls(std::shared_ptr<ServerChannel> servers, TokenSource token, RemoteDocumentBackendOptions options)
        : m_servers(std::move(servers)), m_token(std::move(token)), m_options(options) {}

    StoreStatus call(const char* method, const google::protobuf::MessageLite& request,
                     google::protobuf::MessageLite& reply) {
        // A missing token source or an empty token fails "unauthenticated" without contacting any
        // server.
        const std::string token = m_token ? m_token() : std::string();
        if (token.empty())
            return storeError("unauthenticated", "No one is signed in.");
        grpc::ClientContext context;
        context.AddMetadata("authorization", "Bearer " + token);
        // Each call gets a fresh deadline counted from now, not one shared across calls.
        context.set_deadline(std::chrono::system_clock::now() + m_options.deadline);
        // The channel is looked up on every call, so a server marked unreachable by an earlier
        // failure is already skipped.
        const auto channel = m_servers->channel();
        grpc::Status status = rpc::callUnary(
            *channel, rpc::methodPath(pb::Documents::service_full_name(), method), context, request, reply);
        if (status.ok())
            return Done{};
        // The next call goes to the network's next server, if it has another.
        if (ServerChannel::unanswered(status))
            m_servers->unreachable(*channel);
        auto error = rpc::fromStatus(status);
        // A server that does not answer in time is as good as absent: the cache in front takes over. One that
        // answers that its database did not finish in time names the code itself, and stays.
        const bool named = status.error_message().rfind(error.code + ": ", 0) == 0;
        if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED && !named)
            return storeError("unavailable", "The server did not answer in time.");
        return storeError(error.code, error.message);
    }

    // These accessors let watchChanges open its stream on the same servers and with the same
    // token.
    const std::shared_ptr<ServerChannel>& servers() const { return m_servers; }
    const TokenSource& token() const { return m_token; }

  private:
    std::shared_ptr<ServerChannel> m_servers;
    TokenSource m_token;
    RemoteDocumentBackendOptions m_options;
};

RemoteDocumentBackend::RemoteDocumentBackend(std::shared_ptr<ServerChannel> servers, TokenSource token,
                                             RemoteDocumentBackendOptions options)
    : m_calls(std::make_unique<Calls>(std::move(servers), std::move(token), options)) {}

// A single channel is wrapped as a network of one server.
RemoteDocumentBackend::RemoteDocumentBackend(std::shared_ptr<grpc::Channel> channel, TokenSource token,
                                             RemoteDocumentBackendOptions options)
    : RemoteDocumentBackend(ServerChannel::over(std::move(channel)), std::move(token), options) {}

RemoteDocumentBackend::~RemoteDocumentBackend() = default;

// This is the single-channel form of the factory below.
std::function<StoreResult<std::unique_ptr<ServerDocumentBackend>>()> RemoteDocumentBackend::factory(
    std::shared_ptr<grpc::Channel> channel, TokenSource token, RemoteDocumentBackendOptions options) {
    return factory(ServerChannel::over(std::move(channel)), std::move(token), options);
}

// The servers, token and options are captured by value. Each call of the returned function builds
// a new backend, and returns it only if latestChange succeeds on it.
std::function<StoreResult<std::unique_ptr<ServerDocumentBackend>>()> RemoteDocumentBackend::factory(
    std::shared_ptr<ServerChannel> servers, TokenSource token, RemoteDocumentBackendOptions options) {
    return [=]() -> StoreResult<std::unique_ptr<ServerDocumentBackend>> {
        auto backend = std::make_unique<RemoteDocumentBackend>(servers, token, options);
        // Answers now, or counts as absent (the cache tries again later).
        auto latest = backend->latestChange();
        if (!latest)
            return latest.error();
        return std::unique_ptr<ServerDocumentBackend>(std::move(backend));
    };
}

// In a snapshot, only documents that arrived with the last changesSince are answered locally; any
// other path still goes to the server.
StoreResult<DocumentSnapshot> RemoteDocumentBackend::getDocument(const std::string& path) {
    if (m_inSnapshot) {
        if (auto found = m_changedDocuments.find(path); found != m_changedDocuments.end())
            return found->second;
    }
    pb::GetDocumentRequest request;
    request.set_path(path);
    pb::Document reply;
    if (auto status = m_calls->call("GetDocument", request, reply); !status)
        return status.error();
    return rpc::decodeDocument(reply);
}

StoreResult<std::vector<DocumentSnapshot>> RemoteDocumentBackend::runQuery(const PreparedQuery& query) {
    pb::RunQueryRequest request;
    rpc::encodeQuery(query, *request.mutable_query());
    pb::RunQueryReply reply;
    if (auto status = m_calls->call("RunQuery", request, reply); !status)
        return status.error();
    return decodeAll<DocumentSnapshot>(reply.documents());
}

// Count reuses the query request message and gets only a number back.
StoreResult<std::int64_t> RemoteDocumentBackend::count(const PreparedQuery& query) {
    pb::RunQueryRequest request;
    rpc::encodeQuery(query, *request.mutable_query());
    pb::CountReply reply;
    if (auto status = m_calls->call("Count", request, reply); !status)
        return status.error();
    return static_cast<std::int64_t>(reply.count());
}

// Every call draws a new batch id, so calling commit again after a failure is seen by the server
// as a new batch; the timestamp argument is not used here.
StoreResult<CommitResult> RemoteDocumentBackend::commit(const std::vector<Write>& writes, Timestamp) {
    const std::string batchId = newBatchId();
    auto result = commitOnce(writes, batchId);
    if (!result)
        return result.error();
    // An empty optional from decodeCommit means the server reported this id as applied before,
    // which a fresh id should never produce.
    if (!*result)
        return storeError("internal", "The server took a new batch for one it had applied before.");
    return std::move(**result);
}

// Count is checked first, then encoded size, so an oversized batch costs no round trip.
StoreResult<std::optional<CommitResult>> RemoteDocumentBackend::commitOnce(const std::vector<Write>& writes,
                                                                           const std::string& batchId) {
    if (auto checked = checkCount(writes); !checked)
        return checked.error();
    const pb::CommitRequest request = commitRequest(writes, batchId);
    if (auto checked = checkSize(request); !checked)
        return checked.error();
    pb::CommitReply reply;
    if (auto status = m_calls->call("Commit", request, reply); !status)
        return status.error();
    return rpc::decodeCommit(reply);
}

// Batches are taken in order until a limit is hit. Those left out get no outcome, so the caller
// sees fewer outcomes than it passed and sends the rest later.
StoreResult<BatchOutcomes> RemoteDocumentBackend::commitEach(const std::vector<PendingBatch>& batches) {
    // An empty list, or a server already found to lack CommitBatches, goes through the base
    // class's one-at-a-time path.
    if (m_oneBatchPerCall || batches.empty())
        return ServerDocumentBackend::commitEach(batches);
    pb::CommitBatchesRequest request;
    std::size_t writes = 0;
    for (const auto& batch : batches) {
        // Stops at kMaxBatchesPerCall batches, or before the running write total would pass
        // kMaxWritesPerCall.
        if (static_cast<std::size_t>(request.batches_size()) >= rpc::kMaxBatchesPerCall ||
            writes + batch.writes.size() > rpc::kMaxWritesPerCall)
            break;
        pb::CommitRequest one = commitRequest(batch.writes, batch.id);
        StoreStatus checked = checkCount(batch.writes);
        if (checked)
            checked = checkSize(one);
        // A bad batch after good ones is left for its own call, where it is first and gets a
        // single refused outcome without the others being held back.
        if (!checked) {
            if (request.batches_size() > 0)
                break;  // refused on its own turn, after those before it went out
            BatchOutcomes answer;
            answer.outcomes.push_back(checked.error());
            return answer;
        }
        // The call's own framing: a few bytes a batch.
        if (request.ByteSizeLong() + one.ByteSizeLong() + 16 > rpc::kMaxMessageBytes)
            break;
        writes += batch.writes.size();
        *request.add_batches() = std::move(one);
    }
    pb::CommitBatchesReply reply;
    // Only "unimplemented" switches to one batch per call; the whole list is then resent that way.
    // Any other error fails the call.
    if (auto status = m_calls->call("CommitBatches", request, reply); !status) {
        if (status.error().code != "unimplemented")
            return status.error();
        m_oneBatchPerCall = true;
        return ServerDocumentBackend::commitEach(batches);
    }
    // Fewer outcomes than batches is allowed; it means the server stopped partway.
    if (reply.outcomes_size() > request.batches_size())
        return storeError("internal", "The server answered for more batches than it was sent.");
    BatchOutcomes answer;
    // A refused batch still yields an outcome in its place, but an applied outcome that cannot be
    // decoded fails the whole answer.
    for (const auto& outcome : reply.outcomes()) {
        if (outcome.has_refused()) {
            answer.outcomes.push_back(storeError(outcome.refused().code(), outcome.refused().message()));
            continue;
        }
        auto applied = rpc::decodeCommit(outcome.applied());
        if (!applied)
            return applied.error();
        answer.outcomes.push_back(std::move(applied));
    }
    // The reason the server stopped before the remaining batches is passed on with the outcomes.
    if (reply.has_stopped())
        answer.stopped = storeError(reply.stopped().code(), reply.stopped().message());
    return answer;
}

// Tells callers how many batches to offer commitEach at once, and drops to 1 after the fallback.
std::size_t RemoteDocumentBackend::batchesAtOnce() const {
    return m_oneBatchPerCall ? 1 : rpc::kMaxBatchesPerCall;
}

// Like commitOnce's checks, plus document sizes. It measures with a 128-character id, so no id a
// caller may supply can push a batch that passed here over the limit.
StoreStatus RemoteDocumentBackend::checkBatch(const std::vector<Write>& writes) {
    if (auto checked = checkCount(writes); !checked)
        return checked;
    if (auto checked = checkDocuments(writes); !checked)
        return checked;
    // A batch id as long as any the caller gives.
    return checkSize(commitRequest(writes, std::string(kLongestBatchId, '0')));
}

// Paths are read 200 at a time, so 450 paths take reads of 200, 200 and 50. Any failed read
// discards what earlier reads returned.
StoreResult<std::vector<DocumentSnapshot>> RemoteDocumentBackend::getDocuments(
    const std::vector<std::string>& paths) {
    // Well within what the server answers in one Read.
    constexpr std::size_t kPathsPerRead = 200;
    std::vector<DocumentSnapshot> documents;
    documents.reserve(paths.size());
    for (std::size_t start = 0; start < paths.size(); start += kPathsPerRead) {
        RemoteReads reads;
        reads.paths.assign(
            paths.begin() + static_cast<std::ptrdiff_t>(start),
            paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), start + kPathsPerRead)));
        auto answered = read(reads);
        if (!answered)
            return answered.error();
        for (auto& document : answered->documents)
            documents.push_back(std::move(document));
    }
    return documents;
}

StoreResult<std::int64_t> RemoteDocumentBackend::latestChange() {
    pb::Empty request;
    pb::LatestChangeReply reply;
    if (auto status = m_calls->call("LatestChange", request, reply); !status)
        return status.error();
    return static_cast<std::int64_t>(reply.sequence());
}

// In a snapshot, one Read returns the changes together with their current documents, and the cache
// is replaced, not added to. Outside a snapshot, only the change list is fetched.
StoreResult<ChangeBatch> RemoteDocumentBackend::changesSince(std::int64_t sequence) {
    if (m_inSnapshot) {
        pb::ReadRequest request;
        request.set_changes_since(sequence);
        request.set_documents_of_changes(true);
        pb::ReadReply reply;
        if (auto status = m_calls->call("Read", request, reply); !status)
            return status.error();
        auto documents = decodeAll<DocumentSnapshot>(reply.change_documents());
        if (!documents)
            return documents.error();
        m_changedDocuments.clear();
        for (auto& document : *documents)
            m_changedDocuments.emplace(document.path, std::move(document));
        return rpc::decodeChanges(reply.changes());
    }
    pb::ChangesSinceRequest request;
    request.set_sequence(sequence);
    pb::ChangesSinceReply reply;
    if (auto status = m_calls->call("ChangesSince", request, reply); !status)
        return status.error();
    return rpc::decodeChanges(reply);
}

// With a live stream: a change in the heard count counts as an announcement. While the stream
// stands, the server is not asked. While it is down, the server is asked at most every 5 seconds.
// Without a stream, every call asks. A failed ask, or the very first answer, reports true.
bool RemoteDocumentBackend::mayHaveChanged() {
    bool announced = false;
    if (m_live) {
        // The count first: a stream that comes to stand after it was read counts again at the next call,
        // which its announcement wakes the caller for.
        const std::uint64_t heard = m_live->heard;
        announced = heard != m_heardAtLastLook;
        m_heardAtLastLook = heard;
        if (m_live->standing)
            return announced;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextAskWhileDown)
            return announced;
        m_nextAskWhileDown = now + kAskWhileStreamDownEvery;
    }
    auto latest = latestChange();
    if (!latest)
        return true;
    bool changed = announced || !m_lastSeen || *m_lastSeen != *latest;
    m_lastSeen = *latest;
    return changed;
}

// Only a stream that stands guarantees no commit goes unannounced.
bool RemoteDocumentBackend::watchWakesForEveryChange() {
    return m_live && m_live->standing;
}

// Each watch gets a new LiveStream whose count starts at 0, so the last-look count is reset to
// match it. The token source is copied into the watch, and an empty source yields an empty token.
std::unique_ptr<ChangeWatch> RemoteDocumentBackend::watchChanges(std::function<void()> onChange) {
    TokenSource token = m_calls->token();
    m_live = std::make_shared<remote::LiveStream>();
    m_heardAtLastLook = 0;
    return std::make_unique<remote::RemoteChangeWatch>(
        m_calls->servers(), [token] { return token ? token() : std::string(); }, std::move(onChange),
        remote::RemoteChangeWatchOptions{}, m_live);
}

// Opening a snapshot only sets the flag and clears the cache; documents arrive with the next
// changesSince.
StoreStatus RemoteDocumentBackend::beginSnapshot() {
    m_inSnapshot = true;
    m_changedDocuments.clear();
    return Done{};
}

// Closing a snapshot drops the cached documents, so getDocument asks the server again.
void RemoteDocumentBackend::endSnapshot() {
    m_inSnapshot = false;
    m_changedDocuments.clear();
}

// Everything requested goes in one Read. Query answers come back in request order, one list per
// query. Counts are copied as the server sent them.
StoreResult<RemoteReadResults> RemoteDocumentBackend::read(const RemoteReads& reads) {
    pb::ReadRequest request;
    if (reads.changesSince)
        request.set_changes_since(*reads.changesSince);
    for (const auto& path : reads.paths)
        request.add_paths(path);
    for (const auto& query : reads.queries)
        rpc::encodeQuery(query, *request.add_queries());
    for (const auto& query : reads.counts)
        rpc::encodeQuery(query, *request.add_counts());
    pb::ReadReply reply;
    if (auto status = m_calls->call("Read", request, reply); !status)
        return status.error();
    RemoteReadResults results;
    if (reads.changesSince)
        results.changes = rpc::decodeChanges(reply.changes());
    auto documents = decodeAll<DocumentSnapshot>(reply.documents());
    if (!documents)
        return documents.error();
    results.documents = std::move(documents).value();
    for (const auto& answer : reply.queries()) {
        auto found = decodeAll<DocumentSnapshot>(answer.documents());
        if (!found)
            return found.error();
        results.queries.push_back(std::move(found).value());
    }
    results.counts.assign(reply.counts().begin(), reply.counts().end());
    return results;
}

}  // namespace platform::cloud
