#pragma once
// For measuring start-up: with TORVEL_FIRST_FRAME_FD naming an open descriptor, the process writes there the
// steady clock's reading (nanoseconds) when its first widget paints, then closes it. Header-only, so the
// bare reference window of the start-up benchmark reports exactly as the program does.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <string>

namespace win32 {

class FirstFrameProbe : public QObject {
  public:
    FirstFrameProbe(int descriptor, QObject* parent) : QObject(parent), m_descriptor(descriptor) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_descriptor >= 0 && watched->isWidgetType()) {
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
};

// Installs the probe on the running application when the environment names a usable descriptor.
inline void installFirstFrameProbe() {
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("TORVEL_FIRST_FRAME_FD", &valid);
    if (!valid || descriptor < 0 || ::fcntl(descriptor, F_GETFD) < 0)
        return;
    auto* application = QCoreApplication::instance();
    application->installEventFilter(new FirstFrameProbe(descriptor, application));
}

}  // namespace win32
