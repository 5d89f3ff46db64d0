/*
 * Gives each RemoteMessage a serial from a process-wide atomic counter, which hashCode falls back
 * on when the message has no id. It implements the desktop push client as coroutines that finish
 * at once with fixed answers. The background handler lives in one function-local static, so
 * onBackgroundMessage and backgroundMessageHandler share it without a PushClient instance.
 */
#include "platform/plugins/push_client/push_client.h"

#include <QHash>
#include <atomic>

namespace platform::plugins {

namespace {

// Starts at 1 and is incremented atomically, so messages built on different threads still get
// distinct serials; a copy keeps the serial of the message it was copied from.
std::atomic<quint64> g_nextSerial{1};

BackgroundMessageHandler& storedHandler() {
    static BackgroundMessageHandler handler;
    return handler;
}

}  // namespace

RemoteMessage::RemoteMessage() : m_serial(g_nextSerial++) {}

RemoteMessage::RemoteMessage(QString id, std::optional<RemoteNotification> notification_, QVariantMap data_)
    : messageId(std::move(id)),
      notification(std::move(notification_)),
      data(std::move(data_)),
      m_serial(g_nextSerial++) {}

int RemoteMessage::hashCode() const {
    const quint64 hash = messageId.isEmpty() ? qHash(m_serial) : qHash(messageId);
    // Folds the upper bits of the 64-bit hash into the low ones, then masks to 31 bits so the int
    // is never negative.
    return static_cast<int>((hash ^ (hash >> 31) ^ (hash >> 62)) & 0x7fffffffu);
}

PushClient& PushClient::instance() {
    static PushClient client;
    return client;
}

QCoro::Task<NotificationSettings> PushClient::requestPermission(PermissionOptions) {
    co_return NotificationSettings{AuthorizationStatus::authorized};
}

QCoro::Task<> PushClient::setForegroundNotificationPresentationOptions(bool, bool, bool) {
    co_return;
}

QCoro::Task<std::optional<QString>> PushClient::getToken() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteMessage>> PushClient::getInitialMessage() {
    co_return std::nullopt;
}

void PushClient::onBackgroundMessage(BackgroundMessageHandler handler) {
    storedHandler() = std::move(handler);
}

const BackgroundMessageHandler& PushClient::backgroundMessageHandler() {
    return storedHandler();
}

}  // namespace platform::plugins

#include "moc_push_client.cpp"
