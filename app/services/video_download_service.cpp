/*
 * Keeps a local copy of course videos on disk. syncCourseVideos queues behind a process-wide
 * SyncGate, empties the folder when the stored program id differs from the new one, then hands the
 * list to downloadMissingVideos. That function walks the addresses one by one and skips empty ones
 * and those whose file name from videoFileNameFor already exists. It calls download, which sends
 * file-store addresses to copyFromFileStore and web ones to fetch; both write into one QSaveFile
 * that is committed only after every byte arrived and is cancelled on any throw. A single video's
 * failure is logged in downloadMissingVideos; any other failure is logged in syncCourseVideos.
 */
#include "app/services/video_download_service.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/preferences/preferences.h"

namespace torvel {

namespace {

const QString kFileStoreScheme = QStringLiteral("torvel-files");

// Compares exactly, so callers lowercase the scheme first, as the redirect check in fetch and the
// check in download both do.
bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// FNV-1a over the UTF-8 text: stable across runs and machines, unlike qHash.
quint64 stableHash(const QString& text) {
    quint64 hash = 14695981039346656037ull;
    for (const char byte : text.toUtf8()) {
        // Each byte is mixed in before the multiply; the product wraps modulo 2^64, which is
        // defined behaviour for unsigned types.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Lets one sync run at a time: a later one waits until the running one lets go.
class SyncGate : public QObject {
    Q_OBJECT
  public:
    // Created once, parented to the application object and shared by every sync in the process;
    // busy and the released signal are its only state.
    static SyncGate& instance() {
        static auto* gate = new SyncGate(QCoreApplication::instance());
        return *gate;
    }
    bool busy = false;
    void release() {
        busy = false;
        emit released();
    }

  signals:
    void released();

  private:
    using QObject::QObject;
};

// Created at first use and kept for the life of the program.
QNetworkAccessManager& network() {
    // QPointer turns null if the manager is destroyed, so a later call builds a new one instead of
    // returning a dangling reference.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Fetches a web address into `file` (not yet committed); throws with the reason on any failure, a
// connection cut before the end included.
QCoro::Task<> fetch(const QUrl& url, QSaveFile& file) {
    QNetworkRequest request(url);
    // With this policy Qt follows a redirect only after redirectAllowed is emitted, so the handler
    // below decides for each target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = network().get(request);
    QString writeError;
    // A redirect may only lead to another web address.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isWebScheme(target.scheme().toLower()))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    const auto reading =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &writeError] {
            const QByteArray chunk = reply->readAll();
            if (writeError.isEmpty() && file.write(chunk) != chunk.size())
                writeError = file.errorString();
        });
    // Suspends until the reply has finished, whether by success, error or abort.
    co_await reply;
    // The handler holds references to this frame's file and writeError; disconnecting stops it
    // firing after the coroutine returns while the reply waits for deleteLater.
    QObject::disconnect(reading);
    const QByteArray rest = reply->readAll();
    if (writeError.isEmpty() && file.write(rest) != rest.size())
        writeError = file.errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    // The checks run in this order: transport error, then status, then write error. A broken
    // connection is therefore reported as such even if writes also failed.
    if (error != QNetworkReply::NoError)
        throw std::runtime_error(errorText.toStdString());
    // Only 200 counts. A reply with no HTTP status reads as 0 and throws "HTTP status 0".
    if (status != 200)
        throw std::runtime_error("HTTP status " + std::to_string(status));
    if (!writeError.isEmpty())
        throw std::runtime_error(writeError.toStdString());
}

// Copies the local file behind one of the file store's download addresses into `file`.
QCoro::Task<> copyFromFileStore(const QString& address, QSaveFile& file) {
    // An empty result means the store has no local copy for this address.
    const QString source = co_await cloud::Storage::instance().localFileFor(address);
    QFile input(source);
    if (source.isEmpty() || !input.open(QIODevice::ReadOnly))
        throw std::runtime_error("the file store has no file for this address");
    // An empty source ends the loop at once and leaves `file` empty, which download then commits.
    while (!input.atEnd()) {
        // Reads at most 1 MiB (1 << 20 = 1,048,576 bytes) per pass.
        const QByteArray chunk = input.read(1 << 20);
        if (input.error() != QFile::NoError)
            throw std::runtime_error(input.errorString().toStdString());
        if (file.write(chunk) != chunk.size())
            throw std::runtime_error(file.errorString().toStdString());
    }
}

// Downloads one address into `path`; the file appears there only when the whole video was written.
QCoro::Task<> download(const QString& address, const QString& path) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !(isWebScheme(scheme) || scheme == kFileStoreScheme))
        throw std::runtime_error("only web and file-store addresses are downloaded");
    // QSaveFile writes to a temporary file beside `path`; the final name exists only after commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    try {
        if (scheme == kFileStoreScheme)
            co_await copyFromFileStore(address, file);
        else
            co_await fetch(url, file);
    } catch (...) {
        // Discards the temporary file so a failed download leaves nothing under `path`, then
        // passes the same exception on.
        file.cancelWriting();
        throw;
    }
    // Renames the temporary file onto `path`; a failure here throws as well and leaves no file.
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

}  // namespace

