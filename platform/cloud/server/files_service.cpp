/*
 * Serves upload, download, metadata and delete of stored files over gRPC; each call authenticates
 * through Sessions, refuses an account not in active standing and does its database work through
 * ConnectionPool::asUser. Uploads are capped per user and overall by counters kept under
 * m_uploadsMutex, and a thread started by the constructor cancels any upload whose client has gone
 * quiet longer than uploadIdleTimeout. An upload streams into a temporary file and reaches the
 * database in one transaction only after its last chunk. A download reads one chunk per
 * transaction, each checked against the version read first.
 */
#include "platform/cloud/server/files_service.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

#include "platform/cloud/files/file_backend.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/account_standing.h"
#include "platform/cloud/server/db/shared_file_rows.h"
#include "platform/cloud/server/server_errors.h"
#include "platform/cloud/server/user_call_limit.h"

namespace platform::cloud::server {

namespace proto = ::torvel::rpc;

namespace {

// Both the largest chunk one upload message may carry and the chunk boundaries stored in the
// database use this size.
constexpr qint64 kChunkBytes = FileBackend::kCopyChunkBytes;

QString checkedPathOf(const std::string& path) {
    return FileBackend::checkedPath(QString::fromStdString(path));
}

// A token is made only when the request set one; otherwise the read goes by the caller's own
// rights.
SharedFileRows::Token tokenOf(bool has, const std::string& token) {
    return has ? SharedFileRows::Token(QString::fromStdString(token)) : std::nullopt;
}

// Download and Metadata pass !token, so a reply to a request that itself carried a token never
// holds the stored token.
void describe(const SharedFileRows::Info& info, bool withToken, proto::FileInfo& reply) {
    reply.set_path(info.object.path.toStdString());
    reply.set_content_type(info.object.contentType.toStdString());
    reply.set_size(info.object.size);
    reply.set_version(info.version);
    if (withToken)
        reply.set_download_token(info.token.toStdString());
}

// Ends the transaction that tried an upload's row: it may be stored, and nothing of the try stays.
struct MayStore {};

grpc::Status tooLarge(qint64 maxBytes) {
    return rpc::toStatus("file-too-large", "the file is larger than the " + std::to_string(maxBytes) +
                                               " bytes an upload may hold");
}

}  // namespace

// Holds one upload place for as long as it lives: the constructor asks enterUpload, and the
// destructor gives the place back only if it was taken, so a refused slot never lowers the
// counters.
class FilesService::UploadSlot {
  public:
    UploadSlot(FilesService& service, std::string uid, grpc::ServerContext& context)
        : m_service(service),
          m_uid(std::move(uid)),
          m_context(context),
          m_taken(service.enterUpload(m_uid, context)) {}
    ~UploadSlot() {
        if (m_taken)
            m_service.leaveUpload(m_uid, m_context);
    }
    UploadSlot(const UploadSlot&) = delete;
    UploadSlot& operator=(const UploadSlot&) = delete;
    bool taken() const { return m_taken; }

