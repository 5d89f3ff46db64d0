/*
 * Keeps files on the server through its Files service over gRPC. Uploads stream one message per
 * chunk, the first carrying path, content type and declared size, and the last marked so the
 * server stores the object. Downloads read a first chunk whose info describes the object, then the
 * rest of the data; DownloadStream cancels a download left unfinished. Metadata and Delete are
 * single calls with a 30-second deadline, while streams have none. Download addresses combine the
 * host word, the checked path and the server's download token, and localFileFor serves them from a
 * private cache keyed by path, version and size.
 */
#include "platform/cloud/remote/remote_file_store.h"

#include <grpcpp/grpcpp.h>

#include <QFile>

#include <limits>

#include "platform/cloud/remote/remote_call.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace platform::cloud::remote {

namespace proto = ::torvel::rpc;

namespace {

// Calls that answer at once; streams have none, as a large file takes what the network gives it.
constexpr std::chrono::seconds kCallDeadline{30};

// Turns any non-OK gRPC status into a StorageError carrying the server's answer.
void check(const grpc::Status& status) {
    throwUnlessOk<StorageError>(status);
}

StoredObject objectOf(const proto::FileInfo& info) {
    return {QString::fromStdString(info.path()), QString::fromStdString(info.content_type()), info.size()};
}

// Raised when a download ends with no chunk at all, or when its bytes disagree with the size its
// first chunk announced.
[[noreturn]] void failNotAddingUp(const QString& checked) {
    throw StorageError("internal-error",
                       QStringLiteral("the chunks of %1 do not add up to it").arg(checked).toStdString());
}

}  // namespace

RemoteFileStore::RemoteFileStore(std::shared_ptr<grpc::Channel> channel, SessionToken sessionToken,
                                 const QString& cacheFolder, const QString& hostWord)
    : RemoteFileStore(ServerChannel::over(std::move(channel)), std::move(sessionToken), cacheFolder,
                      hostWord) {}

// The comma operator runs checkHostWord(hostWord) before m_cache is built from cacheFolder, and
// discards its value.
RemoteFileStore::RemoteFileStore(std::shared_ptr<ServerChannel> servers, SessionToken sessionToken,
                                 const QString& cacheFolder, const QString& hostWord)
    : m_servers(std::move(servers)),
      m_sessionToken(std::move(sessionToken)),
      m_hostWord(hostWord),
      m_cache((checkHostWord(hostWord), cacheFolder)) {}

RemoteFileStore::~RemoteFileStore() = default;

// Asked for again at every call instead of kept, so each call uses whatever channel m_servers
// holds at that moment.
std::shared_ptr<grpc::Channel> RemoteFileStore::channel() const {
    return m_servers->channel();
}

StoredObject RemoteFileStore::upload(const QString& checked, const QString& contentType, qint64 total,
                                     qint64 maxBytes, const ChunkReader& read, const CopyProgress& progress) {
    // A declared size over the limit is refused before any call is opened.
    if (total > maxBytes)
        failTooLarge(maxBytes);
    if (progress)
        progress(0, total);
    auto stub = proto::Files::NewStub(channel());
    grpc::ClientContext context;
    // No deadline is given here, since a stream may take as long as the network needs.
    prepareCall(context, m_sessionToken);
    proto::FileInfo reply;
    auto stream = stub->Upload(&context, &reply);

    proto::UploadChunk message;
    message.set_path(checked.toStdString());
    message.set_content_type(contentType.toStdString());
    message.set_size(total);
    qint64 copied = 0;
    try {
        QByteArray chunk;
        for (;;) {
            // read fills chunk and returns how many bytes it holds; 0 means the source is
            // exhausted.
            const qint64 got = read(chunk);
            // A source that grows while it is copied is held to the same limit.
            if (copied + got > maxBytes)
                failTooLarge(maxBytes);
            // Past the end, the data is empty and the message is still sent, marked last, which
            // ends the upload; an empty source thus sends a single message with size 0.
            message.set_data(chunk.constData(), static_cast<std::size_t>(got));
            // The server stores the object only once it has the chunk marked last.
            message.set_last(got == 0);
            if (!stream->Write(message) || got == 0)
                break;  // a broken stream says why in Finish()
            copied += got;
            // Progress is reported only below the total, and the full count only after the server
            // has answered. Example: total 10 read as 4, 4, 2 reports (0,10), (4,10), (8,10), then
            // (10,10) after Finish.
            if (progress && copied < total)
                progress(copied, total);
            // Clearing leaves later messages with only data and the last flag; path, type and size
            // travel in the first one alone.
            message.Clear();
        }
    } catch (...) {
        // Nothing of an upload that failed here reaches the object.
        context.TryCancel();
        stream->Finish();
        throw;
    }
    // Also reached when Write failed, so Finish reports the reason.
    stream->WritesDone();
    check(stream->Finish());
    if (progress)
        progress(copied, copied);
    return objectOf(reply);
}