QString videoFileNameFor(const QString& url) {
    const QUrl parsed(url);
    if (parsed.isValid()) {
        // The path's segments as written, so that an escaped "/" stays inside its segment.
        QString path = parsed.path(QUrl::FullyEncoded);
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        if (!path.isEmpty()) {
            const QString segment = QUrl::fromPercentEncoding(path.section(QLatin1Char('/'), -1).toUtf8());
            QString name;
            for (const QChar c : segment) {
                // Only ASCII letters and digits survive. A segment with none of them, or a path
                // ending in '/' (whose last section is empty), gives just ".mp4". Addresses whose
                // segments reduce to the same text share one file.
                if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
                    name.append(c);
            }
            return name + QStringLiteral(".mp4");
        }
    }
    return QStringLiteral("video_%1.mp4").arg(stableHash(url));
}

QCoro::Task<> VideoDownloadService::syncCourseVideos(QString programId, QStringList videoUrls) {
    SyncGate& gate = SyncGate::instance();
    // One released signal wakes every waiter. The first to resume takes the gate and runs to its
    // next suspension, so the others find it busy again and go back to waiting.
    while (gate.busy)
        co_await qCoro(&gate, &SyncGate::released);
    gate.busy = true;
    try {
        auto& preferences = platform::plugins::Preferences::instance();
        // A stored id that differs, including no id stored yet, clears the folder; the same id
        // keeps every video already on disk.
        if (preferences.getString(QString::fromLatin1(kCachedProgramKey)) != programId) {
            qDebug().noquote() << "🔄 كورس جديد، يتم مسح فيديوهات الكورس السابق";
            deleteAllVideos();
            // If saving fails, the next sync sees the old id again and clears the folder once
            // more.
            if (!preferences.setString(QString::fromLatin1(kCachedProgramKey), programId))
                qDebug().noquote() << "❌ تعذر حفظ رقم الكورس:" << preferences.lastError();
        }
        co_await downloadMissingVideos(std::move(videoUrls));
    } catch (const std::exception& error) {
        qDebug().noquote() << "❌ خطأ في مزامنة الفيديوهات:" << error.what();
    } catch (...) {
        qDebug().noquote() << "❌ خطأ في مزامنة الفيديوهات";
    }
    // Both catch clauses end here, so the gate is released whether the sync finished or threw.
    gate.release();
}

QString VideoDownloadService::getDownloadDirectory() {
    const QString documents = platform::plugins::PlatformFolders::documentsFolder();
    if (documents.isEmpty())
        throw std::runtime_error("the documents folder is not available");
    const QString folder = documents + QLatin1Char('/') + QLatin1String(kFolderName);
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("cannot create " + folder).toStdString());
    return folder;
}

QString VideoDownloadService::getFileNameFromUrl(const QString& url) {
    return videoFileNameFor(url);
}

QCoro::Task<> VideoDownloadService::downloadMissingVideos(QStringList videoUrls) {
    // A folder error throws out of this coroutine to syncCourseVideos before any video is tried.
    const QString folder = getDownloadDirectory();
    for (const QString& address : videoUrls) {
        if (address.isEmpty())
            continue;
        const QString name = getFileNameFromUrl(address);
        const QString path = folder + QLatin1Char('/') + name;
        // An existing file is taken as complete, since download only ever commits whole files.
        if (QFileInfo::exists(path))
            continue;
        // The address itself stays out of the log: file-store addresses carry an access token.
        qDebug().noquote() << "⬇️ جاري تحميل الفيديو:" << name;
        // A failure is logged and the loop moves on, so one bad address does not stop the rest.
        try {
            co_await download(address, path);
            qDebug().noquote() << "✅ تم تحميل الفيديو:" << name;
        } catch (const std::exception& error) {
            qDebug().noquote() << "❌ فشل تحميل الفيديو:" << name << error.what();
        }
    }
}

void VideoDownloadService::deleteAllVideos() {
    try {
        const QString documents = platform::plugins::PlatformFolders::documentsFolder();
        if (documents.isEmpty())
            throw std::runtime_error("the documents folder is not available");
        QDir folder(documents + QLatin1Char('/') + QLatin1String(kFolderName));
        // A missing folder is not an error. removeRecursively deletes the folder itself too, and
        // getDownloadDirectory creates it again.
        if (folder.exists() && !folder.removeRecursively())
            throw std::runtime_error(("cannot remove everything in " + folder.path()).toStdString());
    } catch (const std::exception& error) {
        qDebug().noquote() << "خطأ في المسح: " + QString::fromUtf8(error.what());
    }
}

}  // namespace torvel

#include "video_download_service.moc"
