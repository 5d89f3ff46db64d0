/*
 * Builds an AdModel from a stored `ads` document, reading each field through one DocumentReader
 * tagged "AdModel" and filling gaps with the defaults in document_keys.h.
 */
#include "app/models/ad_model.h"

#include "app/models/document_keys.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace key = ad_keys;

AdModel AdModel::fromMap(const EncodableMap& map, const QString& id, const NowFunction& now) {
    const DocumentReader read("AdModel", map);
    // Taken once so the three date defaults share one instant: read at moment T, a document with
    // none of them gets createdAt and startDate T and endDate T plus seven days.
    const QDateTime readAt = readingMoment(now);
    AdModel ad;
    ad.id = id;
    ad.title = read.text(key::kTitle);
    ad.imageUrl = read.text(key::kImageUrl);
    ad.targetUrl = read.text(key::kTargetUrl);
    ad.isActive = read.flag(key::kIsActive, defaults::kFlag);
    ad.createdAt = read.date(key::kCreatedAt, readAt);
    ad.startDate = read.date(key::kStartDate, readAt);
    ad.endDate = read.date(key::kEndDate, readAt.addDays(defaults::kAdVisibleDays));
    ad.targetTenantId = read.optionalText(key::kTargetTenantId);
    ad.targetBranch = read.optionalText(key::kTargetBranch);
    ad.minAge = read.truncatedNumber(key::kMinAge, 0);
    ad.maxAge = read.truncatedNumber(key::kMaxAge, 0);
    ad.minWeight = read.real(key::kMinWeight, 0.0);
    ad.maxWeight = read.real(key::kMaxWeight, 0.0);
    ad.targetGoal = read.optionalText(key::kTargetGoal);
    ad.priority = read.truncatedNumber(key::kPriority, defaults::kAdPriority);
    ad.clicks = read.truncatedNumber(key::kClicks, 0);
    ad.notificationClicks = read.truncatedNumber(key::kNotificationClicks, 0);
    ad.sendNotification = read.flag(key::kSendNotification, false);
    ad.notificationTimes = read.textList(key::kNotificationTimes);
    ad.notificationBody = read.optionalText(key::kNotificationBody);
    // The value is dropped; the read stays only so that notificationSent is checked for its kind
    // like the kept fields.
    read.flag(key::kNotificationSent, false);
    return ad;
}

}  // namespace torvel::models
