/*
 * Stores files in PostgreSQL as one files row per path (content type, size, token) plus numbered
 * file_chunks rows holding the bytes. Each upload goes through store, which replaces a path's
 * chunks inside one transaction while holding the source to a size limit. getBytes and
 * localFileFor read under a repeatable-read snapshot, so all chunks belong to one version.
 * Download addresses carry a path and token; localFileFor resolves them through the server
 * functions read_file_info and read_file_chunk into a per-user cache folder, writing each copy
 * atomically under a name built from the path's digest and version. The public methods run their
 * server work inside onServer, which turns PgError into StorageError.
 */
#include "platform/cloud/shared/shared_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/io/atomic_file.h"

namespace platform::cloud {

namespace {

[[noreturn]] void fail(const char* code, const QString& message) {
    throw StorageError(code, message.toStdString());
}

// The server's refusal as the file store's error, with the codes the embedded store uses.
[[noreturn]] void failWith(const PgError& error) {
    // States P0002 and 42501 map to the embedded store's codes; "unavailable" and
    // "unauthenticated" keep the connection's own code; anything else becomes internal-error.
    const std::string& state = error.sqlState();
    const char* code = "internal-error";
    if (state == "P0002")
        code = "object-not-found";
    else if (state == "42501")
        code = "unauthorized";
    else if (error.code() == "unavailable" || error.code() == "unauthenticated")
        code = error.code().c_str();
    throw StorageError(code, error.message());
}

// Runs `action`, turning the server's errors into the file store's.
template <typename Action>
auto onServer(Action&& action) -> decltype(action()) {
    // failWith never returns, so the catch needs no return value.
    try {
        return action();
    } catch (const PgError& error) {
        failWith(error);
    }
}

// A transaction that is rolled back unless committed, also when the connection has broken meanwhile.
class Transaction {
  public:
    // When the begin statement throws, the object is never built and no ROLLBACK is sent.
    Transaction(PgConnection& connection, const char* begin) : m_connection(connection) {
        m_connection.exec(begin);
    }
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
        // Cleared before COMMIT, so a COMMIT that throws does not make the destructor send
        // ROLLBACK as well.
        m_open = false;
        m_connection.exec("COMMIT");
    }

  private:
    PgConnection& m_connection;
    bool m_open = true;
};

// Repeatable read gives every statement of the transaction the same snapshot.
constexpr const char* kReadSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

std::string text(const QString& value) {
    return value.toStdString();
}

qint64 number(std::string_view text) {
    return std::stoll(std::string(text));
}

// Reads from `fd` until `chunk` is full or the file ends; the size of what it got.
qint64 readChunk(int fd, QByteArray& chunk, const QString& checked) {
    // The chunk is resized to its full size, then filled across short reads and EINTR. With chunk
    // size C, a file of 2.5C yields C, C, 0.5C and then 0, which store takes as the end.
    chunk.resize(FileBackend::kCopyChunkBytes);
    qint64 got = 0;
    while (got < chunk.size()) {
        const ssize_t n = ::read(fd, chunk.data() + got, static_cast<size_t>(chunk.size() - got));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("internal-error", QStringLiteral("cannot read the local file for %1: %2")
                                       .arg(checked, QString::fromLocal8Bit(std::strerror(errno))));
        }
        got += n;
    }
    chunk.resize(got);
    return got;
}

[[noreturn]] void failTooLarge(qint64 maxBytes) {
    fail("file-too-large",
         QStringLiteral("the file is larger than the %1 bytes an upload may hold").arg(maxBytes));
}

// What the names of every cached copy of `checked` start with.
QString cachePrefix(const QString& checked) {
    // 40 hex digits of the SHA-256 of the UTF-8 path, then "-": a fixed-length start that the
    // cleanup in localFileFor matches with a wildcard.
    return QString::fromLatin1(
               QCryptographicHash::hash(checked.toUtf8(), QCryptographicHash::Sha256).toHex().left(40)) +
           u'-';
}

