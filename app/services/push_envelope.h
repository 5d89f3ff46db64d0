#pragma once
// The body of the push messages the app sends: {"message": {notification, data, android}} as JSON text,
// keys in the order the receiving apps were written against. The backend's relay puts "token" in front of
// each recipient's copy and holds the credential, so neither ever passes through here.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace torvel::models {
struct AdModel;
}

namespace torvel::push {

inline constexpr const char* kAdNotification = "ad_notification";
inline constexpr const char* kAdminMessage = "admin_message";
inline constexpr const char* kHelpRequest = "help_request";

// The value the members' mobile app expects in "click_action": the installation's setting.
QString clickActionSetting();

// An advertisement campaign's message. The body is the ad's notification text, or the translated
// "default_ad_body" when it has none; "image" is always sent, empty for an ad without a picture.
QByteArray adNotificationEnvelope(const models::AdModel& ad,
                                  const QString& clickAction = clickActionSetting());

// A gym's message to its members. `body` already has the sender's placeholders filled in; an empty
// `imageUrl` sends no picture keys at all.
QByteArray adminMessageEnvelope(const QString& gymName, const QString& body, const QString& imageUrl,
                                const QString& clickAction = clickActionSetting());

// A player's call to his coach from an exercise.
QByteArray helpRequestEnvelope(const QString& playerName, const QString& exerciseName,
                               const QString& clickAction = clickActionSetting());

// Sends one envelope to every token through the relay; answers the HTTP status per token, in order
// (200 means delivered, 0 that the service could not be reached). Throws when the relay cannot send at
// all (no credential, no access token).
QCoro::Task<QList<int>> sendPush(const QStringList& tokens, const QByteArray& envelope);

}  // namespace torvel::push