StoredObject RemoteFileStore::putBytes(const QString& path, const QByteArray& bytes,
                                       const QString& contentType) {
    const QString checked = checkedPath(path);
    qint64 offset = 0;
    // No limit applies to bytes already in memory; offset advances by each chunk's length, and mid
    // past the end yields an empty chunk, which ends the upload.
    return upload(checked, contentType, bytes.size(), std::numeric_limits<qint64>::max(),
                  [&](QByteArray& chunk) {
                      chunk = bytes.mid(offset, kCopyChunkBytes);
                      offset += chunk.size();
                      return static_cast<qint64>(chunk.size());
                  },
                  {});
}

StoredObject RemoteFileStore::putStream(const QString& path, int sourceFd, const QString& contentType,
                                        qint64 maxBytes, const CopyProgress& progress) {
    const QString checked = checkedPath(path);
    // The total comes from the descriptor's size, while maxBytes is also enforced as chunks
    // arrive.
    return upload(
        checked, contentType, sourceSize(sourceFd, checked), maxBytes,
        [&](QByteArray& chunk) { return readSourceChunk(sourceFd, chunk, checked); }, progress);
}

StoredObject RemoteFileStore::putFile(const QString& path, const QString& localFile,
                                      const QString& contentType) {
    QFile source(localFile);
    // The QFile stays open until putStream returns, because only its descriptor is handed on.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw StorageError("invalid-argument",
                           QStringLiteral("cannot read the local file %1").arg(localFile).toStdString());
    return putStream(path, source.handle(), contentType, std::numeric_limits<qint64>::max());
}

namespace {

// One download, read a chunk at a time; cancelled when left before its end.
class DownloadStream {
  public:
    // Opens the Download call at once with no deadline; a non-null token is sent with the path.
    DownloadStream(const std::shared_ptr<grpc::Channel>& channel, const SessionToken& sessionToken,
                   const QString& checked, const QString* token)
        : m_stub(proto::Files::NewStub(channel)) {
        prepareCall(m_context, sessionToken);
        proto::DownloadRequest request;
        request.set_path(checked.toStdString());
        if (token)
            request.set_token(token->toStdString());
        m_stream = m_stub->Download(&m_context, request);
    }
    ~DownloadStream() {
        // A stream dropped before finish(), for example by an exception while its chunks are
        // consumed, is cancelled and then finished so the call does not stay open.
        if (!m_finished) {
            m_context.TryCancel();
            m_stream->Finish();
        }
    }
    DownloadStream(const DownloadStream&) = delete;
    DownloadStream& operator=(const DownloadStream&) = delete;

    bool read(proto::DownloadChunk& chunk) { return m_stream->Read(&chunk); }
    // Throws what the server answered when the download failed.
    void finish() {
        m_finished = true;
        check(m_stream->Finish());
    }
    // The first chunk, which describes the object; throws when there is none.
    proto::DownloadChunk first(const QString& checked) {
        proto::DownloadChunk chunk;
        if (!read(chunk)) {
            finish();
            failNotAddingUp(checked);
        }
        return chunk;
    }

