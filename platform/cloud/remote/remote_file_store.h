#pragma once
// The app's uploaded files on the gym network's server, through its Files service (torvel.proto): a
// FileBackend with the shared store's behaviour, whose every call carries the signed-in session. Download
// addresses keep the form both other stores give them, and whoever holds one (signed in to the network)
// reads the object through the server's token check.
//
// Uploads stream in chunks of at most 1 MiB and reach the object only once the last one has arrived, so a
// failed, refused or cut-off upload leaves the earlier object as it was; progress is reported per chunk as
// FileBackend::putStream says. localFileFor() downloads the object into a private cache folder (readable by
// this user only) and returns that copy; a copy is fetched again once the object has been uploaded anew.
// Calls block on the server: run them off the UI thread.
//
// gRPC's headers stay out of this one.

#include <QString>

#include <memory>

#include "platform/cloud/files/file_backend.h"
#include "platform/cloud/files/private_file_cache.h"
#include "platform/cloud/remote/session_token.h"

namespace grpc {
class Channel;
}

namespace platform::cloud {
class ServerChannel;
}

namespace platform::cloud::remote {

class RemoteFileStore : public FileBackend {
  public:
    // `cacheFolder` is made (mode 0700) when missing; throws StorageError("internal-error") when it cannot be
    // made private.
    // Each call goes to the server `servers` uses at the time.
    RemoteFileStore(std::shared_ptr<ServerChannel> servers, SessionToken sessionToken,
                    const QString& cacheFolder, const QString& hostWord = kDefaultHostWord);
    RemoteFileStore(std::shared_ptr<grpc::Channel> channel, SessionToken sessionToken,
                    const QString& cacheFolder, const QString& hostWord = kDefaultHostWord);
    ~RemoteFileStore() override;

    QString hostWord() const override { return m_hostWord; }
    QString cacheFolder() const { return m_cache.folder(); }

    StoredObject putBytes(const QString& path, const QByteArray& bytes, const QString& contentType) override;
    StoredObject putFile(const QString& path, const QString& localFile, const QString& contentType) override;
    StoredObject putStream(const QString& path, int sourceFd, const QString& contentType, qint64 maxBytes,
                           const CopyProgress& progress = {}) override;
    QByteArray getBytes(const QString& path) const override;
    StoredObject metadata(const QString& path) const override;
    void remove(const QString& path) override;

    QString downloadAddress(const QString& path) const override;
    QString referenceFromDownloadAddress(const QString& address) const override;
    QString localFileFor(const QString& address) const override;
    bool isDownloadAddress(const QString& url) const override;

  private:
    // Fills `chunk` with the next bytes of the source (at most kCopyChunkBytes) and returns how many; 0 at
    // its end.
    using ChunkReader = std::function<qint64(QByteArray& chunk)>;
    StoredObject upload(const QString& checked, const QString& contentType, qint64 total, qint64 maxBytes,
                        const ChunkReader& read, const CopyProgress& progress);

    std::shared_ptr<grpc::Channel> channel() const;

    std::shared_ptr<ServerChannel> m_servers;
    SessionToken m_sessionToken;
    QString m_hostWord;
    mutable PrivateFileCache m_cache;
};

}  // namespace platform::cloud::remote
