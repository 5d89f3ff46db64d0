#pragma once
// The store side of the advertisement screen: the live list's query, the status switch, saving a form with
// its picked image, and deleting an advertisement with its image.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "app/models/ad_model.h"
#include "app/screens/admin/ad_form.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::ads {

// Every advertisement, highest priority first, the newest first among equals.
cloud::Query adsQuery();

QCoro::Task<> setAdActive(QString adId, bool isActive);

// The picked picture as an advertisement stores it: decoded (turned upright by its orientation tag), laid on
// white where it is transparent, and encoded as JPEG at quality 80. Throws when the file is no picture.
QByteArray encodeAdPicture(const QString& file);

// Saves the form as a new advertisement (`editing` absent) or over the edited one. A picked file is
// encoded by `encodeAdPicture`, uploaded under "ads/" first and becomes the image; otherwise the edited
// advertisement's image stays.
// The replaced image is deleted only after the document no longer names it (failures of that deletion are
// ignored), so a failed save never leaves the advertisement pointing at a deleted file. Throws when the
// upload or the write fails. Answers the advertisement as saved, with its id.
QCoro::Task<models::AdModel> saveAd(AdForm form, std::optional<models::AdModel> editing, QString pickedFile,
                                    QDateTime now);

// Records that the advertisement's campaign delivered at least one message.
QCoro::Task<> markNotificationSent(QString adId);

// Deletes the advertisement and, when its address is the file store's own, its image. An image that cannot
// be found stops the deletion and the advertisement stays; the file itself is removed only once the
// document is gone. Throws when the image is missing or the document cannot be deleted.
QCoro::Task<> deleteAd(QString adId, QString imageUrl);

}  // namespace torvel::ads