  private:
    FilesService& m_service;
    std::string m_uid;
    grpc::ServerContext& m_context;
    // Whether enterUpload granted the place; decides both the answer to the caller and the release
    // in the destructor.
    bool m_taken;
};

FilesService::FilesService(ConnectionPool& pool, Sessions& sessions, FilesServiceOptions options)
    : m_pool(pool), m_sessions(sessions), m_options(std::move(options)) {
    // Runs until the destructor sets m_stopping.
    m_watch = std::thread([this] { watchUploads(); });
}

// m_stopping is set under the lock before the notify, so the watcher's predicate cannot miss it
// between two checks; the join makes sure the thread no longer touches members about to be
// destroyed.
FilesService::~FilesService() {
    {
        std::lock_guard lock(m_uploadsMutex);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_watch.join();
}

void FilesService::watchUploads() {
    // Checks four times per timeout, never more often than every 10 ms; with a 2-minute timeout it
    // looks every 30 s, so a silent upload is cancelled between 2 and 2.5 minutes after its last
    // chunk.
    const auto every = std::max(std::chrono::milliseconds(10), m_options.uploadIdleTimeout / 4);
    std::unique_lock lock(m_uploadsMutex);
    // The predicate returns true only once stopping; a plain timeout yields false and runs the
    // scan, with the lock held so no handler can drop its context midway.
    while (!m_stop.wait_for(lock, every, [this] { return m_stopping; })) {
        const auto now = Clock::now();
        for (const auto& [context, lastHeard] : m_lastHeard) {
            // The upload's handler is still running while it is listed here: its context is alive.
            if (now - lastHeard > m_options.uploadIdleTimeout)
                context->TryCancel();
        }
    }
}

// True refreshes the upload's last-heard time; false removes it, so the watcher stops timing an
// upload no longer waiting on its client.
void FilesService::heard(grpc::ServerContext& context, bool more) {
    std::lock_guard lock(m_uploadsMutex);
    if (more)
        m_lastHeard[&context] = Clock::now();
    else
        m_lastHeard.erase(&context);
}

// operator[] creates a zero count for a new user; if that user is then refused the entry is erased
// again, so refused users leave nothing behind. With uploadsPerUser 2, a third concurrent upload
// of one user is refused while his count stays 2.
bool FilesService::enterUpload(const std::string& uid, grpc::ServerContext& context) {
    std::lock_guard lock(m_uploadsMutex);
    std::size_t& mine = m_uploadsOf[uid];
    if (mine >= m_options.uploadsPerUser || m_uploads >= m_options.uploadsInFlight) {
        if (mine == 0)
            m_uploadsOf.erase(uid);
        return false;
    }
    ++mine;
    ++m_uploads;
    m_lastHeard[&context] = Clock::now();
    return true;
}

// The context leaves the watch list first, since the handler is about to end and its context must
// not be cancelled afterwards.
void FilesService::leaveUpload(const std::string& uid, grpc::ServerContext& context) {
    std::lock_guard lock(m_uploadsMutex);
    m_lastHeard.erase(&context);
    if (--m_uploadsOf[uid] == 0)
        m_uploadsOf.erase(uid);
    --m_uploads;
}

// Authentication and standing come before the slot, so an unknown or frozen caller never holds an
// upload place; the slot is released on every return, including a caught exception.
grpc::Status FilesService::Upload(grpc::ServerContext* context,
                                  grpc::ServerReader<proto::UploadChunk>* reader, proto::FileInfo* reply) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    if (!standsActive(caller))
        return standingRefusal(caller);
    UploadSlot slot(*this, caller.uid, *context);
    if (!slot.taken())
        return rpc::toStatus("resource-exhausted",
                             "too many uploads in flight: try again when one has ended");
    // The upload is taken: the client may tell so from the answer's headers.
    reader->SendInitialMetadata();
    try {
        return upload(caller, *context, *reader, *reply);
    } catch (...) {
        return statusOfCurrentException();
    }
}

// The first chunk carries the path, content type and announced size as well as the first data.
grpc::Status FilesService::upload(const Caller& caller, grpc::ServerContext& context,
                                  grpc::ServerReader<proto::UploadChunk>& reader, proto::FileInfo& reply) {
    proto::UploadChunk chunk;
    if (!reader.Read(&chunk))
        return rpc::toStatus("cancelled", "the upload ended before its first chunk: nothing was stored");
    const QString checked = checkedPathOf(chunk.path());
    const QString contentType = QString::fromStdString(chunk.content_type());
    const qint64 announced = chunk.size();
    if (announced < 0)
        return rpc::toStatus("invalid-argument", "an upload's size cannot be negative");
    // Refused before anything is staged or stored.
    if (announced > m_options.maxObjectBytes)
        return tooLarge(m_options.maxObjectBytes);
    // So is an upload its user may not store there: the object's row is tried, and let go at once.
    try {
        // begin throws if the user may not store this object, and that exception, not being
        // MayStore, passes on to Upload's catch as the call's status; only MayStore is swallowed.
        m_pool.asUser(caller, [&](PgConnection& connection) {
            SharedFileRows::begin(connection, checked, contentType, announced);
            throw MayStore{};
        });
    } catch (const MayStore&) {
    }

    // QTemporaryFile replaces XXXXXX with a unique name and by default removes the file when
    // staged goes out of scope, so every early return drops what was staged.
    const QString folder = m_options.stagingFolder.isEmpty() ? QDir::tempPath() : m_options.stagingFolder;
    QTemporaryFile staged(folder + QStringLiteral("/torvel-upload-XXXXXX"));
    if (!staged.open())
        return rpc::toStatus("resource-exhausted", "the server cannot take an upload now: try again later");
    qint64 received = 0;
    bool last = false;
    // Every chunk, the first included, is checked by itself and by the running total, so an
    // announced size smaller than the truth cannot get past maxObjectBytes: with a 10 MiB limit,
    // the chunk that pushes the total above 10 MiB ends the call with file-too-large.
    for (;;) {
        const std::string& data = chunk.data();
        if (static_cast<qint64>(data.size()) > kChunkBytes)
            return rpc::toStatus("invalid-argument", "an upload's chunks hold at most 1 MiB");
        if (received + static_cast<qint64>(data.size()) > m_options.maxObjectBytes)
            return tooLarge(m_options.maxObjectBytes);
        if (staged.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()))
            return rpc::toStatus("resource-exhausted",
                                 "the server cannot take an upload now: try again later");
        received += static_cast<qint64>(data.size());
        last = chunk.last();
        // The loop ends at the chunk marked last or when the stream ends; the time is refreshed
        // only after a further chunk arrived.
        if (last || !reader.Read(&chunk))
            break;
        heard(context, true);
    }
    heard(context, false);  // all there is has come: writing it is no wait on the client
    // A stream cut off or cancelled before its last chunk stores nothing.
    if (!last || context.IsCancelled())
        return rpc::toStatus("cancelled", "the upload ended before its last chunk: nothing was stored");
    // Flush pushes buffered bytes to the file and seek rewinds it for reading back.
    if (!staged.flush() || !staged.seek(0))
        return rpc::toStatus("resource-exhausted", "the server cannot take an upload now: try again later");

