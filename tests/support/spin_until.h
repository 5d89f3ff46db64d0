#pragma once
// Waiting in a test for what the Qt event loop of this thread brings about.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace testsupport {

// Processes events until `done` holds; false after `milliseconds`.
inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 1000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace testsupport