// The cached copy's name: the path's digest (names in the cache are short and safe whatever the path), the
// version, and the path's own suffix, which players and viewers may go by.
QString cacheName(const QString& checked, qint64 version) {
    // The suffix is kept only when it is 1 to 10 ASCII letters or digits: "clips/a.mp4" at version
    // 7 gives "<prefix>7.mp4", "b.tar.gz" keeps ".gz", and "c.my-ext" gets none.
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const QString suffix = QFileInfo(checked.section(u'/', -1)).suffix();
    return cachePrefix(checked) + QString::number(version) +
           (plainSuffix.match(suffix).hasMatch() ? u'.' + suffix : QString());
}

}  // namespace

SharedFileStore::SharedFileStore(PgConnection& connection, const QString& cacheFolder,
                                 const QString& hostWord)
    : m_connection(connection), m_hostWord(hostWord) {
    checkHostWord(hostWord);
    if (cacheFolder.isEmpty() || !QDir().mkpath(cacheFolder))
        fail("internal-error", QStringLiteral("cannot make the file cache folder %1").arg(cacheFolder));
    m_cacheFolder = QDir(cacheFolder).absolutePath();
    // Copies of other users' files are kept here: the folder is this user's alone, and not a link to
    // somewhere else.
    const QByteArray native = QFile::encodeName(m_cacheFolder);
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails; the owner must be the effective
    // user, and the mode is set to 0700 on every start.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ::chmod(native.constData(), 0700) != 0)
        fail("internal-error",
             QStringLiteral("the file cache folder %1 is not a folder of this user's").arg(m_cacheFolder));
}

// `total` is the announced size, and the bytes may turn out different. With total 10 and reads of
// 4, 4 and 2, progress sees (0,10), (4,10), (8,10) and then (10,10).
StoredObject SharedFileStore::store(const QString& checked, const QString& contentType, qint64 total,
                                    qint64 maxBytes, const ChunkReader& read, const CopyProgress& progress) {
    // Refused before any server work when the announced size is already over.
    if (total > maxBytes)
        failTooLarge(maxBytes);
    if (progress)
        progress(0, total);
    qint64 copied = 0;
    onServer([&] {
        Transaction transaction(m_connection, "BEGIN");
        const std::string path = text(checked);
        // The row first, so that the chunks have their object; a re-upload keeps the token.
        m_connection.exec(
            "INSERT INTO files (path, content_type, size) VALUES ($1, $2, $3) "
            "ON CONFLICT (path) DO UPDATE SET content_type = EXCLUDED.content_type, size = EXCLUDED.size",
            {path, text(contentType), std::to_string(total)});
        // Old chunks go in the same transaction, so a reader's snapshot holds either the old set
        // or the new one, never a mix.
        m_connection.exec("DELETE FROM file_chunks WHERE path = $1", {path});
        QByteArray chunk;
        // Chunks are numbered 0, 1, 2... without gaps, which the readers rely on when they fetch n
        // from 0 to the count.
        for (int n = 0;; ++n) {
            const qint64 got = read(chunk);
            if (got == 0)
                break;
            // A source that grows while it is copied is held to the same limit.
            if (copied + got > maxBytes)
                failTooLarge(maxBytes);
            m_connection.execRaw("INSERT INTO file_chunks (path, n, data) VALUES ($1, $2, $3)",
                                 {path, std::to_string(n), chunk.toStdString()}, {3}, false);
            copied += got;
            if (progress && copied < total)
                progress(copied, total);
        }
        // The row records the bytes actually stored when the source shrank or grew within the
        // limit.
        if (copied != total)
            m_connection.exec("UPDATE files SET size = $2 WHERE path = $1", {path, std::to_string(copied)});
        transaction.commit();
    });
    if (progress)
        progress(copied, copied);
    return {checked, contentType, copied};
}

