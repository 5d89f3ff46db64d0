#pragma once
// Waiting in a test for what the Qt event loop of this thread brings about.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "tests/support/eventually.h"

namespace testsupport {

// Processes events until `done` holds; false after `limit`.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace testsupport
