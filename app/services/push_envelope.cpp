/*
 * Builds the JSON bodies of the three push messages the app sends and passes them to the messaging
 * client. Each builder fills a notification, a data and an android object and hands them to
 * envelope, which nests them under "message" and adds the android priority. Because Json is
 * nlohmann's ordered_json, keys come out in the order they are set, so the order of assignments in
 * each builder is the order receivers see. Unless a caller passes its own, the click action is the
 * installation option read through the cloud app.
 */
#include "app/services/push_envelope.h"

#include <nlohmann/json.hpp>

#include "app/models/ad_model.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/toolkit/localization.h"

namespace torvel::push {

namespace {

using Json = nlohmann::ordered_json;

// Every builder sets the android channel_id to this one value.
constexpr const char* kChannelId = "high_importance_channel";

// nlohmann's dump expects UTF-8 strings, and QString::toStdString gives UTF-8, so every text goes
// through here before it is stored.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// "message" holds notification, data and android in this order; the relay adds "token" before them.
QByteArray envelope(Json notification, Json data, Json androidNotification) {
    // priority is set before notification, so the android object dumps as priority, then
    // notification.
    Json android;
    android["priority"] = "HIGH";
    android["notification"] = std::move(androidNotification);
    Json message;
    message["notification"] = std::move(notification);
    message["data"] = std::move(data);
    message["android"] = std::move(android);
    Json body;
    body["message"] = std::move(message);
    // A dump without an indent gives compact text on one line.
    return QByteArray::fromStdString(body.dump());
}

}  // namespace

QString clickActionSetting() {
    return cloud::CloudApp::instance().option(QStringLiteral("messaging.clickAction"));
}

QByteArray adNotificationEnvelope(const models::AdModel& ad, const QString& clickAction) {
    // value_or sends a missing notificationBody and an empty one down the same path, so both get
    // the translated default.
    const QString text = ad.notificationBody.value_or(QString());
    const QString body = text.isEmpty() ? platform::toolkit::tr(QStringLiteral("default_ad_body")) : text;

    Json notification;
    notification["title"] = utf8(ad.title);
    notification["body"] = utf8(body);
    notification["image"] = utf8(ad.imageUrl);

    Json data;
    data["type"] = kAdNotification;
    data["click_action"] = utf8(clickAction);
    data["ad_id"] = utf8(ad.id);
    data["target_url"] = utf8(ad.targetUrl);

    Json android;
    android["channel_id"] = kChannelId;
    android["image"] = utf8(ad.imageUrl);
    return envelope(std::move(notification), std::move(data), std::move(android));
}

QByteArray adminMessageEnvelope(const QString& gymName, const QString& body, const QString& imageUrl,
                                const QString& clickAction) {
    // One test decides all three picture keys, so they are either all present or all absent.
    const bool withPicture = !imageUrl.isEmpty();

    Json notification;
    notification["title"] = utf8(gymName);
    notification["body"] = utf8(body);
    if (withPicture)
        notification["image"] = utf8(imageUrl);

    Json data;
    data["type"] = kAdminMessage;
    data["click_action"] = utf8(clickAction);
    if (withPicture)
        data["image_url"] = utf8(imageUrl);

    Json android;
    android["channel_id"] = kChannelId;
    if (withPicture)
        android["image"] = utf8(imageUrl);
    return envelope(std::move(notification), std::move(data), std::move(android));
}

QByteArray helpRequestEnvelope(const QString& playerName, const QString& exerciseName,
                               const QString& clickAction) {
    Json notification;
    notification["title"] = utf8(platform::toolkit::tr(QStringLiteral("notification_help_title")));
    // With player "Ana" and exercise "Squat" the body reads "Ana", a space, the translated help
    // text, a space, then "Squat".
    notification["body"] =
        utf8(playerName + QLatin1Char(' ') + platform::toolkit::tr(QStringLiteral("notification_help_body")) +
             QLatin1Char(' ') + exerciseName);

    // The help request has always listed click_action first; receivers do not care about the order.
    Json data;
    data["click_action"] = utf8(clickAction);
    data["type"] = kHelpRequest;
    data["player_name"] = utf8(playerName);
    data["exercise"] = utf8(exerciseName);

    Json android;
    android["channel_id"] = kChannelId;
    // Only the help request sets sound, visibility and icon on the android notification.
    android["sound"] = "default";
    android["default_sound"] = true;
    android["visibility"] = "public";
    android["icon"] = "@mipmap/launcher_icon";
    return envelope(std::move(notification), std::move(data), std::move(android));
}

QCoro::Task<QList<int>> sendPush(const QStringList& tokens, const QByteArray& envelope) {
    // An empty token list returns an empty status list without calling Messaging::send.
    if (tokens.isEmpty())
        co_return QList<int>();
    co_return co_await cloud::Messaging::send(tokens, envelope);
}

}  // namespace torvel::push
