#pragma once
// Desktop notifications for the module, shown by the desktop's notification server over the session bus
// (org.freedesktop.Notifications). Without a session bus or a notification server the client stays quiet:
// nothing is shown, nothing throws, and at most one debug line says why. Calls never wait on the bus.

#include <qcoro/qcorotask.h>
#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace platform::plugins {

// How the application presents itself to the desktop's notification server.
struct NotificationIdentity {
    QString displayName;
    QString applicationId;
    QString toastActivatorGuid;
    std::optional<QString> iconPath;

    // "Torvel", "com.norbexa.torvel", the given activator GUID and no icon.
    static NotificationIdentity torvel(const QString& toastActivatorGuid);
};

class LocalNotifications {
  public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    // How long a Notify call may stay unanswered before it counts as failed.
    static constexpr int kCallTimeoutMs = 5000;

    // A client of the user's session bus, looked up when it is initialised.
    LocalNotifications();
    // A client of the given bus (a private one in tests); a disconnected bus means "no bus".
    explicit LocalNotifications(const QDBusConnection& bus);
    ~LocalNotifications();
    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

    // The program-wide client, created on first use; `setInstance` points it at another client (not
    // owned; nullptr goes back to the program's own).
    static LocalNotifications& instance();
    static void setInstance(LocalNotifications* client);

    // Takes the identity and finds the bus. Never fails; answers whether a session bus is there.
    QCoro::Task<bool> initialize(NotificationIdentity identity);

    bool isInitialized() const { return m_initialized; }
    const NotificationIdentity& identity() const { return m_identity; }

    // Texts longer than this many characters are cut (with an ellipsis) before they are sent.
    static constexpr int kMaxTextLength = 1000;

    // Shows a plain two-line notification under the caller's id; showing the same id again replaces the
    // notification the server still shows for it. Absent texts are shown empty. The texts are shown as
    // they are written: a server that reads markup in the body gets it escaped. Answers whether the
    // server took it; false before initialize, without a bus or without a server.
    QCoro::Task<bool> show(int id, std::optional<QString> title, std::optional<QString> body);

    // The server's id of the notification last shown under the caller's id, once the server answered.
    std::optional<uint> shownAs(int id) const;

  private:
    // What a call still touches when it finishes; shared with calls in flight, so the client may go
    // before the server answers.
    struct Shown {
        // The caller's ids → the ids the server gave the notifications it shows.
        QHash<int, uint> serverIds;
        // Whether the server reads markup in a body; asked once, before the first notification.
        std::optional<bool> bodyMarkup;
        bool reported = false;
        void reportOnce(const QString& reason);
    };

    std::optional<QDBusConnection> m_bus;
    bool m_useSessionBus = false;
    bool m_initialized = false;
    NotificationIdentity m_identity;
    std::shared_ptr<Shown> m_shown = std::make_shared<Shown>();
};

}  // namespace platform::plugins
