#pragma once
// Connects the push-messaging client to the desktop: asks for the notification permission, sets up the
// desktop notifications under the application's identity and shows every foreground push message that
// carries a notification. Everything is static and lives for the process.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

namespace platform::plugins {
class LocalNotifications;
class PushClient;
class RemoteMessage;
}  // namespace platform::plugins

namespace torvel {

class NotificationService {
  public:
    // Run once during start-up. A failure of the permission request or the presentation request ends it
    // with that error.
    static QCoro::Task<> initialize();

    // The installation's toast activator GUID (setting "notifications.toastActivatorGuid"), given to the
    // desktop notifications by `initialize`; set it before.
    static void setToastActivatorGuid(const QString& guid);
    static QString toastActivatorGuid();

    // Shows a desktop notice with a title and a body under `id` (a later notice with the same id replaces
    // it). Answers whether the desktop took it; quiet (false) without a notification server.
    static QCoro::Task<bool> showNotice(int id, QString title, QString body);

    // How the background handler brings up the default cloud app before it logs; unset, it only logs.
    static void setCloudAppInitializer(std::function<QCoro::Task<>()> initializer);

  private:
    static QCoro::Task<> showLocalNotification(platform::plugins::RemoteMessage message);
    static platform::plugins::LocalNotifications& localNotifications();
    static platform::plugins::PushClient& firebaseMessaging();
};

}  // namespace torvel
