#pragma once
// Waiting in a screen test for what the Qt event loop brings about: as long as the tests' patience, which a
// passing test never waits out, however busy the machine.

#include <QTest>
#include <chrono>

#include "tests/support/eventually.h"

namespace testsupport {

// Turns the event loop until `done` holds; false once the patience ran out.
template <typename Predicate>
bool waitFor(Predicate done) {
    return QTest::qWaitFor(
        std::move(done),
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count()));
}

// The patience in the milliseconds Qt's own waits take (QSignalSpy::wait).
constexpr int patienceMs() {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
}

}  // namespace testsupport
