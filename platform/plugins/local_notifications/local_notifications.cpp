#include "platform/plugins/local_notifications/local_notifications.h"

#include <qcoro/qcorodbuspendingreply.h>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDebug>
#include <QFileInfo>
#include <QVariantMap>

namespace platform::plugins {

namespace {

LocalNotifications* g_override = nullptr;

// True when there is a session bus to talk to. Without an address in the environment and without the
// per-user socket the bus library would try to start a bus of its own, which is not ours to do.
bool sessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

// The text cut to the length a notification shows, never inside a character.
QString shortened(const QString& text) {
    if (text.size() <= LocalNotifications::kMaxTextLength)
        return text;
    qsizetype cut = LocalNotifications::kMaxTextLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

}  // namespace

NotificationIdentity NotificationIdentity::torvel(const QString& toastActivatorGuid) {
    return {QStringLiteral("Torvel"), QStringLiteral("com.norbexa.torvel"), toastActivatorGuid, std::nullopt};
}

LocalNotifications::LocalNotifications() : m_useSessionBus(true) {}

LocalNotifications::LocalNotifications(const QDBusConnection& bus) : m_bus(bus) {}

LocalNotifications::~LocalNotifications() = default;

LocalNotifications& LocalNotifications::instance() {
    if (g_override)
        return *g_override;
    static LocalNotifications client;
    return client;
}

void LocalNotifications::setInstance(LocalNotifications* client) {
    g_override = client;
}

QCoro::Task<bool> LocalNotifications::initialize(NotificationIdentity identity) {
    m_identity = std::move(identity);
    m_initialized = true;
    if (m_useSessionBus && !m_bus) {
        if (sessionBusExpected())
            m_bus = QDBusConnection::sessionBus();
    }
    const bool connected = m_bus && m_bus->isConnected();
    if (!connected)
        m_shown->reportOnce(QStringLiteral("no session bus"));
    co_return connected;
}

QCoro::Task<bool> LocalNotifications::show(int id, std::optional<QString> title,
                                           std::optional<QString> body) {
    if (!m_initialized || !m_bus || !m_bus->isConnected())
        co_return false;

    // Only these are used after a wait: the client may be gone by then.
    const std::shared_ptr<Shown> shown = m_shown;
    QDBusConnection bus = *m_bus;
    const NotificationIdentity identity = m_identity;
    if (!shown->bodyMarkup) {
        // A server that reads markup in bodies would turn "<b>" or "&lt;" typed by a user into formatting;
        // one that does not shows the text as it is (the notification protocol's capabilities).
        auto ask =
            QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                           QLatin1String(kInterface), QStringLiteral("GetCapabilities"));
        QDBusPendingReply<QStringList> capabilities = bus.asyncCall(ask, kCallTimeoutMs);
        co_await capabilities;
        if (capabilities.isError()) {
            shown->reportOnce(capabilities.error().message());
            co_return false;
        }
        shown->bodyMarkup = capabilities.value().contains(QStringLiteral("body-markup"));
    }
    QString shownBody = shortened(body.value_or(QString()));
    if (*shown->bodyMarkup)
        shownBody = shownBody.toHtmlEscaped();

    auto message = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                  QLatin1String(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!identity.applicationId.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), identity.applicationId);
    message << identity.displayName << shown->serverIds.value(id, 0u) << identity.iconPath.value_or(QString())
            << shortened(title.value_or(QString())) << shownBody << QStringList() << hints << qint32(-1);

    QDBusPendingReply<uint> reply = bus.asyncCall(message, kCallTimeoutMs);
    co_await reply;
    // From here on only `shown` is used: the client may be gone.
    if (reply.isError()) {
        shown->reportOnce(reply.error().message());
        co_return false;
    }
    shown->serverIds.insert(id, reply.value());
    co_return true;
}

std::optional<uint> LocalNotifications::shownAs(int id) const {
    const auto found = m_shown->serverIds.constFind(id);
    if (found == m_shown->serverIds.constEnd())
        return std::nullopt;
    return *found;
}

void LocalNotifications::Shown::reportOnce(const QString& reason) {
    if (reported)
        return;
    reported = true;
    qDebug().noquote() << "Desktop notifications are off:" << reason;
}

}  // namespace platform::plugins
