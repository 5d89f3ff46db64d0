/*
 * Runs a dbus-daemon of its own for tests, plus a fake notification server to put on it. start()
 * writes a session bus configuration that listens on a socket in a temporary folder. It then
 * launches the daemon with --print-address and --nofork and reads the first line printed as the
 * bus address. connect() opens named connections to that address, and the destructor closes them
 * all before stopping the daemon. FakeNotificationServer records each Notify call and hands out
 * ids from 100 upward, unless the caller asks to replace an existing id.
 */
#include "tests/platform/plugins_module/private_bus.h"

#include <QFile>
#include <QStandardPaths>

#include <sys/prctl.h>
#include <csignal>

namespace testing_support {

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus() {
    // Connections are closed before the daemon stops, so none is left pointing at a dead socket.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        // The daemon is asked to end first and killed only if it has not exited within five
        // seconds.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

bool PrivateBus::daemonAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

// The caller must pass a non-null why, since every failure path writes through it without a check.
bool PrivateBus::start(QString* why) {
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // No service folders: nothing on this bus is started on demand, so a missing server stays missing.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // The default policy lets any connection send anywhere, eavesdrop and own any name, so a test
    // can claim the notification server's name without further setup.
    file.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(m_dir.path())
            .toUtf8());
    // The file is closed before the daemon starts so the whole configuration is on disk when the
    // daemon reads it.
    file.close();

    // The daemon goes with the test process even when a test crashes.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                    QStringLiteral("--nofork")});
    if (!m_daemon.waitForStarted(5000)) {
        *why = QStringLiteral("dbus-daemon does not start");
        return false;
    }
    // The address may arrive on standard output in pieces, so the loop waits until a whole line is
    // buffered. It fails with the daemon's error output if five seconds pass with nothing new.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(5000)) {
            *why = QStringLiteral("dbus-daemon prints no address: ") +
                   QString::fromLocal8Bit(m_daemon.readAllStandardError());
            return false;
        }
    }
    // Only the first line is taken; an address that is empty after trimming counts as failure,
    // with nothing written to why.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString& name) {
    // The name is recorded first so the destructor can disconnect it by name.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

// Exports every slot on the standard object path, then claims the well-known name. The name is not
// requested when the object cannot be registered, because && stops at the first false.
bool FakeNotificationServer::registerOn(QDBusConnection bus) {
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout) {
    m_calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // A nonzero replacesId is returned as it is and uses up no new id; otherwise ids count up from
    // 100. For example, calls with 0, 0 and 7 answer 100, 101 and 7.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_givenIds.append(id);
    return id;
}

QStringList FakeNotificationServer::GetCapabilities() {
    return m_capabilities;
}

}  // namespace testing_support

#include "moc_private_bus.cpp"
