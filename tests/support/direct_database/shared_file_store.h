#pragma once
// The app's uploaded files on the gym network's server: one row per object and its bytes in chunks of
// 1 MiB, read and written with the signed-in user's connection and rights, in transactions of its own around
// the statements of SharedFileRows (which the network's server runs in the transactions of its calls).
// Download addresses have the embedded store's form, and whoever holds one reads the object through the
// server's token check.
//
// localFileFor() downloads the object into a private cache folder (readable by this user only) and returns
// that copy; a copy is fetched again once the object has been uploaded anew. Calls block on the server, like
// the connection they use: run them off the UI thread, one at a time.

#include <QString>

#include "platform/cloud/files/file_backend.h"
#include "platform/cloud/files/private_file_cache.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud {

class SharedFileStore : public FileBackend {
  public:
    // `connection` is the signed-in user's and must outlive the store. `cacheFolder` is made (mode 0700)
    // when missing; throws "internal-error" when it cannot be made private.
    SharedFileStore(PgConnection& connection, const QString& cacheFolder,
                    const QString& hostWord = kDefaultHostWord);

    QString hostWord() const override { return m_hostWord; }
    QString cacheFolder() const { return m_cache.folder(); }

    StoredObject putBytes(const QString& path, const QByteArray& bytes, const QString& contentType) override;
    StoredObject putFile(const QString& path, const QString& localFile, const QString& contentType) override;
    // One transaction: the object and every chunk, or nothing.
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
    // Fills `chunk` with the next bytes of the source (at most kCopyChunkBytes, fewer only at its end) and
    // returns how many; 0 at the end.
    using ChunkReader = std::function<qint64(QByteArray& chunk)>;
    StoredObject store(const QString& checked, const QString& contentType, qint64 total, qint64 maxBytes,
                       const ChunkReader& read, const CopyProgress& progress);

    PgConnection& m_connection;
    QString m_hostWord;
    mutable PrivateFileCache m_cache;
};

}  // namespace platform::cloud
