#include "platform/cloud/files/file_store.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <filesystem>

namespace platform::cloud {

namespace {

// Objects and their metadata live in two parallel trees, so no object path can collide with a metadata file.
const QString kObjectsDir = QStringLiteral("objects");
const QString kMetaDir = QStringLiteral("meta");
const QString kMetaSuffix = QStringLiteral(".json");
constexpr int kTokenBytes = 24;

[[noreturn]] void fail(const char* code, const QString& message) {
    throw StorageError(code, message.toStdString());
}

QString newToken() {
    QByteArray bytes(kTokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Compares without stopping at the first difference, so the time taken says nothing about the token.
bool sameToken(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

// Writes a file so that readers see either the old or the whole new content, never a part: a temporary file
// in the same folder (created 0600), flushed to disk, then renamed over the target.
template <typename WriteBody>
void writeAtomically(const QString& target, WriteBody writeBody) {
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        fail("internal-error", QStringLiteral("cannot create the folder of %1").arg(target));
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.upload-XXXXXX"));
    if (!temporary.open())
        fail("internal-error", QStringLiteral("cannot write into %1").arg(info.absolutePath()));
    writeBody(temporary);
    if (!temporary.flush() || ::fsync(temporary.handle()) != 0)
        fail("internal-error", QStringLiteral("cannot write %1").arg(target));
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdString()),
                            std::filesystem::path(target.toStdString()), error);
    if (error)
        fail("internal-error", QStringLiteral("cannot replace %1").arg(target));
    temporary.setAutoRemove(false);
}

void writeAll(QIODevice& device, const QByteArray& bytes) {
    if (device.write(bytes) != bytes.size())
        fail("internal-error", QStringLiteral("cannot write the object"));
}

bool isDriveLetter(const QString& segment) {
    return segment.size() == 2 && segment.at(1) == u':' && segment.at(0).isLetter();
}

}  // namespace

QString FileStore::checkedPath(const QString& path) {
    if (path.isEmpty())
        fail("invalid-argument", QStringLiteral("the object path is empty"));
    if (path.startsWith(u'/'))
        fail("invalid-argument", QStringLiteral("the object path must be relative"));
    for (const QChar c : path) {
        if (c == u'\\')
            fail("invalid-argument", QStringLiteral("the object path must use '/' between folders"));
        if (c.category() == QChar::Other_Control)
            fail("invalid-argument", QStringLiteral("the object path holds a control character"));
    }
    const QStringList segments = path.split(u'/');
    if (isDriveLetter(segments.first()))
        fail("invalid-argument", QStringLiteral("the object path must be relative"));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            fail("invalid-argument", QStringLiteral("the object path has an empty, '.' or '..' part"));
    }
    return path;
}

void FileStore::open(const QString& folder, const QString& hostWord) {
    if (hostWord.isEmpty() || hostWord.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]"))))
        fail("invalid-argument", QStringLiteral("the host word must be letters, digits, '.' or '-'"));
    const QDir root(folder);
    if (!root.mkpath(kObjectsDir) || !root.mkpath(kMetaDir))
        fail("internal-error", QStringLiteral("cannot create the file store in %1").arg(folder));
    m_folder = root.absolutePath();
    m_hostWord = hostWord;
}

void FileStore::requireOpen() const {
    if (m_folder.isEmpty())
        fail("internal-error", QStringLiteral("the file store is not open"));
}

QString FileStore::objectFile(const QString& checked) const {
    return m_folder + u'/' + kObjectsDir + u'/' + checked;
}

QString FileStore::metaFile(const QString& checked) const {
    return m_folder + u'/' + kMetaDir + u'/' + checked + kMetaSuffix;
}

FileStore::Meta FileStore::readMeta(const QString& checked) const {
    QFile file(metaFile(checked));
    if (!QFileInfo(objectFile(checked)).isFile() || !file.open(QIODevice::ReadOnly))
        fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    return {json.value(QStringLiteral("contentType")).toString(),
            json.value(QStringLiteral("token")).toString()};
}

StoredObject FileStore::putBytes(const QString& path, const QByteArray& bytes, const QString& contentType) {
    requireOpen();
    const QString checked = checkedPath(path);
    writeAtomically(objectFile(checked), [&](QIODevice& out) { writeAll(out, bytes); });

    // A re-upload keeps the token, so addresses already stored in documents stay valid.
    QString token;
    try {
        token = readMeta(checked).token;
    } catch (const StorageError&) {
    }
    if (token.isEmpty())
        token = newToken();
    const QJsonObject meta{{QStringLiteral("contentType"), contentType}, {QStringLiteral("token"), token}};
    writeAtomically(metaFile(checked), [&](QIODevice& out) {
        writeAll(out, QJsonDocument(meta).toJson(QJsonDocument::Compact));
    });
    return {checked, contentType, bytes.size()};
}

StoredObject FileStore::putFile(const QString& path, const QString& localFile, const QString& contentType) {
    QFile source(localFile);
    if (!source.open(QIODevice::ReadOnly))
        fail("invalid-argument", QStringLiteral("cannot read the local file %1").arg(localFile));
    // Objects are photos and documents of a few megabytes; reading them whole keeps one write path.
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        fail("internal-error", QStringLiteral("cannot read the local file %1").arg(localFile));
    return putBytes(path, bytes, contentType);
}

QByteArray FileStore::getBytes(const QString& path) const {
    requireOpen();
    const QString checked = checkedPath(path);
    QFile file(objectFile(checked));
    if (!file.open(QIODevice::ReadOnly))
        fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
    return file.readAll();
}

StoredObject FileStore::metadata(const QString& path) const {
    requireOpen();
    const QString checked = checkedPath(path);
    const Meta meta = readMeta(checked);
    return {checked, meta.contentType, QFileInfo(objectFile(checked)).size()};
}

void FileStore::remove(const QString& path) {
    requireOpen();
    const QString checked = checkedPath(path);
    if (!QFileInfo(objectFile(checked)).isFile())
        fail("object-not-found", QStringLiteral("no object at %1").arg(checked));
    if (!QFile::remove(objectFile(checked)))
        fail("internal-error", QStringLiteral("cannot delete %1").arg(checked));
    QFile::remove(metaFile(checked));
}

QString FileStore::downloadAddress(const QString& path) const {
    requireOpen();
    const QString checked = checkedPath(path);
    const Meta meta = readMeta(checked);
    // The whole path is one encoded segment ('/' becomes %2F), as the address names an object, not a folder.
    return kScheme + QStringLiteral("://") + m_hostWord + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(checked)) + QStringLiteral("?token=") + meta.token;
}

