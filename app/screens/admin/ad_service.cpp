/*
 * Carries the advertisement screen's reads and writes to the document store and the file store.
 * Every single-document write goes through `adDocument`, which addresses one document of the ads
 * collection by id. `saveAd` encodes and uploads a picked picture before writing the document, and
 * removes the replaced file only afterwards. `deleteAd` resolves the image first, removes the
 * document, then removes the file. A failure in either final file removal is logged, not thrown.
 */
#include "app/screens/admin/ad_service.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <exception>
#include <stdexcept>

#include "app/models/document_keys.h"
#include "app/utils/kit/colors.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/clock.h"

namespace torvel::ads {

namespace key = models::ad_keys;
using platform::engine::EncodableValue;

namespace {

// JPEG quality on QImage::save's 0–100 scale.
constexpr int kPictureQuality = 80;

cloud::DocumentReference adDocument(const QString& adId) {
    return cloud::Store::instance().collection(models::collections::kAds).doc(adId.toStdString());
}

// Uploads the picked picture, encoded, under "ads/" with the time and the file's safe name ending in
// ".jpg"; answers its download address.
QCoro::Task<QString> uploadAdPicture(QString pickedFile) {
    // Encoding runs before any path is built or upload begins, so an unreadable file throws
    // without touching the file store.
    const QByteArray bytes = encodeAdPicture(pickedFile);
    // completeBaseName drops only the last suffix, so "photo.v2.png" becomes "photo.v2.jpg" before
    // it is sanitised.
    const QString name =
        sanitizeStorageFileName(QFileInfo(pickedFile).completeBaseName() + QStringLiteral(".jpg"));
    // The millisecond timestamp prefix makes the paths of two uploads with the same file name
    // differ unless they start in the same millisecond.
    const QString path = QStringLiteral("ads/") +
                         QString::number(platform::toolkit::Clock::now().toMSecsSinceEpoch()) +
                         QLatin1Char('_') + name;
    const cloud::StorageReference reference = cloud::Storage::instance().ref(path);
    co_await reference.putData(bytes, QStringLiteral("image/jpeg"));
    co_return co_await reference.downloadUrl();
}

}  // namespace

cloud::Query adsQuery() {
    return cloud::Store::instance()
        .collection(models::collections::kAds)
        .orderBy(key::kPriority, true)
        .orderBy(key::kCreatedAt, true);
}

QByteArray encodeAdPicture(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(file, reader.errorString()).toStdString());
    picture.setDevicePixelRatio(1.0);  // a "@2x" name must not halve the drawing below
    // JPEG has no transparency: what was see-through shows white, not black.
    QImage opaque(picture.size(), QImage::Format_RGB32);
    opaque.fill(kit::white());
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, picture);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "JPEG", kPictureQuality))
        throw std::runtime_error("The picture could not be encoded as JPEG");
    return bytes;
}

QCoro::Task<> setAdActive(QString adId, bool isActive) {
    cloud::EncodableMap fields{{key::kIsActive, isActive}};
    co_await adDocument(adId).update(std::move(fields));
}

QCoro::Task<models::AdModel> saveAd(AdForm form, std::optional<models::AdModel> editing, QString pickedFile,
                                    QDateTime now) {
    // An edit keeps the stored image address unless a new file was picked. A new advertisement
    // without a picked file gets an empty address.
    QString imageUrl = editing ? editing->imageUrl : QString();
    if (!pickedFile.isEmpty())
        imageUrl = co_await uploadAdPicture(pickedFile);
    cloud::EncodableMap document = form.toDocument(editing, imageUrl, now);
    QString id;
    if (editing) {
        id = editing->id;
        co_await adDocument(id).update(document);
    } else {
        const cloud::DocumentReference added =
            co_await cloud::Store::instance().collection(models::collections::kAds).add(document);
        id = QString::fromStdString(added.id());
    }
    const QString replaced = editing ? editing->imageUrl : QString();
    // The old file is removed only when a new one was uploaded, the address actually changed, and
    // the old address is a stored image.
    if (!pickedFile.isEmpty() && replaced != imageUrl && isStoredImage(replaced)) {
        try {
            co_await removeStoredImage(replaced);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("Replaced advertisement image kept: ") +
                                      QString::fromUtf8(error.what());
        }
    }
    // The returned model is read back from the very map just written. `now` is supplied to
    // `fromMap` through a lambda for the values it needs a clock for.
    models::AdModel saved = models::AdModel::fromMap(document, id, [now] { return now; });
    if (editing)
        saved.createdAt = editing->createdAt;  // not written: the stored text stays as it was
    co_return saved;
}

QCoro::Task<> markNotificationSent(QString adId) {
    cloud::EncodableMap fields{{key::kNotificationSent, true}};
    co_await adDocument(adId).update(std::move(fields));
}

QCoro::Task<> deleteAd(QString adId, QString imageUrl) {
    // The image is resolved before the document goes (a missing or foreign file stops the deletion) and
    // removed after it, so the list never shows an advertisement whose image is already gone.
    std::optional<cloud::StorageReference> image;
    // Only a stored-image address is resolved here. Any other address skips the file entirely, and
    // the document deletion still goes ahead.
    if (isStoredImage(imageUrl))
        image = co_await cloud::Storage::instance().refFromUrl(imageUrl);
    co_await adDocument(adId).remove();
    if (image) {
        try {
            co_await image->remove();
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("Advertisement image left in the file store: ") +
                                      QString::fromUtf8(error.what());
        }
    }
}

}  // namespace torvel::ads
