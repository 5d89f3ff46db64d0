/*
 * Loads pictures from three kinds of address. The file store's download addresses come from its
 * local copy. http and https come through one shared network manager with a disk cache. Any other
 * address gives a null pixmap on a later event-loop turn. ImageCache sits over loadImage, records
 * each address's state and picture so each is requested once, and emits arrived when a load ends.
 */
#include "app/utils/image_loader.h"

#include <qcoro/qcorotask.h>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <exception>

#include "platform/plugins/cloud_storage/client/storage.h"

namespace torvel {

namespace {

QNetworkAccessManager* network() {
    // Created on first use and never deleted. The cache is a child of the manager and keeps its
    // files in the cache location's "images" folder.
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager();
        auto* cache = new QNetworkDiskCache(created);
        cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                 QStringLiteral("/images"));
        created->setCache(cache);
        return created;
    }();
    return manager;
}

QCoro::Task<> loadStored(QPointer<QObject> context, QString url, std::function<void(const QPixmap&)> done) {
    QString file;
    try {
        file = co_await cloud::Storage::instance().localFileFor(url);
    } catch (const std::exception&) {
        file.clear();
    }
    if (context)
        done(file.isEmpty() ? QPixmap() : QPixmap(file));
}

}  // namespace

void loadImage(QObject* context, const QString& url, std::function<void(const QPixmap&)> done) {
    QPointer<QObject> guard(context);
    if (cloud::Storage::instance().isDownloadAddress(url)) {
        loadStored(guard, url, std::move(done));
        return;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Queued, so done never runs inside the caller's own call; the guard skips it if context
        // is gone by then.
        QMetaObject::invokeMethod(
            context,
            [guard, done] {
                if (guard)
                    done(QPixmap());
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    // Uses the disk cache's copy when there is one, otherwise the network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = network()->get(request);
    // With context as receiver, the connection ends when context is destroyed, so done is not
    // called after that.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done] {
        reply->deleteLater();
        QPixmap picture;
        if (reply->error() == QNetworkReply::NoError)
            picture.loadFromData(reply->readAll());
        done(picture);
    });
}

QPixmap ImageCache::picture(const QString& url) {
    if (url.isEmpty())
        return {};
    if (const auto found = m_pictures.constFind(url); found != m_pictures.constEnd())
        return *found;
    // Any recorded state, Loading or Failed, stops a second request, so a failed address is not
    // tried again.
    if (m_states.contains(url))
        return {};
    m_states.insert(url, State::Loading);
    loadImage(this, url, [this, url](const QPixmap& picture) {
        m_states.insert(url, picture.isNull() ? State::Failed : State::Loaded);
        if (!picture.isNull())
            m_pictures.insert(url, picture);
        emit arrived(url);
    });
    return {};
}

ImageCache::State ImageCache::state(const QString& url) const {
    if (url.isEmpty())
        return State::Failed;
    // An address that was never asked for also reports Loading.
    return m_states.value(url, State::Loading);
}

}  // namespace torvel

#include "moc_image_loader.cpp"
