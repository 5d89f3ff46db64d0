#pragma once
// The shared server's document store as the program uses it: through a local store file that is both the
// cache of what the server holds and the queue of the writes not yet sent.
//
// Writes: while the server answers and nothing waits in the queue, a batch goes straight to the server and
// the documents it wrote into the cache. Otherwise (no server, earlier batches waiting, or the server could
// not take it now) it is queued with an id of its own and applied to the cache at once, a pending server
// timestamp holding the time it was saved here (queries order by it) until the server's own replaces it. The
// queue is sent in order, as many batches to a call as the server takes (ServerDocumentBackend::commitEach:
// up to 100 on the network's server), each call under the queue's locks alone: commits, reads and closing go
// on between two calls. The server records each batch's id in the transaction that applies it, so a batch
// sent again after a lost acknowledgement lands once. The server answers for each batch of a call: one
// refused for good is handled as below and the next go on; one refused for now keeps itself and the rest
// queued. A call refused whole for good sends its first batch alone next. The server's changes to a document
// with writes still queued reach the cache once the last of them went out.
//
// Refusals: one that may pass later (the server or its database away, busy, too slow, in a conflict it broke
// off, taking no writes for now) keeps the batch queued, and the queue is sent again after a pause that
// grows with each refusal in a row. One that will not change (a right the user lacks, a check that failed,
// data the store does not take) ends the batch: it leaves the queue, is kept as a refused save for the user
// to read (refusedSaves()), and its documents are read again from the server.
//
// A server that no longer knows the session (signed out elsewhere, a new password, ended by the operator)
// ends this backend's use of it: nothing is sent, read or heard from it with this session's token but the
// question whether the server knows the session after all, asked again at growing pauses (up to half a
// minute); syncStatus() says so (sessionEnded), and what waits stays queued in the cache file. Should the
// server answer for the session again, the backend uses it as before and what waits goes out; otherwise it
// goes out with the user's next sign-in, whose store opens over the same file. The instances a factory()
// makes learn of it from one another.
//
// Reads: one-shot reads (outside beginSnapshot) never pull the server's changes themselves: the listeners'
// thread does (mayHaveChanged()), as do opening and synchronize(), one catch-up at a time whatever the
// instances over the file (one asked for while another runs is left to it). A read neither runs a catch-up
// nor waits for one. A document is read from the
// server, with the writes still queued for it on top, and a query or a count asks the server while nothing
// waits to be sent. When the server does not answer, or the queue is not empty (for queries), they read the
// cache: a query runs on it, and a document that is not in it fails "unavailable". The change feed is the
// cache file's own: whatever reaches the cache (own writes, documents read from the server, other users'
// commits pulled by change number) is announced there, so listeners follow the cache. A pull brings in the
// documents the cache holds and every document of a collection a query was asked of (whether the server or,
// while it was away, the cache answered), so that a new one joins a live answer. Within a snapshot (the
// listeners' refresh) reads go to the cache, except a query run again whole or a count, which the server
// answers while nothing waits to be sent: the cache need not hold all of its documents.
// What is read from the server reaches the cache a slice at a time, each under the queue's locks for moments
// and with the user's calls waiting for them let through between two: a save made during a catch-up of
// thousands of documents waits for one slice. A copy read before something else reached the cache (a save
// and what it wrote, read back; a queued write; another read) does not replace it, unless the server stamped
// that copy later.
// mayHaveChanged() is where the server's announcements are heard and pulled in, and where the queue is sent,
// a slice at a time (the listeners' thread wakes itself for the next slice); watchChanges() wakes the caller
// at each announcement, from the first time the server answers on. While the server is reached and nothing
// waits to be sent, mayHaveChanged() asks it only what the server backend's own mayHaveChanged() asks: on the
// network's server, nothing while the live stream stands. Without a server, it is where the server is tried
// again, at the caller's pace.
//
// Not thread-safe: one instance serves one thread at a time, but interrupt() may come from any thread.
// Several instances over one cache file (the store opens one for its calls and one for its listeners)
// share the queue, and send it one call at a time.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/store/document_backend.h"
#include "platform/cloud/store/sqlite_backend.h"

namespace platform::cloud {

struct CachedBackendOptions {
    // After the server failed to answer, how long reads and writes use the cache alone before trying it
    // again (mayHaveChanged() tries it at each call regardless). Also the first pause before the queue is
    // sent again after the server could not take a batch; each refusal in a row doubles it, up to
    // `longestRetry`.
    std::chrono::milliseconds retryInterval{1000};
    std::chrono::milliseconds longestRetry{60000};
    // Refuses at commit() a batch the server could never take (RemoteDocumentBackend::checkBatch), so that
    // it is told at once and never queued; none: only the store's own rules.
    std::function<StoreStatus(const std::vector<Write>&)> checkBatch;
};

class CachedBackend final : public DocumentBackend {
  public:
    using RemoteFactory = std::function<StoreResult<std::unique_ptr<ServerDocumentBackend>>()>;

