/*
 * Keeps local copies in one private folder, each named by a digest prefix of its path, its version
 * and a short suffix. The constructor requires, via lstat, a real directory owned by the effective
 * user and sets it to 0700. find returns a copy only when it is a regular non-link file of the
 * expected size. store writes atomically relative to the folder's descriptor, checks the byte
 * count, commits, then deletes the path's other versions.
 */
#include "platform/cloud/files/private_file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include "platform/io/atomic_file.h"

namespace platform::cloud {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw StorageError("internal-error", message.toStdString());
}

// What the names of every copy of `checked` start with.
QString prefixOf(const QString& checked) {
    // The first 40 hex digits of the SHA-256 plus '-', so all versions of one path share a
    // 41-character prefix that store's cleanup matches with a wildcard.
    return QString::fromLatin1(
               QCryptographicHash::hash(checked.toUtf8(), QCryptographicHash::Sha256).toHex().left(40)) +
           u'-';
}

QString nameOf(const QString& checked, qint64 version) {
    // Keeps only a suffix of one to ten ASCII letters or digits: "logo.png" at version 3 becomes
    // "<prefix>3.png", "a.tar.gz" keeps "gz", and a dotless name gets none.
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const QString suffix = QFileInfo(checked.section(u'/', -1)).suffix();
    return prefixOf(checked) + QString::number(version) +
           (plainSuffix.match(suffix).hasMatch() ? u'.' + suffix : QString());
}

}  // namespace

PrivateFileCache::PrivateFileCache(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder))
        fail(QStringLiteral("cannot make the file cache folder %1").arg(folder));
    m_folder = QDir(folder).absolutePath();
    // Copies of other users' files are kept here: the folder is this user's alone, and not a link to
    // somewhere else.
    const QByteArray native = QFile::encodeName(m_folder);
    struct stat info {};
    // lstat rather than stat, so a link to a folder fails the S_ISDIR test instead of being
    // followed.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("the file cache folder %1 is not a folder of this user's").arg(m_folder));
}

QString PrivateFileCache::find(const QString& checked, qint64 version, qint64 size) const {
    const QString file = m_folder + u'/' + nameOf(checked, version);
    const QFileInfo cached(file);
    return cached.isFile() && !cached.isSymLink() && cached.size() == size ? file : QString();
}

QString PrivateFileCache::store(const QString& checked, qint64 version, qint64 size,
                                const std::function<void(const Write&)>& fill) {
    const QString name = nameOf(checked, version);
    const QString file = m_folder + u'/' + name;
    const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        fail(QStringLiteral("cannot open the file cache folder %1").arg(m_folder));
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    io::AtomicFileWriter writer(folder, name, 0600, file);
    if (!writer.isOpen())
        fail(writer.error());
    qint64 written = 0;
    fill([&](const char* data, qsizetype bytes) {
        if (!writer.write(data, bytes))
            fail(writer.error());
        written += bytes;
    });
    // Checked before commit, so a copy whose byte count is off is never committed.
    if (written != size)
        fail(QStringLiteral("the stored chunks of %1 do not add up to it").arg(checked));
    if (!writer.commit())
        fail(writer.error());

    // Copies of earlier versions are of no more use.
    for (const QString& old :
         QDir(m_folder).entryList({prefixOf(checked) + u'*'}, QDir::Files | QDir::Hidden)) {
        if (old != name)
            QFile::remove(m_folder + u'/' + old);
    }
    return file;
}

}  // namespace platform::cloud
