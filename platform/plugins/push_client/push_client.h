#pragma once
// The module's push-messaging client. On the desktop nothing delivers push messages to the program, so the
// client is silent: a permission request is answered "authorized", there is no device token and no message
// that opened the program, the foreground presentation request does nothing, the signals never fire and a
// background handler is only kept, never called.

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace platform::plugins {

enum class AuthorizationStatus { authorized, denied, notDetermined, provisional };

// What the caller asks to be allowed; the defaults ask for alerts, badges and sounds.
struct PermissionOptions {
    bool alert = true;
    bool announcement = false;
    bool badge = true;
    bool carPlay = false;
    bool criticalAlert = false;
    bool provisional = false;
    bool sound = true;
};

struct NotificationSettings {
    AuthorizationStatus authorizationStatus = AuthorizationStatus::notDetermined;
};

// The visible part of a push message; either text may be absent.
struct RemoteNotification {
    std::optional<QString> title;
    std::optional<QString> body;
};

class RemoteMessage {
  public:
    RemoteMessage();
    RemoteMessage(QString messageId, std::optional<RemoteNotification> notification, QVariantMap data = {});

    QString messageId;
    std::optional<RemoteNotification> notification;
    QVariantMap data;

    // A non-negative 31-bit number that tells messages apart: taken from the message id when there is
    // one, otherwise from the message itself (copies of one message share it, two messages differ).
    int hashCode() const;

  private:
    quint64 m_serial;
};

using BackgroundMessageHandler = std::function<QCoro::Task<>(RemoteMessage)>;

class PushClient : public QObject {
    Q_OBJECT
  public:
    // The client of the default cloud app, created on first use.
    static PushClient& instance();

    QCoro::Task<NotificationSettings> requestPermission(PermissionOptions options = {});
    QCoro::Task<> setForegroundNotificationPresentationOptions(bool alert, bool badge, bool sound);
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage();

    // Keeps the handler (a later one replaces it); nothing calls it on the desktop.
    static void onBackgroundMessage(BackgroundMessageHandler handler);
    static const BackgroundMessageHandler& backgroundMessageHandler();

  signals:
    // A message that arrived while the program runs in the foreground.
    void messageReceived(const platform::plugins::RemoteMessage& message);
    // A message whose notification the user opened.
    void messageOpenedApp(const platform::plugins::RemoteMessage& message);
    void tokenRefreshed(const QString& token);

  private:
    PushClient() = default;
};

}  // namespace platform::plugins