QString FileStore::referenceFromDownloadAddress(const QString& address) const {
    requireOpen();
    const QString prefix = kScheme + QStringLiteral("://") + m_hostWord + u'/';
    if (!address.startsWith(prefix, Qt::CaseInsensitive))
        fail("invalid-argument", QStringLiteral("the address does not belong to this file store"));
    const QString rest = address.mid(prefix.size());
    const qsizetype question = rest.indexOf(u'?');
    const QString encodedPath = rest.left(question);
    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    if (encodedPath.isEmpty() || encodedPath.contains(u'/'))
        fail("invalid-argument", QStringLiteral("the address does not name an object"));

    const QString checked = checkedPath(QUrl::fromPercentEncoding(encodedPath.toUtf8()));
    const Meta meta = readMeta(checked);
    QString token;
    for (const QString& pair : query.split(u'&')) {
        if (pair.startsWith(QStringLiteral("token=")))
            token = pair.mid(6);
    }
    if (token.isEmpty() || !sameToken(token, meta.token))
        fail("unauthorized", QStringLiteral("the address's token does not match the object"));
    return checked;
}

QString FileStore::localFileFor(const QString& address) const {
    return objectFile(referenceFromDownloadAddress(address));
}

bool FileStore::isDownloadAddress(const QString& url) const {
    return !m_hostWord.isEmpty() && url.contains(m_hostWord);
}

}  // namespace platform::cloud
