#pragma once
// The Files service (torvel.proto): the app's uploaded files under the signed-in user's rights, in chunks
// of at most 1 MiB, with the shared file store's statements (SharedFileRows) run on a pooled connection
// acting for the caller.
//
// Uploads: a slow client must not hold a database connection while it sends. The chunks are staged in a
// temporary file of the server's (unlinked when the call ends, whatever its outcome), and only once the last
// chunk has arrived is the object written, in one short transaction: the whole object or, for an upload
// that fails, is cancelled or breaks off, nothing, the earlier object staying as it was. What one upload
// may cost is bounded: the announced size and then the bytes received are held to `maxObjectBytes`, one
// chunk is in memory at a time, and each user has at most `uploadsPerUser` uploads in flight, the server
// `uploadsInFlight` (so its staging disk holds at most that many times `maxObjectBytes`). An upload whose
// next chunk does not come within `uploadIdleTimeout` is cancelled, so that clients that stall cannot keep
// those places, and the threads that wait for them, from everyone else.
//
// Downloads stream one chunk per short transaction, each checked against the version the first one read:
// an object uploaded anew meanwhile ends the download "aborted" rather than mixing two uploads.
//
// A download address's token lets whoever holds it read its object (read_file_info, read_file_chunk), as it
// always has: that is any signed-in account of the network, whatever his other rights; a call without a
// session reads nothing, and neither does an account its gym froze or suspended (account_standing.h).

#include <grpcpp/grpcpp.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/sessions.h"

namespace platform::cloud::server {

class UserCallLimit;

struct FilesServiceOptions {
    qint64 maxObjectBytes = 200LL * 1024 * 1024;
    std::size_t uploadsPerUser = 2;
    std::size_t uploadsInFlight = 16;
    std::chrono::milliseconds uploadIdleTimeout{60000};
    QString stagingFolder;  // empty: the system's temporary folder
    // Calls of one account in flight at once, shared with the server's other services; null: no limit.
    UserCallLimit* callLimit = nullptr;
};

class FilesService final : public ::torvel::rpc::Files::Service {
  public:
    FilesService(ConnectionPool& pool, Sessions& sessions, FilesServiceOptions options = {});
    ~FilesService() override;
    FilesService(const FilesService&) = delete;
    FilesService& operator=(const FilesService&) = delete;

    grpc::Status Upload(grpc::ServerContext* context, grpc::ServerReader<::torvel::rpc::UploadChunk>* reader,
                        ::torvel::rpc::FileInfo* reply) override;
    grpc::Status Download(grpc::ServerContext* context, const ::torvel::rpc::DownloadRequest* request,
                          grpc::ServerWriter<::torvel::rpc::DownloadChunk>* writer) override;
    grpc::Status Metadata(grpc::ServerContext* context, const ::torvel::rpc::FilePath* request,
                          ::torvel::rpc::FileInfo* reply) override;
    grpc::Status Delete(grpc::ServerContext* context, const ::torvel::rpc::FilePath* request,
                        ::torvel::rpc::Empty* reply) override;

  private:
    // Uploads in flight, per user and in all; taken for the length of one upload. While it receives, an
    // upload is watched: heard() whenever a chunk arrives.
    class UploadSlot;
    using Clock = std::chrono::steady_clock;
    bool enterUpload(const std::string& uid, grpc::ServerContext& context);
    void leaveUpload(const std::string& uid, grpc::ServerContext& context);
    void heard(grpc::ServerContext& context, bool more);
    // Cancels the uploads that have waited too long for their next chunk, until the service goes.
    void watchUploads();

    grpc::Status upload(const Caller& caller, grpc::ServerContext& context,
                        grpc::ServerReader<::torvel::rpc::UploadChunk>& reader,
                        ::torvel::rpc::FileInfo& reply);

    ConnectionPool& m_pool;
    Sessions& m_sessions;
    const FilesServiceOptions m_options;
    std::mutex m_uploadsMutex;
    std::map<std::string, std::size_t> m_uploadsOf;
    std::size_t m_uploads = 0;
    std::map<grpc::ServerContext*, Clock::time_point> m_lastHeard;  // uploads still receiving
    bool m_stopping = false;
    std::condition_variable m_stop;
    std::thread m_watch;
};

}  // namespace platform::cloud::server
