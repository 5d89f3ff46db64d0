#include "app/services/pdf_sources.h"

#include <qcoro/qcorosignal.h>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <exception>

#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/platform_folders/platform_folders.h"

namespace torvel {

namespace {

QNetworkAccessManager& downloads() {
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
    const auto snapshot = co_await cloud::Store::instance().collection(path).orderBy("dayIndex").get();
    std::vector<platform::engine::EncodableMap> days;
    for (const auto& document : snapshot.documents) {
        days.push_back(document.data);
    }
    co_return days;
}

QCoro::Task<std::optional<platform::engine::EncodableMap>> readStoredPlayer(QString playerId) {
    const auto snapshot = co_await cloud::Store::instance().doc("players/" + playerId.toStdString()).get();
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
    if (!address || address->isEmpty() || !sources.loadImage) {
        co_return std::nullopt;
    }
    std::optional<QImage> logo;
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
    const QUrl url(address);
    QByteArray bytes;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        QNetworkReply* reply = downloads().get(request);
        co_await qCoro(reply, &QNetworkReply::finished);
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << "Logo download failed:" << reply->errorString();
            co_return std::nullopt;
        }
        bytes = reply->readAll();
    } else {
        QFile file(url.isLocalFile() ? url.toLocalFile() : address);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "Logo file cannot be read:" << file.errorString();
            co_return std::nullopt;
        }
        bytes = file.readAll();
    }
    QImage image;
    if (!image.loadFromData(bytes)) {
        qDebug() << "Logo bytes are no image:" << address;
        co_return std::nullopt;
    }
    co_return image;
}

}  // namespace torvel
