/*
 * Sends an ad as a push notification to the players it targets. campaignQuery narrows the
 * `players` collection on the server by tenant and goal; campaignToken then filters each player
 * locally by age and weight and takes its fcm_token; sendTargetedNotification runs both, relays
 * one message per token and counts deliveries. An exception thrown anywhere in the send is logged
 * and yields an unsent result.
 */
#include "app/screens/admin/ad_campaign.h"

#include <QDebug>
#include <cmath>
#include <exception>
#include <limits>

#include "app/services/push_envelope.h"

namespace torvel::ads {

namespace {

using platform::engine::EncodableValue;

const QString kEveryGoal = QStringLiteral("الكل");

// Whole numbers pass through and a real is truncated toward zero, so 29.9 reads as 29; a
// non-finite or oversized real, or any other kind, reads as 0.
qint64 wholeYears(const EncodableValue& value) {
    if (const auto* whole = value.getIf<std::int64_t>())
        return *whole;
    if (const auto* real = value.getIf<double>()) {
        // 9.0e18 stays below the qint64 limit of about 9.22e18, so the cast cannot overflow.
        if (!std::isfinite(*real) || std::abs(*real) > 9.0e18)
            return 0;
        return static_cast<qint64>(std::trunc(*real));
    }
    return 0;
}

double numberOf(const EncodableValue& value) {
    if (const auto* whole = value.getIf<std::int64_t>())
        return static_cast<double>(*whole);
    if (const auto* real = value.getIf<double>())
        return std::isfinite(*real) ? *real : 0.0;
    // Text is read as a number after trimming, so " 72.5 " gives 72.5; text that does not parse
    // gives 0.
    if (const auto* text = value.getIf<std::string>()) {
        bool ok = false;
        const double read = QString::fromStdString(*text).trimmed().toDouble(&ok);
        return ok && std::isfinite(read) ? read : 0.0;
    }
    return 0.0;
}

bool outside(double value, double low, double high) {
    // A bound of 0 or less means no bound: with low 60 and high 0, a value of 55 is outside and
    // 120 is inside.
    return (low > 0 && value < low) || (high > 0 && value > high);
}

}  // namespace

cloud::Query campaignQuery(const models::AdModel& ad) {
    cloud::Query query = cloud::Store::instance().collection("players");
    if (ad.targetTenantId)
        query = query.where("tenantId", cloud::Op::Equal, EncodableValue(ad.targetTenantId->toStdString()));
    // A goal equal to kEveryGoal adds no filter, so players of every goal match.
    if (ad.targetGoal && *ad.targetGoal != kEveryGoal)
        query = query.where("goal", cloud::Op::Equal, EncodableValue(ad.targetGoal->toStdString()));
    return query;
}

std::optional<QString> campaignToken(const models::AdModel& ad, const cloud::EncodableMap& player) {
    static const EncodableValue missing;
    auto field = [&player](const char* key) -> const EncodableValue& {
        const auto found = player.find(EncodableValue(key));
        return found == player.end() ? missing : found->second;
    };
    const qint64 age = wholeYears(field("age"));
    // A player without an age reads as 0, so any minimum age above 0 excludes them.
    if ((ad.minAge > 0 && age < ad.minAge) || (ad.maxAge > 0 && age > ad.maxAge))
        return std::nullopt;
    if (outside(numberOf(field("weight")), ad.minWeight, ad.maxWeight))
        return std::nullopt;
    // A player who passes the filters is still skipped without a text token, or with an empty one.
    const auto* token = field("fcm_token").getIf<std::string>();
    if (token == nullptr || token->empty())
        return std::nullopt;
    return QString::fromStdString(*token);
}

QStringList campaignTokens(const models::AdModel& ad, const std::vector<cloud::DocumentSnapshot>& players) {
    QStringList tokens;
    for (const auto& player : players) {
        if (auto token = campaignToken(ad, player.data))
            tokens.append(*token);
    }
    return tokens;
}

QCoro::Task<CampaignResult> sendTargetedNotification(models::AdModel ad, QString imageUrl, QString body) {
    CampaignResult result;
    try {
        const cloud::QuerySnapshot players = co_await campaignQuery(ad).get();
        const QStringList tokens = campaignTokens(ad, players.documents);
        if (tokens.isEmpty()) {
            qDebug().noquote() << QStringLiteral(
                "⚠️ لا يوجد لاعبين مطابقين للشروط لإرسال الإشعار.");
            co_return result;
        }
        ad.imageUrl = imageUrl;
        ad.notificationBody = body;
        // One relay operation: one access token for the whole run, one request per token in order.
        const QList<int> statuses = co_await push::sendPush(tokens, push::adNotificationEnvelope(ad));
        // `sent` records that the relay ran, even when no message was delivered.
        result.sent = true;
        for (int i = 0; i < statuses.size(); ++i) {
            // Status 200 counts as delivered and status 0 is logged with its 1-based position; any
            // other status is neither counted nor logged.
            if (statuses[i] == 200)
                ++result.delivered;
            else if (statuses[i] == 0)
                qDebug().noquote()
                    << QStringLiteral("Failed to send to token: message %1 was not delivered").arg(i + 1);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Notification Error: ") + QString::fromUtf8(error.what());
    }
    co_return result;
}

}  // namespace torvel::ads
