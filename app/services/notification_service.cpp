/*
 * Sets up push and local notifications through the platform plugins and shows notices on request.
 * Its state lives in function-local statics shared by every call: the activator guid, the cloud
 * app initializer and the foreground listener's connection. initialize asks for permission, sets
 * up local notifications with the guid, and sends each foreground push message that has a
 * notification part on to a local notification. Background messages go to a handler that runs the
 * stored initializer first. The guid and the initializer have to be set before initialize and
 * before any background message for them to take effect.
 */
#include "app/services/notification_service.h"

#include <QDebug>
#include <QMetaObject>

#include "platform/plugins/local_notifications/local_notifications.h"
#include "platform/plugins/push_client/push_client.h"

namespace torvel {

using platform::plugins::AuthorizationStatus;
using platform::plugins::LocalNotifications;
using platform::plugins::NotificationIdentity;
using platform::plugins::PermissionOptions;
using platform::plugins::PushClient;
using platform::plugins::RemoteMessage;

namespace {

// A function-local static is made on first use, so a setter called before initialize finds it
// ready whatever the order of static start-up.
QString& activatorGuid() {
    static QString guid;
    return guid;
}

std::function<QCoro::Task<>()>& cloudAppInitializer() {
    static std::function<QCoro::Task<>()> initializer;
    return initializer;
}

QMetaObject::Connection& foregroundListener() {
    static QMetaObject::Connection connection;
    return connection;
}

// Runs without `main` having run, so it brings up the cloud app itself before it logs.
QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage message) {
    // An empty initializer is skipped and the handler only logs the message.
    if (cloudAppInitializer())
        co_await cloudAppInitializer()();
    qDebug().noquote() << QStringLiteral("📩 استلمت إشعار في الخلفية: ") + message.messageId;
}

}  // namespace

QCoro::Task<> NotificationService::initialize() {
    PushClient& messaging = firebaseMessaging();

    const auto settings = co_await messaging.requestPermission(PermissionOptions{});
    // Any status other than authorized is not logged, and the setup goes on the same way.
    if (settings.authorizationStatus == AuthorizationStatus::authorized)
        qDebug().noquote() << QStringLiteral("✅ تم منح إذن الإشعارات");

    // No click callback: clicking a notification does nothing in the program.
    co_await localNotifications().initialize(NotificationIdentity::torvel(activatorGuid()));

    co_await messaging.setForegroundNotificationPresentationOptions(true, true, true);

    // One listener for the process, even if start-up runs again.
    QObject::disconnect(foregroundListener());
    foregroundListener() = QObject::connect(&messaging, &PushClient::messageReceived, &messaging,
                                            [](const RemoteMessage& message) {
                                                if (message.notification)
                                                    showLocalNotification(message);  // started, not awaited
                                            });

    PushClient::onBackgroundMessage(firebaseMessagingBackgroundHandler);
}

QCoro::Task<> NotificationService::showLocalNotification(RemoteMessage message) {
    if (!message.notification)
        co_return;
    const auto& notification = *message.notification;
    // The message's hash code is used as the local notification's id.
    co_await localNotifications().show(message.hashCode(), notification.title, notification.body);
}

QCoro::Task<bool> NotificationService::showNotice(int id, QString title, QString body) {
    LocalNotifications& notifications = localNotifications();
    // Sets up local notifications here with the same identity if initialize has not done so yet,
    // so a notice works even before push setup.
    if (!notifications.isInitialized()) {
        NotificationIdentity identity = NotificationIdentity::torvel(activatorGuid());
        co_await notifications.initialize(std::move(identity));
    }
    std::optional<QString> heading = title;
    std::optional<QString> text = body;
    // The title and body are wrapped as optionals to fit show's parameters, and its answer is
    // returned as it is.
    co_return co_await notifications.show(id, std::move(heading), std::move(text));
}

void NotificationService::setToastActivatorGuid(const QString& guid) {
    activatorGuid() = guid;
}

QString NotificationService::toastActivatorGuid() {
    return activatorGuid();
}

void NotificationService::setCloudAppInitializer(std::function<QCoro::Task<>()> initializer) {
    cloudAppInitializer() = std::move(initializer);
}

LocalNotifications& NotificationService::localNotifications() {
    return LocalNotifications::instance();
}

PushClient& NotificationService::firebaseMessaging() {
    return PushClient::instance();
}

}  // namespace torvel
