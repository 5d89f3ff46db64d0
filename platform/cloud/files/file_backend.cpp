/*
 * Implements the static checks and helpers that every FileBackend shares. checkedPath refuses any
 * path that could leave the store or that a folder could not hold. The address helpers build and
 * take apart torvel-files addresses, and the stream helpers give putStream its source size, its
 * chunks and its size refusal. Every refusal goes through throwStorageError, so each store fails
 * with the same codes.
 */
#include "platform/cloud/files/file_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::cloud {

namespace {

// The embedded store keeps an object's metadata beside it in a file named after it plus this suffix, so a
// name must leave room for it; the shared store holds paths to the same rule, so that either takes what the
// other took.
constexpr qsizetype kMetaSuffixBytes = 5;  // ".json"

// True only for a part that is a letter and a colon, such as "C:". checkedPath refuses a path that
// begins with one, just as it refuses a leading '/'.
bool isDriveLetter(const QString& segment) {
    return segment.size() == 2 && segment.at(1) == u':' && segment.at(0).isLetter();
}

}  // namespace

QString FileBackend::checkedPath(const QString& path) {
    if (path.isEmpty())
        throwStorageError("invalid-argument", QStringLiteral("the object path is empty"));
    if (path.startsWith(u'/'))
        throwStorageError("invalid-argument", QStringLiteral("the object path must be relative"));
    for (const QChar c : path) {
        if (c == u'\\')
            throwStorageError("invalid-argument", QStringLiteral("the object path must use '/' between folders"));
        if (c.category() == QChar::Other_Control)
            throwStorageError("invalid-argument", QStringLiteral("the object path holds a control character"));
    }
    // Splitting "gym_logos/1712_logo.png" gives two parts. A trailing or doubled '/' gives an
    // empty part, which the next loop refuses.
    const QStringList segments = path.split(u'/');
    if (isDriveLetter(segments.first()))
        throwStorageError("invalid-argument", QStringLiteral("the object path must be relative"));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            throwStorageError("invalid-argument", QStringLiteral("the object path has an empty, '.' or '..' part"));
    }
    // Each part is one name in a folder, the last one also with the metadata's suffix.
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // Lengths count encoded bytes, not characters, because the folder limit is in bytes. A
        // folder part may use all NAME_MAX bytes, while the last part gets five fewer to leave
        // room for ".json".
        const qsizetype longest = i + 1 < segments.size() ? NAME_MAX : NAME_MAX - kMetaSuffixBytes;
        if (QFile::encodeName(segments[i]).size() > longest) {
            throwStorageError("invalid-argument",
                 QStringLiteral("a part of the object path is longer than %1 bytes").arg(longest));
        }
    }
    return path;
}

void FileBackend::checkHostWord(const QString& hostWord) {
    if (hostWord.isEmpty() || hostWord.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]"))))
        throwStorageError("invalid-argument", QStringLiteral("the host word must be letters, digits, '.' or '-'"));
}

QString FileBackend::formatDownloadAddress(const QString& hostWord, const QString& checked,
                                           const QString& token) {
    // The whole path is one encoded segment ('/' becomes %2F), as the address names an object, not a folder.
    return kScheme + QStringLiteral("://") + hostWord + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(checked)) + QStringLiteral("?token=") + token;
}

FileBackend::AddressParts FileBackend::parseDownloadAddress(const QString& hostWord, const QString& address) {
    const QString prefix = kScheme + QStringLiteral("://") + hostWord + u'/';
    if (hostWord.isEmpty() || !address.startsWith(prefix, Qt::CaseInsensitive))
        throwStorageError("invalid-argument", QStringLiteral("the address does not belong to this file store"));
    const QString rest = address.mid(prefix.size());
    const qsizetype question = rest.indexOf(u'?');
    // With no '?', left(-1) keeps the whole rest as the path and the query stays empty.
    const QString encodedPath = rest.left(question);
    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    if (encodedPath.isEmpty() || encodedPath.contains(u'/'))
        throwStorageError("invalid-argument", QStringLiteral("the address does not name an object"));

    AddressParts parts;
    // The decoded path goes through checkedPath again, so an encoded ".." or leading '/' is
    // refused just as a plain one would be.
    parts.path = checkedPath(QUrl::fromPercentEncoding(encodedPath.toUtf8()));
    for (const QString& pair : query.split(u'&')) {
        // Other query pairs are ignored. If "token=" appears twice, the last one wins, and its
        // value is kept as written, without percent-decoding.
        if (pair.startsWith(QStringLiteral("token=")))
            parts.token = pair.mid(6);
    }
    return parts;
}

bool FileBackend::sameToken(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

qint64 FileBackend::sourceSize(int sourceFd, const QString& checked) {
    struct stat info {};
    // Pipes, sockets and folders are refused here, because only a regular file has a size that can
    // be held against maxBytes before copying.
    if (::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode))
        throwStorageError("invalid-argument", QStringLiteral("the local file for %1 is not a regular file").arg(checked));
    return static_cast<qint64>(info.st_size);
}

qint64 FileBackend::readSourceChunk(int sourceFd, QByteArray& chunk, const QString& checked) {
    chunk.resize(kCopyChunkBytes);
    qint64 got = 0;
    // A read may return fewer bytes than asked before the end, so this loops until the chunk is
    // full or read() reports the end. EINTR is retried.
    while (got < chunk.size()) {
        const ssize_t n = ::read(sourceFd, chunk.data() + got, static_cast<size_t>(chunk.size() - got));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwStorageError("internal-error", QStringLiteral("cannot read the local file for %1: %2")
                                       .arg(checked, QString::fromLocal8Bit(std::strerror(errno))));
        }
        got += n;
    }
    // Shrinking the chunk to what was read lets the caller write all of it. A result of 0 means
    // the source was already at its end.
    chunk.resize(got);
    return got;
}

void FileBackend::failTooLarge(qint64 maxBytes) {
    throwStorageError("file-too-large",
         QStringLiteral("the file is larger than the %1 bytes an upload may hold").arg(maxBytes));
}

}  // namespace platform::cloud