StoredObject SharedFileStore::putBytes(const QString& path, const QByteArray& bytes,
                                       const QString& contentType) {
    const QString checked = checkedPath(path);
    qint64 offset = 0;
    // No limit for bytes in memory; empty bytes make the first read return 0, storing a size-0 row
    // with no chunks.
    return store(checked, contentType, bytes.size(), std::numeric_limits<qint64>::max(),
                 [&](QByteArray& chunk) {
                     // mid past the end returns an empty array, and its 0 ends the loop.
                     chunk = bytes.mid(offset, kCopyChunkBytes);
                     offset += chunk.size();
                     return static_cast<qint64>(chunk.size());
                 },
                 {});
}

StoredObject SharedFileStore::putStream(const QString& path, int sourceFd, const QString& contentType,
                                        qint64 maxBytes, const CopyProgress& progress) {
    const QString checked = checkedPath(path);
    struct stat info {};
    // Only a regular file has an st_size worth announcing as the total; pipes and devices are
    // refused.
    if (::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode))
        fail("invalid-argument", QStringLiteral("the local file for %1 is not a regular file").arg(checked));
    return store(
        checked, contentType, static_cast<qint64>(info.st_size), maxBytes,
        [&](QByteArray& chunk) { return readChunk(sourceFd, chunk, checked); }, progress);
}

StoredObject SharedFileStore::putFile(const QString& path, const QString& localFile,
                                      const QString& contentType) {
    QFile source(localFile);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail("invalid-argument", QStringLiteral("cannot read the local file %1").arg(localFile));
    // The QFile owns the descriptor and closes it on return, after the whole copy.
    return putStream(path, source.handle(), contentType, std::numeric_limits<qint64>::max());
}

QByteArray SharedFileStore::getBytes(const QString& path) const {
    const QString checked = checkedPath(path);
    return onServer([&] {
        // One snapshot for all the chunks, so that an upload landing meanwhile cannot mix two versions.
        Transaction transaction(m_connection, kReadSnapshot);
        // The size and the chunk count come from one row, read in the same snapshot as the chunks.
        const auto object = m_connection.exec(
            "SELECT f.size, (SELECT count(*) FROM file_chunks c WHERE c.path = f.path) FROM files f "
            "WHERE f.path = $1",
            {text(checked)});
        if (object.rows() == 0)
            fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
        const qint64 size = number(object.text(0, 0));
        const qint64 chunks = number(object.text(0, 1));
        QByteArray bytes;
        bytes.reserve(size);
        for (qint64 n = 0; n < chunks; ++n) {
            const auto chunk = m_connection.execRaw("SELECT data FROM file_chunks WHERE path = $1 AND n = $2",
                                                    {text(checked), std::to_string(n)}, {}, true);
            // A missing chunk number adds nothing here; the size check below then fails.
            if (chunk.rows() == 1) {
                const std::string_view data = chunk.text(0, 0);
                bytes.append(data.data(), static_cast<qsizetype>(data.size()));
            }
        }
        if (bytes.size() != size)
            fail("internal-error",
                 QStringLiteral("the stored chunks of %1 do not add up to it").arg(checked));
        // Ends the read-only snapshot; the bytes were complete whether or not it commits.
        transaction.commit();
        return bytes;
    });
}

StoredObject SharedFileStore::metadata(const QString& path) const {
    const QString checked = checkedPath(path);
    return onServer([&] {
        const auto row =
            m_connection.exec("SELECT content_type, size FROM files WHERE path = $1", {text(checked)});
        if (row.rows() == 0)
            fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
        return StoredObject{checked, QString::fromStdString(std::string(row.text(0, 0))),
                            number(row.text(0, 1))};
    });
}

void SharedFileStore::remove(const QString& path) {
    const QString checked = checkedPath(path);
    onServer([&] {
        // The chunks go with the object.
        if (m_connection.exec("DELETE FROM files WHERE path = $1", {text(checked)}).affectedRows() == 0)
            fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
    });
}

