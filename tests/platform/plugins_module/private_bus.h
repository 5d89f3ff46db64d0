#pragma once
// A private message bus for tests: a dbus-daemon of our own on a socket in a temporary folder, with a fake
// desktop notification server that records every Notify call. The daemon is stopped by the object that
// started it.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace testing_support {

class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Whether the test machine has a dbus-daemon at all.
    static bool daemonAvailable();

    // Starts the daemon; false (with the reason) when it does not come up.
    bool start(QString* why);
    QString address() const { return m_address; }

    // A fresh connection to the bus under `name`; it is closed with the bus.
    QDBusConnection connect(const QString& name);

  private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    // Takes the notification server's name and object path on the bus.
    bool registerOn(QDBusConnection bus);

    const QList<NotifyCall>& calls() const { return m_calls; }
    // What the server says it can do ("body" alone unless set).
    void setCapabilities(const QStringList& capabilities) { m_capabilities = capabilities; }
    // The ids this server handed out, in call order.
    const QList<uint>& givenIds() const { return m_givenIds; }

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();

  private:
    QList<NotifyCall> m_calls;
    QList<uint> m_givenIds;
    QStringList m_capabilities{QStringLiteral("body")};
    uint m_nextId = 100;
};

}  // namespace testing_support