    // Everything has arrived: one short transaction writes it all, chunk n holding bytes n MiB onwards.
    const auto info = m_pool.asUser(caller, [&](PgConnection& connection) {
        // The row is begun with the bytes actually received, not the announced size.
        SharedFileRows::begin(connection, checked, contentType, received);
        QByteArray bytes;
        // Chunks are written while n times the chunk size is below received: nothing is received,
        // no chunk; two and a half chunks' worth, chunks 0, 1 and 2, the last half full.
        for (int n = 0; n * kChunkBytes < received; ++n) {
            bytes = staged.read(kChunkBytes);
            // An empty read before all counted bytes are written back means the staged file is
            // shorter than what was received.
            if (bytes.isEmpty())
                throw StorageError("internal-error", "the staged upload cannot be read back");
            SharedFileRows::putChunk(connection, checked, n, bytes);
        }
        // Read in the same transaction, so the reply describes exactly what was just written.
        return SharedFileRows::info(connection, checked);
    });
    // The uploader's reply includes the download token.
    describe(info, true, reply);
    return grpc::Status::OK;
}

// Same gate as Upload, then a per-account call slot held until the call returns.
grpc::Status FilesService::Download(grpc::ServerContext* context, const proto::DownloadRequest* request,
                                    grpc::ServerWriter<proto::DownloadChunk>* writer) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    if (!standsActive(caller))
        return standingRefusal(caller);
    const auto slot = UserCallLimit::enter(m_options.callLimit, caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    try {
        const QString checked = checkedPathOf(request->path());
        const auto token = tokenOf(request->has_token(), request->token());
        // The info, including the version, is read once; every chunk below is asked for at that
        // version.
        const auto info = m_pool.asUser(caller, [&](PgConnection& connection) {
            return SharedFileRows::info(connection, checked, token);
        });
        proto::DownloadChunk message;
        describe(info, !token, *message.mutable_info());
        // An empty file is answered with one message holding only its description.
        if (info.chunks == 0)
            return writer->Write(message) ? grpc::Status::OK
                                          : rpc::toStatus("cancelled", "the download was cancelled");
        qint64 sent = 0;
        for (int n = 0; n < info.chunks; ++n) {
            // One short transaction per chunk: a slow reader holds no connection while he reads.
            auto bytes = m_pool.asUser(caller, [&](PgConnection& connection) {
                // An empty result means the file no longer has that version, so a download never
                // mixes chunks of two uploads.
                return SharedFileRows::chunk(connection, checked, token, info.version, n);
            });
            if (!bytes)
                return rpc::toStatus(
                    "aborted", "the file was uploaded anew or removed while it was read: read it again");
            sent += bytes->size();
            message.set_data(bytes->constData(), static_cast<std::size_t>(bytes->size()));
            if (!writer->Write(message))
                return rpc::toStatus("cancelled", "the download was cancelled");
            // Only the first message carries the description; later ones carry data alone.
            message.clear_info();
        }
        // The chunks sent must add up to the recorded size, or the stored file is inconsistent.
        if (sent != info.object.size)
            throw StorageError("internal-error",
                               "the stored chunks of " + checked.toStdString() + " do not add up to it");
        return grpc::Status::OK;
    } catch (...) {
        return statusOfCurrentException();
    }
}

// Authenticates, checks standing and takes a call slot like Download, then answers with the file's
// description alone.
grpc::Status FilesService::Metadata(grpc::ServerContext* context, const proto::FilePath* request,
                                    proto::FileInfo* reply) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    if (!standsActive(caller))
        return standingRefusal(caller);
    const auto slot = UserCallLimit::enter(m_options.callLimit, caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    try {
        const QString checked = checkedPathOf(request->path());
        const auto token = tokenOf(request->has_token(), request->token());
        const auto info = m_pool.asUser(caller, [&](PgConnection& connection) {
            return SharedFileRows::info(connection, checked, token);
        });
        describe(info, !token, *reply);
        return grpc::Status::OK;
    } catch (...) {
        return statusOfCurrentException();
    }
}

// Removes the object in one transaction as the user, after the same authentication, standing and
// call-slot checks as the other calls.
grpc::Status FilesService::Delete(grpc::ServerContext* context, const proto::FilePath* request,
                                  proto::Empty*) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    if (!standsActive(caller))
        return standingRefusal(caller);
    const auto slot = UserCallLimit::enter(m_options.callLimit, caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    try {
        const QString checked = checkedPathOf(request->path());
        m_pool.asUser(caller, [&](PgConnection& connection) { SharedFileRows::remove(connection, checked); });
        return grpc::Status::OK;
    } catch (...) {
        return statusOfCurrentException();
    }
}

}  // namespace platform::cloud::server