QString SharedFileStore::downloadAddress(const QString& path) const {
    const QString checked = checkedPath(path);
    return onServer([&] {
        const auto row = m_connection.exec("SELECT token FROM files WHERE path = $1", {text(checked)});
        if (row.rows() == 0)
            fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
        // The token is the one stored in the path's row, which a re-upload keeps, so an address
        // stays valid across new versions.
        return formatDownloadAddress(m_hostWord, checked,
                                     QString::fromStdString(std::string(row.text(0, 0))));
    });
}

SharedFileStore::TokenInfo SharedFileStore::infoByToken(const QString& checked, const QString& token) const {
    // Row 0 is read without a row check, so this relies on read_file_info returning a row or
    // raising. Callers wrap it in onServer.
    const auto row = m_connection.exec("SELECT size, version, chunks FROM read_file_info($1, $2)",
                                       {text(checked), text(token)});
    return {number(row.text(0, 0)), number(row.text(0, 1)), static_cast<int>(number(row.text(0, 2)))};
}

QString SharedFileStore::referenceFromDownloadAddress(const QString& address) const {
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    // Called only for its check: an unknown path or wrong token throws, translated.
    onServer([&] { infoByToken(parts.path, parts.token); });
    return parts.path;
}

QString SharedFileStore::localFileFor(const QString& address) const {
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    return onServer([&] {
        // One snapshot keeps the version, the size and every chunk read in agreement.
        Transaction transaction(m_connection, kReadSnapshot);
        const TokenInfo info = infoByToken(parts.path, parts.token);
        const QString name = cacheName(parts.path, info.version);
        const QString file = m_cacheFolder + u'/' + name;
        const QFileInfo cached(file);
        // A hit needs the current version's name, a plain file rather than a link, and the
        // expected size.
        if (cached.isFile() && !cached.isSymLink() && cached.size() == info.size) {
            transaction.commit();
            return file;
        }

        // The folder descriptor is handed to the writer; the scope guard closes it on every exit,
        // throws included.
        const int folder =
            ::open(QFile::encodeName(m_cacheFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            fail("internal-error", QStringLiteral("cannot open the file cache folder %1").arg(m_cacheFolder));
        const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
        io::AtomicFileWriter writer(folder, name, 0600, file);
        if (!writer.isOpen())
            fail("internal-error", writer.error());
        qint64 written = 0;
        for (int n = 0; n < info.chunks; ++n) {
            const auto chunk =
                m_connection.execRaw("SELECT read_file_chunk($1, $2, $3)",
                                     {text(parts.path), text(parts.token), std::to_string(n)}, {}, true);
            const std::string_view bytes = chunk.text(0, 0);
            if (!writer.write(bytes.data(), static_cast<qsizetype>(bytes.size())))
                fail("internal-error", writer.error());
            written += static_cast<qint64>(bytes.size());
        }
        // Checked before the writer commits, so a short copy is never published under the cache
        // name.
        if (written != info.size)
            fail("internal-error",
                 QStringLiteral("the stored chunks of %1 do not add up to it").arg(parts.path));
        if (!writer.commit())
            fail("internal-error", writer.error());
        transaction.commit();

        // Copies of earlier versions are of no more use.
        const QString prefix = cachePrefix(parts.path);
        // Removal runs only after the new copy is in place; its failures are ignored.
        for (const QString& old :
             QDir(m_cacheFolder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden)) {
            if (old != name)
                QFile::remove(m_cacheFolder + u'/' + old);
        }
        return file;
    });
}

bool SharedFileStore::isDownloadAddress(const QString& url) const {
    // A substring test: any URL containing the host word counts, and an empty host word matches
    // nothing.
    return !m_hostWord.isEmpty() && url.contains(m_hostWord);
}

}  // namespace platform::cloud
