#include "app/screens/admin/ad_service.h"

#include <QDebug>
#include <exception>

#include "app/models/document_keys.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_storage/client/storage.h"

namespace torvel::ads {

namespace key = models::ad_keys;
using platform::engine::EncodableValue;

namespace {

cloud::DocumentReference adDocument(const QString& adId) {
    return cloud::Store::instance().collection(models::collections::kAds).doc(adId.toStdString());
}

}  // namespace

cloud::Query adsQuery() {
    return cloud::Store::instance()
        .collection(models::collections::kAds)
        .orderBy(key::kPriority, true)
        .orderBy(key::kCreatedAt, true);
}

QCoro::Task<> setAdActive(QString adId, bool isActive) {
    cloud::EncodableMap fields{{key::kIsActive, isActive}};
    co_await adDocument(adId).update(std::move(fields));
}

QCoro::Task<models::AdModel> saveAd(AdForm form, std::optional<models::AdModel> editing, QString pickedFile,
                                    QDateTime now) {
    QString imageUrl = editing ? editing->imageUrl : QString();
    if (!pickedFile.isEmpty()) {
        const QString folder = QStringLiteral("ads/");
        imageUrl = co_await uploadImage(folder, pickedFile);
    }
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
    if (!pickedFile.isEmpty() && replaced != imageUrl && isStoredImage(replaced)) {
        try {
            co_await removeStoredImage(replaced);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("Replaced advertisement image kept: ") +
                                      QString::fromUtf8(error.what());
        }
    }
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
