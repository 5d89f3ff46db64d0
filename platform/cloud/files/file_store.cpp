/*
 * Keeps uploaded objects in a folder of this installation: each object's bytes sit under
 * objects/<path>, and a JSON record with its content type and download token sits under
 * meta/<path>.json. open() must come first, and every other call checks this through requireOpen.
 * Each access walks the path one folder at a time through descriptors, refusing links, and writes
 * replace files atomically inside the opened folder. An object's token is made at its first upload
 * and kept on re-uploads; addresses are resolved by reading the metadata back and comparing the
 * token they carry.
 */
#include "platform/cloud/files/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/io/atomic_file.h"

namespace platform::cloud {

namespace {

// Objects and their metadata live in two parallel trees, so no object path can collide with a metadata file.
const QString kObjectsDir = QStringLiteral("objects");
const QString kMetaDir = QStringLiteral("meta");
const QString kMetaSuffix = QStringLiteral(".json");
// 24 random bytes become 32 URL-safe base64 characters, with no '=' padding to escape in an
// address's query.
constexpr int kTokenBytes = 24;

QString newToken() {
    QByteArray bytes(kTokenBytes, Qt::Uninitialized);
    // system() draws from the operating system's random source rather than from a seeded
    // generator.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An open file or folder, closed when it goes.
class Descriptor {
  public:
    // Declaring the move constructor leaves Descriptor with no copy constructor, so each
    // descriptor has a single owner that closes it.
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // The swap hands this object's old descriptor to `other`, which closes it when it goes.
    // openFolderOf relies on this as it steps down one folder at a time.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

  private:
    int m_fd;
};

[[noreturn]] void failThroughLink(const QString& checked) {
    throwStorageError("invalid-argument",
         QStringLiteral("the object path %1 passes through a link, which the store does not follow")
             .arg(checked));
}

// Why `name` in the open folder could not be opened, as the store's error.
[[noreturn]] void failToOpen(int folder, const QByteArray& name, int code, const QString& checked) {
    struct stat info {};
    // The name is looked at again without following links, so a link in the way is reported as a
    // link whatever error the open gave.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        failThroughLink(checked);
    // ENOTDIR means a part on the way is a file, which for the caller is just as much a missing
    // object.
    if (code == ENOENT || code == ENOTDIR)
        throwStorageError("object-not-found", QStringLiteral("no object at %1").arg(checked));
    throwStorageError("internal-error",
         QStringLiteral("cannot open %1: %2").arg(checked, QString::fromLocal8Bit(std::strerror(code))));
}

QByteArray readAll(int fd) {
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwStorageError("internal-error", QStringLiteral("cannot read an object: %1")
                                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        bytes.append(buffer, got);
    }
}

}  // namespace

void FileStore::open(const QString& folder, const QString& hostWord) {
    checkHostWord(hostWord);
    const QDir root(folder);
    if (!root.mkpath(kObjectsDir) || !root.mkpath(kMetaDir))
        throwStorageError("internal-error", QStringLiteral("cannot create the file store in %1").arg(folder));
    // The folder is remembered only after both trees exist, so a failed first open leaves
    // requireOpen refusing every call.
    m_folder = root.absolutePath();
    m_hostWord = hostWord;
}

void FileStore::requireOpen() const {
    if (m_folder.isEmpty())
        throwStorageError("internal-error", QStringLiteral("the file store is not open"));
}

QString FileStore::objectFile(const QString& checked) const {
    return m_folder + u'/' + kObjectsDir + u'/' + checked;
}

QString FileStore::metaFile(const QString& checked) const {
    return m_folder + u'/' + kMetaDir + u'/' + checked + kMetaSuffix;
}

// Opens, one part at a time and following no link, the folder of `tree` that holds the last part of
// `checked`; missing folders are made when `create`.
static Descriptor openFolderOf(const QString& root, const QString& tree, const QString& checked,
                               bool create) {
    // Every walk starts from the tree's own folder and goes down one name at a time, and
    // checkedPath has already ruled out '..'.
    Descriptor folder(
        ::open(QFile::encodeName(root + u'/' + tree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throwStorageError("internal-error", QStringLiteral("cannot open the file store's folder %1").arg(root));
    const QStringList segments = checked.split(u'/');
    // The loop stops before the last part. For "a/b/c.png" it opens a, then b, and returns b,
    // leaving the file itself to the caller.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const QByteArray name = QFile::encodeName(segments[i]);
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Descriptor next(::openat(folder.get(), name.constData(), kFlags));
        // A missing folder is made with owner-only access and then opened by name again. EEXIST
        // from mkdirat means the folder appeared meanwhile, and the reopen still refuses it if it
        // is a link.
        if (!next.valid() && errno == ENOENT && create) {
            if (::mkdirat(folder.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                failToOpen(folder.get(), name, errno, checked);
            next = Descriptor(::openat(folder.get(), name.constData(), kFlags));
        }
        if (!next.valid()) {
            // When creating, ENOTDIR means an existing object stands where a folder is needed, as
            // when "a.png/b" is put after "a.png".
            if (create && errno == ENOTDIR)
                throwStorageError("invalid-argument", QStringLiteral("a folder of %1 is an object").arg(checked));
            failToOpen(folder.get(), name, errno, checked);
        }
        folder = std::move(next);
    }
    return folder;
}

// Opens the regular file `checked` (with the suffix, for metadata) of `tree`, following no link.
static Descriptor openFile(const QString& root, const QString& tree, const QString& checked) {
    const Descriptor folder = openFolderOf(root, tree, checked, false);
    const QByteArray name = QFile::encodeName(checked.section(u'/', -1));
    Descriptor file(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        failToOpen(folder.get(), name, errno, checked);
    struct stat info {};
    // Opening a folder read-only succeeds, so this check is what keeps a folder at the object's
    // name from passing as an object.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throwStorageError("object-not-found", QStringLiteral("no object at %1").arg(checked));
    return file;
}

FileStore::Meta FileStore::readMeta(const QString& checked) const {
    // This descriptor is closed at once. Opening the object first means that metadata left without
    // its object reports object-not-found.
    openFile(m_folder, kObjectsDir, checked);  // the object itself must be there
    const Descriptor file = openFile(m_folder, kMetaDir, checked + kMetaSuffix);
    // Unparsable metadata yields an empty JSON object, so both fields come back as empty strings
    // instead of failing.
    const QJsonObject json = QJsonDocument::fromJson(readAll(file.get())).object();
    return {json.value(QStringLiteral("contentType")).toString(),
            json.value(QStringLiteral("token")).toString()};
}

void FileStore::writeMeta(const QString& checked, int metasFd, const QString& contentType) {
    // A re-upload keeps the token, so addresses already stored in documents stay valid.
    QString token;
    try {
        // A first upload has no metadata yet, so readMeta throws and a new token is drawn. On a
        // re-upload, the old token is found because the caller wrote the object first.
        token = readMeta(checked).token;
    } catch (const StorageError&) {
    }
    if (token.isEmpty())
        token = newToken();
    const QJsonObject meta{{QStringLiteral("contentType"), contentType}, {QStringLiteral("token"), token}};
    QString error;
    if (!io::writeFileAtomicallyAt(metasFd, checked.section(u'/', -1) + kMetaSuffix,
                                   QJsonDocument(meta).toJson(QJsonDocument::Compact), 0600,
                                   metaFile(checked), &error))
        throwStorageError("internal-error", error);
}

StoredObject FileStore::putBytes(const QString& path, const QByteArray& bytes, const QString& contentType) {
    requireOpen();
    const QString checked = checkedPath(path);
    const QString name = checked.section(u'/', -1);
    // Both folders are reached (or made) before anything is written, so a refused path writes nothing.
    const Descriptor objects = openFolderOf(m_folder, kObjectsDir, checked, true);
    const Descriptor metas = openFolderOf(m_folder, kMetaDir, checked, true);
    QString error;
    // The object is written before its metadata because writeMeta reads the old token through
    // readMeta, which needs the object in place.
    if (!io::writeFileAtomicallyAt(objects.get(), name, bytes, 0600, objectFile(checked), &error))
        throwStorageError("internal-error", error);
    writeMeta(checked, metas.get(), contentType);
    return {checked, contentType, bytes.size()};
}

StoredObject FileStore::putStream(const QString& path, int sourceFd, const QString& contentType,
                                  qint64 maxBytes, const CopyProgress& progress) {
    requireOpen();
    const QString checked = checkedPath(path);
    const qint64 total = sourceSize(sourceFd, checked);
    if (total > maxBytes)
        failTooLarge(maxBytes);

    const Descriptor objects = openFolderOf(m_folder, kObjectsDir, checked, true);
    const Descriptor metas = openFolderOf(m_folder, kMetaDir, checked, true);
    io::AtomicFileWriter writer(objects.get(), checked.section(u'/', -1), 0600, objectFile(checked));
    if (!writer.isOpen())
        throwStorageError("internal-error", writer.error());
    // For a 2.5 MiB source read in 1 MiB chunks, progress hears (0, 2.5M) here, then (1M, 2.5M)
    // and (2M, 2.5M) in the loop. The chunk that reaches the total is reported only by the call
    // after commit.
    if (progress)
        progress(0, total);
    QByteArray chunk;
    qint64 copied = 0;
    for (;;) {
        const qint64 got = readSourceChunk(sourceFd, chunk, checked);
        if (got == 0)
            break;
        // A source that grows while it is copied is held to the same limit.
        if (copied + got > maxBytes)
            failTooLarge(maxBytes);
        if (!writer.write(chunk.constData(), got))
            throwStorageError("internal-error", writer.error());
        copied += got;
        if (progress && copied < total)
            progress(copied, total);
    }
    if (!writer.commit())
        throwStorageError("internal-error", writer.error());
    writeMeta(checked, metas.get(), contentType);
    // `copied` stands in for the total, so the last call reports the bytes actually stored even
    // when the source shrank or grew.
    if (progress)
        progress(copied, copied);
    return {checked, contentType, copied};
}

StoredObject FileStore::putFile(const QString& path, const QString& localFile, const QString& contentType) {
    QFile source(localFile);
    // Unbuffered keeps QFile from reading ahead, so the descriptor still stands at the file's
    // start for putStream. The file closes when `source` goes.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwStorageError("invalid-argument", QStringLiteral("cannot read the local file %1").arg(localFile));
    // The largest qint64 as maxBytes sets no size limit, and no progress is reported.
    return putStream(path, source.handle(), contentType, std::numeric_limits<qint64>::max());
}

QByteArray FileStore::getBytes(const QString& path) const {
    requireOpen();
    const QString checked = checkedPath(path);
    // The whole object is read into memory, 64 KiB per read.
    return readAll(openFile(m_folder, kObjectsDir, checked).get());
}

StoredObject FileStore::metadata(const QString& path) const {
    requireOpen();
    const QString checked = checkedPath(path);
    // readMeta requires both the object and its metadata, so metadata() reports object-not-found
    // when either one is missing.
    const Meta meta = readMeta(checked);
    struct stat info {};
    ::fstat(openFile(m_folder, kObjectsDir, checked).get(), &info);
    // The size comes from the object file itself, because the metadata records none.
    return {checked, meta.contentType, static_cast<qint64>(info.st_size)};
}

void FileStore::remove(const QString& path) {
    requireOpen();
    const QString checked = checkedPath(path);
    const QByteArray name = QFile::encodeName(checked.section(u'/', -1));
    const Descriptor objects = openFolderOf(m_folder, kObjectsDir, checked, false);
    struct stat info {};
    // The entry is looked at without following links, so a link in the object's place is refused
    // instead of unlinked, and a folder there counts as no object.
    if (::fstatat(objects.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throwStorageError("object-not-found", QStringLiteral("no object at %1").arg(checked));
    if (S_ISLNK(info.st_mode))
        failThroughLink(checked);
    if (!S_ISREG(info.st_mode))
        throwStorageError("object-not-found", QStringLiteral("no object at %1").arg(checked));
    if (::unlinkat(objects.get(), name.constData(), 0) != 0)
        throwStorageError("internal-error", QStringLiteral("cannot delete %1").arg(checked));
    // The metadata goes too; the object is already gone, so a leftover is only untidy.
    try {
        const Descriptor metas = openFolderOf(m_folder, kMetaDir, checked, false);
        ::unlinkat(metas.get(), (name + QFile::encodeName(kMetaSuffix)).constData(), 0);
    } catch (const StorageError&) {
    }
}

QString FileStore::downloadAddress(const QString& path) const {
    requireOpen();
    const QString checked = checkedPath(path);
    const Meta meta = readMeta(checked);
    return formatDownloadAddress(m_hostWord, checked, meta.token);
}

QString FileStore::referenceFromDownloadAddress(const QString& address) const {
    requireOpen();
    const AddressParts parts = parseDownloadAddress(m_hostWord, address);
    // readMeta runs before the token check, so an object that is gone reports object-not-found
    // even when the token is also wrong.
    const Meta meta = readMeta(parts.path);
    // Refusing an empty token keeps an address without one from matching metadata whose token came
    // back empty.
    if (parts.token.isEmpty() || !sameToken(parts.token, meta.token))
        throwStorageError("unauthorized", QStringLiteral("the address's token does not match the object"));
    return parts.path;
}

QString FileStore::localFileFor(const QString& address) const {
    // The token is checked first; then this returns the absolute path under the objects tree as a
    // string, leaving the file to be opened by whoever uses it.
    return objectFile(referenceFromDownloadAddress(address));
}

bool FileStore::isDownloadAddress(const QString& url) const {
    // This only looks for the host word anywhere in the text, without parsing it.
    // referenceFromDownloadAddress does the full check.
    return !m_hostWord.isEmpty() && url.contains(m_hostWord);
}

}  // namespace platform::cloud
