#pragma once
// For measuring start-up: with TORVEL_FIRST_FRAME_FD naming an open descriptor, the process writes there the
// steady clock's reading (nanoseconds) when its first widget paints, then closes it. Header-only, so the
// bare reference window of the start-up benchmark reports exactly as the program does, and the module
// reports the first paint of a widget of its own (its splash screen) the same way.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <chrono>
#include <string>

namespace win32 {

class FirstFrameProbe : public QObject {
  public:
    // With `objectName`, only the paint of a widget of that name counts.
    FirstFrameProbe(int descriptor, QObject* parent, QString objectName = QString())
        : QObject(parent), m_descriptor(descriptor), m_objectName(std::move(objectName)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_descriptor >= 0 && watched->isWidgetType() &&
            (m_objectName.isEmpty() || watched->objectName() == m_objectName)) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const std::string line =
                std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "\n";
            [[maybe_unused]] ssize_t written = ::write(m_descriptor, line.data(), line.size());
            ::close(m_descriptor);
            m_descriptor = -1;
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }

  private:
    int m_descriptor;
    QString m_objectName;
};

// Installs a probe on the running application when `variable` names a usable descriptor: it reports the
// first paint of any widget, or with `objectName` of the widget of that name.
inline void installFrameProbe(const char* variable, const QString& objectName = QString()) {
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue(variable, &valid);
    if (!valid || descriptor < 0 || ::fcntl(descriptor, F_GETFD) < 0)
        return;
    auto* application = QCoreApplication::instance();
    application->installEventFilter(new FirstFrameProbe(descriptor, application, objectName));
}

inline void installFirstFrameProbe() {
    installFrameProbe("TORVEL_FIRST_FRAME_FD");
}

}  // namespace win32
