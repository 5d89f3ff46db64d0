// The reference for start-up: a QApplication and one plain window of the program's size, nothing else.
// Like the program, it writes the steady clock's reading (nanoseconds) to TORVEL_FIRST_FRAME_FD when its
// first widget paints.

#include <QApplication>
#include <QWidget>

#include "platform/win32/first_frame_probe.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    win32::installFirstFrameProbe();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Torvel"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
