/*
 * Keeps uploaded objects as rows and chunks on the server through the signed-in user's
 * PgConnection. Every write runs in one transaction built by store(), and every read of several
 * chunks runs in one read-only repeatable-read snapshot; the local Transaction guards both, so an
 * exception rolls them back. Download addresses are built and parsed with the host word and the
 * object's token, and localFileFor() fills the private cache from the same chunk reader that
 * getBytes() uses.
 */
#include "tests/support/direct_database/shared_file_store.h"

#include <QFile>

#include <limits>

#include "platform/cloud/server/db/shared_file_rows.h"

namespace platform::cloud {

namespace {

// A transaction that is rolled back unless committed, also when the connection has broken meanwhile.
class Transaction {
  public:
    Transaction(PgConnection& connection, const char* begin) : m_connection(connection) {
        SharedFileRows::translated([&] { m_connection.exec(begin); });
    }
    // Runs only when commit() was never reached, as when a statement threw; a PgError from the
    // ROLLBACK is swallowed so that the destructor never throws while another exception is
    // unwinding.
    ~Transaction() {
        if (m_open) {
            try {
                m_connection.exec("ROLLBACK");
            } catch (const PgError&) {
                // A broken connection has ended the transaction already.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        // Cleared before COMMIT runs, so a COMMIT that fails is not followed by a ROLLBACK from
        // the destructor.
        m_open = false;
        SharedFileRows::translated([&] { m_connection.exec("COMMIT"); });
    }

  private:
    PgConnection& m_connection;
    bool m_open = true;
};

// Repeatable read makes every statement of the transaction see the same snapshot; read only
// because these transactions only select.
constexpr const char* kReadSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// Every chunk of the object `info` describes, read in one snapshot, handed to `take` in order.
template <typename Take>
void readChunks(PgConnection& connection, const SharedFileRows::Info& info,
                const SharedFileRows::Token& token, Take&& take) {
    // Chunks are fetched by index, from 0 to info.chunks - 1, at info.version, so an object of
    // three chunks costs three queries; a missing index throws rather than yielding a short
    // object.
    for (int n = 0; n < info.chunks; ++n) {
        const auto chunk = SharedFileRows::chunk(connection, info.object.path, token, info.version, n);
        if (!chunk)
            throwStorageError("internal-error",
                 QStringLiteral("the stored chunks of %1 do not add up to it").arg(info.object.path));
        take(*chunk);
    }
}

}  // namespace

// The comma expression calls checkHostWord before m_cache is built from cacheFolder, so a rejected
// host word throws before the cache is made.
SharedFileStore::SharedFileStore(PgConnection& connection, const QString& cacheFolder,
                                 const QString& hostWord)
    : m_connection(connection), m_hostWord(hostWord), m_cache((checkHostWord(hostWord), cacheFolder)) {}

StoredObject SharedFileStore::store(const QString& checked, const QString& contentType, qint64 total,
                                    qint64 maxBytes, const ChunkReader& read, const CopyProgress& progress) {
    // Checked before any transaction opens, so a source announced over the limit costs no round
    // trip to the server.
    if (total > maxBytes)
        failTooLarge(maxBytes);
    if (progress)
        progress(0, total);
    qint64 copied = 0;
    {
        // Everything from begin() to finish() is in this one transaction; any throw below,
        // failTooLarge included, leaves through the Transaction destructor and rolls back, so no
        // partial object is ever seen.
        Transaction transaction(m_connection, "BEGIN");
        SharedFileRows::begin(m_connection, checked, contentType, total);
        QByteArray chunk;
        for (int n = 0;; ++n) {
            // read() refills `chunk` and returns 0 at the end of the source, which is the only way
            // out of this loop.
            const qint64 got = read(chunk);
            if (got == 0)
                break;
            // A source that grows while it is copied is held to the same limit.
            if (copied + got > maxBytes)
                failTooLarge(maxBytes);
            SharedFileRows::putChunk(m_connection, checked, n, chunk);
            copied += got;
            // Reports stop short of total here, and the last one comes only after the commit: for
            // a 3 MiB source read in 1 MiB chunks the calls are (0, 3 MiB), (1 MiB, 3 MiB), (2
            // MiB, 3 MiB), then (3 MiB, 3 MiB).
            if (progress && copied < total)
                progress(copied, total);
        }
        SharedFileRows::finish(m_connection, checked, total, copied);
        transaction.commit();
    }
    // Uses copied, not total, so a source that turned out shorter than announced still ends at a
    // full bar.
    if (progress)
        progress(copied, copied);
    return {checked, contentType, copied};
}

StoredObject SharedFileStore::putBytes(const QString& path, const QByteArray& bytes,
                                       const QString& contentType) {
    const QString checked = checkedPath(path);
    qint64 offset = 0;
    // No limit applies, as the whole buffer is in memory already. Each call slices at `offset`:
    // for a buffer of two and a half chunks the reader returns two full slices, a half one, then
    // an empty slice whose 0 ends the copy.
    return store(checked, contentType, bytes.size(), std::numeric_limits<qint64>::max(),
                 [&](QByteArray& chunk) {
                     chunk = bytes.mid(offset, kCopyChunkBytes);
                     offset += chunk.size();
                     return static_cast<qint64>(chunk.size());
                 },
                 {});
}

StoredObject SharedFileStore::putStream(const QString& path, int sourceFd, const QString& contentType,
                                        qint64 maxBytes, const CopyProgress& progress) {
    const QString checked = checkedPath(path);
    return store(
        checked, contentType, sourceSize(sourceFd, checked), maxBytes,
        [&](QByteArray& chunk) { return readSourceChunk(sourceFd, chunk, checked); }, progress);
}

StoredObject SharedFileStore::putFile(const QString& path, const QString& localFile,
                                      const QString& contentType) {
    QFile source(localFile);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwStorageError("invalid-argument", QStringLiteral("cannot read the local file %1").arg(localFile));
    // `source` stays open until putStream returns, because its descriptor is read there; local
    // files have no size limit.
    return putStream(path, source.handle(), contentType, std::numeric_limits<qint64>::max());
}

QByteArray SharedFileStore::getBytes(const QString& path) const {
    const QString checked = checkedPath(path);
    // One snapshot for all the chunks, so that an upload landing meanwhile cannot mix two versions.
    Transaction transaction(m_connection, kReadSnapshot);
    const auto info = SharedFileRows::info(m_connection, checked);
    QByteArray bytes;
    // Reserving the size the object row gives keeps the appends below from reallocating.
    bytes.reserve(info.object.size);
    // No token: the object is read with the signed-in user's own rights.
    readChunks(m_connection, info, std::nullopt, [&](const QByteArray& chunk) { bytes.append(chunk); });
    // Catches chunks that all exist but add up to a length other than the object row's.
    if (bytes.size() != info.object.size)
        throwStorageError("internal-error", QStringLiteral("the stored chunks of %1 do not add up to it").arg(checked));
    transaction.commit();
    return bytes;
}

StoredObject SharedFileStore::metadata(const QString& path) const {
    // A single statement, so no snapshot is opened.
    return SharedFileRows::info(m_connection, checkedPath(path)).object;
}

void SharedFileStore::remove(const QString& path) {
    SharedFileRows::remove(m_connection, checkedPath(path));
}

QString SharedFileStore::downloadAddress(const QString& path) const {
    const QString checked = checkedPath(path);
    return formatDownloadAddress(m_hostWord, checked, SharedFileRows::info(m_connection, checked).token);
}

QString SharedFileStore::referenceFromDownloadAddress(const QString& address) const {
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    // Called for its check alone: the result is dropped, and the path is returned only when this
    // call returns.
    SharedFileRows::info(m_connection, parts.path, parts.token);
    return parts.path;
}

QString SharedFileStore::localFileFor(const QString& address) const {
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    Transaction transaction(m_connection, kReadSnapshot);
    const auto info = SharedFileRows::info(m_connection, parts.path, parts.token);
    // The cache is keyed by path, version and size, so an object uploaded anew misses and is
    // fetched again; an empty result means a miss.
    QString file = m_cache.find(parts.path, info.version, info.object.size);
    if (file.isEmpty()) {
        file = m_cache.store(
            parts.path, info.version, info.object.size, [&](const PrivateFileCache::Write& write) {
                readChunks(m_connection, info, parts.token,
                           [&](const QByteArray& chunk) { write(chunk.constData(), chunk.size()); });
            });
    }
    transaction.commit();
    return file;
}

bool SharedFileStore::isDownloadAddress(const QString& url) const {
    // QString::contains is true for an empty string in every url, so an empty host word has to be
    // ruled out first.
    return !m_hostWord.isEmpty() && url.contains(m_hostWord);
}

}  // namespace platform::cloud