    // Opens (or makes) the cache file; the network's server is reached through `openRemote` now if it
    // answers, and later otherwise. Fails only for the cache file (as SqliteBackend::open does).
    static StoreResult<std::unique_ptr<CachedBackend>> open(const std::string& cachePath,
                                                            RemoteFactory openRemote,
                                                            CachedBackendOptions options = {});
    // What the program's document store is opened with on the shared backend:
    //   DocumentStore::open(CachedBackend::factory(cachePath, RemoteDocumentBackend::factory(...)))
    // with the cache file in the signed-in user's private data folder.
    static std::function<StoreResult<std::unique_ptr<DocumentBackend>>()> factory(
        std::string cachePath, RemoteFactory openRemote, CachedBackendOptions options = {});
    ~CachedBackend() override;

    StoreResult<DocumentSnapshot> getDocument(const std::string& path) override;
    StoreResult<std::vector<DocumentSnapshot>> runQuery(const PreparedQuery& query) override;
    StoreResult<std::int64_t> count(const PreparedQuery& query) override;
    // The server's count, whatever waits to be sent; "unavailable" while the server is out of reach.
    StoreResult<std::int64_t> countOnServer(const PreparedQuery& query) override;
    StoreResult<CommitResult> commit(const std::vector<Write>& writes, Timestamp proposedTime) override;
    StoreResult<std::int64_t> latestChange() override;
    StoreResult<ChangeBatch> changesSince(std::int64_t sequence) override;
    bool mayHaveChanged() override;
    StoreStatus beginSnapshot() override;
    void endSnapshot() override;
    std::unique_ptr<ChangeWatch> watchChanges(std::function<void()> onChange) override;
    bool reportsSnapshotMetadata() const override { return true; }
    SnapshotMetadata snapshotMetadata(const std::vector<std::string>& paths) override;
    std::optional<SyncStatus> syncStatus() override;
    StoreResult<std::vector<RefusedSave>> refusedSaves() override;
    StoreStatus forgetRefusedSave(std::int64_t id) override;
    void interrupt() override;

    // Sends the queued batches in order now (whatever pause earlier refusals asked for), then pulls the
    // server's changes into the cache. Fails with the server's refusal (leaving the rest queued) when it
    // does not answer or cannot take a batch now, and "cancelled" once interrupted.
    StoreStatus synchronize();
    // The number of batches waiting to be sent.
    std::int64_t pendingBatches();
    // Whether the server answered the last time it was asked.
    bool online() const { return m_online; }

    // What a watch of this backend shares with it.
    struct WatchState;

