// The reference for start-up: a QApplication and one plain window of the program's size, nothing else.
// Like the program, it writes the steady clock's reading (nanoseconds) to TORVEL_FIRST_FRAME_FD when its
// first widget paints.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <string>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("TORVEL_FIRST_FRAME_FD", &valid);
    if (valid && descriptor >= 0 && ::fcntl(descriptor, F_GETFD) >= 0)
        application.installEventFilter(new FirstFrameProbe(descriptor, &application));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Torvel"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
