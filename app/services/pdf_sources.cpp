/*
 * Fills the PdfSources hooks that the PDF documents draw on, and fetches logo images. The standard
 * sources read program days and players from the document store and take the web-app address from
 * the installation's options. loadLogo wraps any image loader so that a missing address or a
 * thrown error becomes no logo. loadCachedImage picks a route by address kind (the file store's
 * local copy, a disk-cached download or a local file), decodes the bytes, and falls back to the
 * screens' picture loader, which loadPictureImage turns from a callback into an awaitable.
 */
#include "app/services/pdf_sources.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>
#include <memory>
#include <exception>

#include "app/utils/image_loader.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/platform_folders/platform_folders.h"

namespace torvel {

namespace {

QNetworkAccessManager& downloads() {
    // Built once, on first use; the cache is parented to the manager, so both live for the rest of
    // the program and every http(s) logo fetch shares one cache folder.
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager();
        auto* cache = new QNetworkDiskCache(created);
        cache->setCacheDirectory(platform::plugins::PlatformFolders::appDataFolder() +
                                 QStringLiteral("/image_cache"));
        created->setCache(cache);
        return created;
    }();
    return *manager;
}

QCoro::Task<std::vector<platform::engine::EncodableMap>> readStoredDays(QString programId) {
    const std::string path = "programs/" + programId.toStdString() + "/daily_workouts";
    // The store answers the day documents already sorted by dayIndex; only each document's data is
    // kept, in that order, and a failed query throws out of the coroutine.
    const auto snapshot = co_await cloud::Store::instance().collection(path).orderBy("dayIndex").get();
    std::vector<platform::engine::EncodableMap> days;
    for (const auto& document : snapshot.documents) {
        days.push_back(document.data);
    }
    co_return days;
}

QCoro::Task<std::optional<platform::engine::EncodableMap>> readStoredPlayer(QString playerId) {
    const auto snapshot = co_await cloud::Store::instance().doc("players/" + playerId.toStdString()).get();
    // A missing player document is answered as nothing rather than as an empty map.
    if (!snapshot.exists) {
        co_return std::nullopt;
    }
    co_return snapshot.data;
}

}  // namespace

PdfSources PdfSources::standard(const QString& assetsFolder) {
    PdfSources sources;
    sources.assetsFolder = assetsFolder;
    sources.webAppBaseAddress = cloud::CloudApp::instance().option(QStringLiteral("webAppBaseAddress"));
    sources.readDays = readStoredDays;
    sources.readPlayer = readStoredPlayer;
    sources.loadImage = loadCachedImage;
    return sources;
}

QCoro::Task<std::optional<QImage>> loadLogo(PdfSources sources, std::optional<QString> address) {
    // No address, an empty address, or sources without an image loader all answer no logo without
    // calling anything.
    if (!address || address->isEmpty() || !sources.loadImage) {
        co_return std::nullopt;
    }
    std::optional<QImage> logo;
    // A loader that throws is treated like one that found nothing: only the error text is logged
    // and the document is drawn without the logo.
    try {
        logo = co_await sources.loadImage(*address);
    } catch (const std::exception& error) {
        qDebug() << "Error loading the logo:" << error.what();
    }
    if (!logo) {
        qDebug() << "The document goes without a logo.";
    }
    co_return logo;
}

QCoro::Task<std::optional<QImage>> loadCachedImage(QString address) {
    // Addresses of the file store carry an access token: none of them, nor an error text that may quote
    // them, is ever logged.
    if (address.isEmpty())
        co_return std::nullopt;
    QByteArray bytes;
    // File-store addresses are read through the store's local copy; a thrown lookup clears the
    // file name, so the open below is skipped and one log line covers both failures.
    if (cloud::Storage::instance().isDownloadAddress(address)) {
        QString file;
        try {
            file = co_await cloud::Storage::instance().localFileFor(address);
        } catch (const std::exception&) {
            file.clear();
        }
        QFile stored(file);
        if (!file.isEmpty() && stored.open(QIODevice::ReadOnly))
            bytes = stored.readAll();
        else
            qDebug() << "Logo: the stored picture cannot be read";
    } else {
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            QNetworkRequest request(url);
            // PreferCache answers from the disk cache of downloads() when it holds the picture, so
            // a repeated report does not fetch the logo again.
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
            QNetworkReply* reply = downloads().get(request);
            // Suspends until the reply finishes; deleteLater frees the reply only on a later
            // event-loop turn, so reading its error and body afterwards stays valid.
            co_await qCoro(reply, &QNetworkReply::finished);
            reply->deleteLater();
            // Only the numeric error code is logged, never the reply's error string, which can
            // quote the address.
            if (reply->error() == QNetworkReply::NoError)
                bytes = reply->readAll();
            else
                qDebug() << "Logo download failed with network error" << int(reply->error());
        } else {
            // Anything else is a file: a file URL is turned into its path, and any other text is
            // opened as a path as it stands.
            QFile file(url.isLocalFile() ? url.toLocalFile() : address);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            else
                qDebug() << "Logo file cannot be read";
        }
    }
    QImage image;
    // Empty bytes and bytes Qt cannot decode both move on to the fallback loader below.
    if (!bytes.isEmpty() && image.loadFromData(bytes))
        co_return image;
    // The second way in: the picture loader the screens use, which knows the same addresses.
    const QImage fallback = co_await loadPictureImage(address);
    if (fallback.isNull()) {
        qDebug() << "Logo could not be loaded";
        co_return std::nullopt;
    }
    co_return fallback;
}

QCoro::Task<QImage> loadPictureImage(QString address) {
    // The promise is shared so that the callback's copy keeps it alive after this frame suspends;
    // the future is taken before the callback can fire, so the coroutine can await it.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    // A bare object handed to loadImage as the callback's context; the callback deletes it later,
    // once the result is in.
    auto* context = new QObject();
    loadImage(context, address, [promise, context](const QPixmap& picture) {
        // A null pixmap becomes a null QImage, which loadCachedImage reads as a failure.
        promise->addResult(picture.isNull() ? QImage() : picture.toImage());
        promise->finish();
        context->deleteLater();
    });
    co_return co_await future;
}

}  // namespace torvel