  private:
    struct ServerTimes;
    CachedBackend(std::shared_ptr<ServerTimes> serverTimes, std::unique_ptr<SqliteBackend> cache,
                  std::string cachePath, RemoteFactory openRemote, CachedBackendOptions options);
    StoreStatus initialise();
    // The server, connecting when needed; nullptr when it does not answer (or was tried too recently).
    ServerDocumentBackend* remote(bool force = false);
    // Watches the server backend just made for the watch given out, replacing the watch of the one before.
    void watchServer();
    // Takes note of a failed server call: true when the failure is the server's absence, or the end of the
    // session (the server then stays out of reach for this backend).
    bool lostServer(const StoreError& error);
    // Lets the server go: its backend and the watch of its announcements.
    void leaveServer();
    // Takes note of the server's refusal of a queued batch that may pass later: sending waits a while.
    void backOff(const StoreError& error);
    // Whether a read goes to the server (rather than to the cache alone).
    bool askServer();
    // Notes that the query's collection(s) are followed: their changes are pulled into the cache.
    void follow(const PreparedQuery& query);
    // Sends queued batches, a call at a time, until the queue is empty, the server cannot take one, the
    // backend is interrupted or `until` passed.
    StoreStatus sendQueue(std::optional<std::chrono::steady_clock::time_point> until);
    // Queues a batch and shows it in the cache (under the queue lock). A batch that may have reached the
    // server already stays queued even when the cache cannot apply it.
    StoreResult<CommitResult> queueBatch(const std::string& batchId, const std::vector<Write>& writes,
                                         Timestamp proposedTime, bool maySendAgain);
    // Brings the cache up to date with the server's changes since its cursor; when that fails, the next
    // mayHaveChanged() after a pause tries again.
    StoreStatus pullChanges();
    // Pulls unless another instance over the cache file is pulling (which then pulls once more).
    StoreStatus pullChangesOnce();
    // One pull from the cache's cursor.
    StoreStatus pullFromCursor(ServerDocumentBackend& server);
    // Reads again the documents of sent or refused batches whose reading failed as they left the queue.
    StoreStatus readLeftDocumentsAgain();
    // `paths` but those with writes still queued: the cache shows those writes, and the sender reads the
    // document again once its last one went out.
    std::set<std::string> withoutQueuedWrites(std::set<std::string> paths);
    // Writes what the server holds at `paths`, with the queued writes on top, into the cache; `always`
    // writes even an unchanged document, so that its listeners hear of its new state. A document the user
    // may not read is kept as it was, or with `forgetUnreadable` taken out of the cache.
    StoreStatus refreshCached(const std::set<std::string>& paths, bool always, bool forgetUnreadable = false);
    // The same for documents already read from the server, the cache's change feed standing at `readFrom`
    // when they were asked for (none: unknown); written a slice at a time, each under the queue lock. What
    // reached the cache since then is replaced only by a version the server stamped later.
    StoreStatus takeFresh(const std::vector<DocumentSnapshot>& fresh, bool always,
                          std::optional<std::int64_t> readFrom);
    // The documents written into the cache since a catch-up read the server: up to where its feed was read.
    struct Meanwhile {
        std::optional<std::int64_t> seenUpTo;
        std::set<std::string> paths;
    };
    StoreStatus takeSlice(const std::vector<DocumentSnapshot>& fresh, std::size_t from, std::size_t to,
                          bool always, Meanwhile& meanwhile);
    // Where the cache's change feed stands now; none when it cannot be read.
    std::optional<std::int64_t> cachePosition();
    // Writes `writes` into the cache; a document given in `serverCopies` (by write index) keeps the server's
    // times, so that the cache's copy reads as the same version as the server's.
    StoreStatus writeCache(const std::vector<Write>& writes,
                           const std::map<std::size_t, DocumentSnapshot>& serverCopies);
    // Queues a batch saved here at `savedAt`.
    StoreStatus enqueue(const std::string& batchId, const std::vector<Write>& writes, Timestamp savedAt);
    StoreStatus dequeue(const std::string& batchId);
    // Takes a batch out of the queue as refused for good, keeping it for the user with the reason.
    StoreStatus refuse(const std::string& batchId, const StoreError& reason);

    std::shared_ptr<ServerTimes> m_serverTimes;
    std::unique_ptr<SqliteBackend> m_cache;
    std::string m_cachePath;
    RemoteFactory m_openRemote;
    CachedBackendOptions m_options;
    std::unique_ptr<ServerDocumentBackend> m_remote;
    bool m_online = false;
    bool m_reportedOnline = false;
    bool m_lastReadFromCache = false;  // where the last read outside a snapshot was answered from
    std::atomic<bool> m_interrupted{false};
    std::chrono::steady_clock::time_point m_lastAttempt{};
    bool m_outOfReach = false;  // the last try to reach the server found none
    bool m_inSnapshot = false;
    bool m_changedHere = false;
    // After a pull that failed (the server busy, a read cancelled): when mayHaveChanged() pulls again, the
    // announcement that asked for it being heard only once; and the pause before the one after.
    std::optional<std::chrono::steady_clock::time_point> m_pullAgainAt;
    std::chrono::milliseconds m_pullPause{0};
    std::shared_ptr<WatchState> m_watch;
    std::set<std::pair<bool, std::string>> m_followed;  // noted in the cache file already
    // Whether the server said it no longer knows the session, and when it is asked again; shared by the
    // instances of one factory().
    class SessionState {
      public:
        bool ended() const;
        // The server said it no longer knows the session: it is asked again after `firstPause`.
        void end(std::chrono::milliseconds firstPause);
        // Whether the caller asks the server about the ended session now; the next turn comes after a pause
        // twice the last, up to `longest`.
        bool claimCheck(std::chrono::milliseconds longest);
        // The server answered for the session.
        void resume();

      private:
        std::atomic<bool> m_ended{false};
        std::mutex m_mutex;
        std::chrono::steady_clock::time_point m_checkAt{};
        std::chrono::milliseconds m_pause{0};
    };
    std::shared_ptr<SessionState> m_sessionEnded = std::make_shared<SessionState>();
};

}  // namespace platform::cloud