  private:
    std::unique_ptr<proto::Files::Stub> m_stub;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReader<proto::DownloadChunk>> m_stream;
    bool m_finished = false;
};

}  // namespace

// The first chunk gives the expected size and may carry data of its own, which the do-while
// appends. Example: size 5 with chunks "abc" and "de" passes; a stream ending after "abc" gives 3
// and throws.
QByteArray RemoteFileStore::getBytes(const QString& path) const {
    const QString checked = checkedPath(path);
    DownloadStream stream(channel(), m_sessionToken, checked, nullptr);
    proto::DownloadChunk chunk = stream.first(checked);
    const qint64 size = chunk.info().size();
    QByteArray bytes;
    bytes.reserve(size);
    do {
        bytes.append(chunk.data().data(), static_cast<qsizetype>(chunk.data().size()));
    } while (stream.read(chunk));
    // Finishing before the size check makes a server error win over the mismatch message.
    stream.finish();
    if (bytes.size() != size)
        failNotAddingUp(checked);
    return bytes;
}

namespace {

// Asks Metadata for one path with a 30-second deadline, throwing the server's refusal if there is
// one.
proto::FileInfo describe(const std::shared_ptr<grpc::Channel>& channel, const SessionToken& sessionToken,
                         const QString& checked, const QString* token) {
    auto stub = proto::Files::NewStub(channel);
    grpc::ClientContext context;
    prepareCall(context, sessionToken, kCallDeadline);
    proto::FilePath request;
    request.set_path(checked.toStdString());
    if (token)
        request.set_token(token->toStdString());
    proto::FileInfo info;
    check(stub->Metadata(&context, request, &info));
    return info;
}

}  // namespace

StoredObject RemoteFileStore::metadata(const QString& path) const {
    return objectOf(describe(channel(), m_sessionToken, checkedPath(path), nullptr));
}

void RemoteFileStore::remove(const QString& path) {
    const QString checked = checkedPath(path);
    auto stub = proto::Files::NewStub(channel());
    grpc::ClientContext context;
    prepareCall(context, m_sessionToken, kCallDeadline);
    proto::FilePath request;
    request.set_path(checked.toStdString());
    proto::Empty reply;
    check(stub->Delete(&context, request, &reply));
}

QString RemoteFileStore::downloadAddress(const QString& path) const {
    const QString checked = checkedPath(path);
    const auto info = describe(channel(), m_sessionToken, checked, nullptr);
    // The address carries the token the server returned in the metadata.
    return formatDownloadAddress(m_hostWord, checked, QString::fromStdString(info.download_token()));
}

QString RemoteFileStore::referenceFromDownloadAddress(const QString& address) const {
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    // The metadata call only validates path and token: a refusal throws, and the info itself is
    // not used.
    describe(channel(), m_sessionToken, parts.path, &parts.token);
    return parts.path;
}

QString RemoteFileStore::localFileFor(const QString& address) const {
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    const auto info = describe(channel(), m_sessionToken, parts.path, &parts.token);
    // A cached copy is used only when its version and size both match what the server just
    // described.
    if (QString cached = m_cache.find(parts.path, info.version(), info.size()); !cached.isEmpty())
        return cached;

    DownloadStream stream(channel(), m_sessionToken, parts.path, &parts.token);
    proto::DownloadChunk chunk = stream.first(parts.path);
    // Named after the upload the download reads, which may be newer than the one just described.
    return m_cache.store(parts.path, chunk.info().version(), chunk.info().size(),
                         [&](const PrivateFileCache::Write& write) {
                             do {
                                 write(chunk.data().data(), static_cast<qsizetype>(chunk.data().size()));
                             } while (stream.read(chunk));
                             stream.finish();
                         });
}

bool RemoteFileStore::isDownloadAddress(const QString& url) const {
    // A plain substring test; with an empty host word no URL counts as a download address.
    return !m_hostWord.isEmpty() && url.contains(m_hostWord);
}

}  // namespace platform::cloud::remote
