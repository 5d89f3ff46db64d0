#pragma once
// An advertisement sent as a push message to the players it targets: chosen by gym and goal in the store,
// by age and weight bounds here, one message per device token through the backend's relay.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/models/ad_model.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::ads {

// The players an advertisement can reach: its gym when it has one, its goal unless none or "الكل".
cloud::Query campaignQuery(const models::AdModel& ad);

// The player's device token when he passes the advertisement's age and weight bounds (a bound of 0 or less
// is none) and has a device; the age is any stored number truncated to whole years, the weight the stored
// value's text read as a number, both 0 when missing or unreadable.
std::optional<QString> campaignToken(const models::AdModel& ad, const cloud::EncodableMap& player);

// The tokens of the players read, in their order; a token held by two players comes twice.
QStringList campaignTokens(const models::AdModel& ad, const std::vector<cloud::DocumentSnapshot>& players);

struct CampaignResult {
    // False when the campaign ended before sending: no matching player with a device, or a failure of the
    // query or the relay (both only logged).
    bool sent = false;
    int delivered = 0;  // messages answered with status 200
};

// Sends the advertisement, as saved, to its audience with `imageUrl` and `body` (the translated
// "default_ad_body" when empty). Never throws.
QCoro::Task<CampaignResult> sendTargetedNotification(models::AdModel ad, QString imageUrl, QString body);

}  // namespace torvel::ads
