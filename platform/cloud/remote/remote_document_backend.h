#pragma once
// The document store on the network's server (`korvane-cloud serve`), over its Documents service: what the
// desktop uses on the shared backend, behind the offline cache (CachedBackend). Every call carries the
// session token of the signed-in user and a deadline; the server's answers and refusals come back with the
// store's own codes. A server that does not answer in time counts as absent ("unavailable"), as one that
// cannot be reached does, so that the cache takes over; a batch sent again after such a failure lands once,
// since it travels with its id.
//
// Snapshots: the server holds no transaction between two calls, so beginSnapshot() cannot pin one moment
// for every read that follows. Within a snapshot, changesSince() brings along the documents the changes
// name, read from the same moment (when there are at most 256 of them), and getDocument() answers those
// from what it brought: a batch of changes and its documents agree, as the listeners need. A query or a
// count run within a snapshot sees the store as it is when it runs (its result is one moment's, but maybe
// a later one than the batch's: the next batch then names those changes again). Several reads that must
// agree otherwise go in one call: read() (the Read call, answered from one moment).
//
// watchChanges() listens on the server's Live stream (RemoteChangeWatch), which wakes the caller at each
// announcement and after each reconnection. mayHaveChanged() asks the server nothing while that stream
// stands (open, and its first announcement heard): then something changed exactly when the stream announced
// something since the last call. Otherwise it asks the server for its latest change number: without a
// watch at the caller's pace, and while the watch's stream is down (or not yet answered) at most every five
// seconds, so that a server that cannot stream still serves and nothing committed while the stream is down
// goes unnoticed (the reconnected stream's first announcement wakes the caller too). Asked at the caller's
// pace, the 2,500 desktops of a lost server asked the one they moved to 5,000 times a second while their
// streams were opening there, and kept its pool from opening them. An idle desktop thus costs its server no
// call at all while its stream stands: asking twice a second made 10,000 transactions a second for 5,000
// desktops, each reading the newest change under the user's row rules. No slower poll runs beside a standing
// stream: a connection that died without closing ends the stream within the channel's keepalive
// (ServerChannel: a ping every 30 s, 10 s to answer), which costs the server no transaction, whereas even one
// ask every five minutes from each of 5,000 desktops would read the newest change 17 times a second, up to
// 0.7 s each for a player of a large network.
//
// Over a ServerChannel naming several servers, a call that its server did not answer fails "unavailable" as
// ever, and the calls after it go to the next server: the cache in front sends its queue again there and
// resyncs by change number (one database behind all of them numbers the changes).
//
// The channel should let replies of any size through (grpc::ChannelArguments::SetMaxReceiveMessageSize(-1)):
// a query's answer may be large. Thread-safe as far as gRPC is: calls do not share state but what
// mayHaveChanged() keeps (the last change number seen, the announcements counted), which one thread calls.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/store/document_backend.h"

namespace grpc {
class Channel;
}

namespace platform::cloud {

class ServerChannel;

namespace remote {
struct LiveStream;
}

struct RemoteDocumentBackendOptions {
    // How long a read or a commit may take before it fails "unavailable".
    std::chrono::milliseconds deadline{20000};
};

// Several reads answered from one moment of the store.
struct RemoteReads {
    std::optional<std::int64_t> changesSince;
    std::vector<std::string> paths;
    std::vector<PreparedQuery> queries;
    std::vector<PreparedQuery> counts;
};

struct RemoteReadResults {
    std::optional<ChangeBatch> changes;
    std::vector<DocumentSnapshot> documents;
    std::vector<std::vector<DocumentSnapshot>> queries;
    std::vector<std::int64_t> counts;
};

class RemoteDocumentBackend final : public ServerDocumentBackend {
  public:
    // The session token of the signed-in user, read at each call (empty: none).
    using TokenSource = std::function<std::string()>;

    // On the network's servers: a call its server did not answer moves the channel on to the next one.
    RemoteDocumentBackend(std::shared_ptr<ServerChannel> servers, TokenSource token,
                          RemoteDocumentBackendOptions options = {});
    // On one channel alone.
    RemoteDocumentBackend(std::shared_ptr<grpc::Channel> channel, TokenSource token,
                          RemoteDocumentBackendOptions options = {});
    // What DocumentStore::open() or CachedBackend::open() takes.
    static std::function<StoreResult<std::unique_ptr<ServerDocumentBackend>>()> factory(
        std::shared_ptr<ServerChannel> servers, TokenSource token, RemoteDocumentBackendOptions options = {});
    static std::function<StoreResult<std::unique_ptr<ServerDocumentBackend>>()> factory(
        std::shared_ptr<grpc::Channel> channel, TokenSource token, RemoteDocumentBackendOptions options = {});
    ~RemoteDocumentBackend() override;
    // Refuses a batch no server would ever take (too many writes, too large for one call, or a plain set of a
    // document past rpc::kMaxDocumentBytes); what the offline cache asks before it queues a batch.
    static StoreStatus checkBatch(const std::vector<Write>& writes);

    StoreResult<DocumentSnapshot> getDocument(const std::string& path) override;
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery& query) override;
    StoreResult<std::int64_t> count(const PreparedQuery& query) override;
    // Sends the batch with an id of its own: a commit the caller tries again lands once all the same.
    StoreResult<CommitResult> commit(const std::vector<Write>& writes, Timestamp proposedTime) override;
    StoreResult<std::optional<CommitResult>> commitOnce(const std::vector<Write>& writes,
                                                        const std::string& batchId) override;
    // In one CommitBatches call: the leading batches that fit one (rpc::kMaxBatchesPerCall,
    // kMaxWritesPerCall, kMaxMessageBytes). A batch no server would take, first in line, is refused without a
    // call. A server from before that call takes them one at a time (Commit).
    StoreResult<BatchOutcomes> commitEach(const std::vector<PendingBatch>& batches) override;
    std::size_t batchesAtOnce() const override;
    // In Read calls of a few hundred paths each.
    StoreResult<std::vector<DocumentSnapshot>> getDocuments(const std::vector<std::string>& paths) override;
    StoreResult<std::int64_t> latestChange() override;
    StoreResult<ChangeBatch> changesSince(std::int64_t sequence) override;
    bool mayHaveChanged() override;
    std::unique_ptr<ChangeWatch> watchChanges(std::function<void()> onChange) override;
    // While the Live stream stands.
    bool watchWakesForEveryChange() override;
    StoreStatus beginSnapshot() override;
    void endSnapshot() override;
    StoreResult<RemoteReadResults> read(const RemoteReads& reads);

  private:
    class Calls;
    std::unique_ptr<Calls> m_calls;
    bool m_oneBatchPerCall = false;  // the server answered that it has no CommitBatches
    std::optional<std::int64_t> m_lastSeen;
    // The stream of the last watch given out, and how many announcements it had heard at the last call of
    // mayHaveChanged().
    std::shared_ptr<remote::LiveStream> m_live;
    std::uint64_t m_heardAtLastLook = 0;
    // While the watch's stream is down: when the server may be asked for its latest change again.
    std::chrono::steady_clock::time_point m_nextAskWhileDown{};
    bool m_inSnapshot = false;
    // Within a snapshot: the documents the last change batch named, read with it.
    std::map<std::string, DocumentSnapshot> m_changedDocuments;
};

}  // namespace platform::cloud
