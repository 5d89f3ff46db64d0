/*
 * Runs the event loop on the calling thread until a flag is set, and builds the value-less
 * awaitTask on that loop: a wrapper coroutine records any error and sets the flag, and the error
 * is rethrown once the loop stops.
 */
#include "tests/support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <stdexcept>

#include "tests/support/eventually.h"

namespace torvel::testing {

void spinUntilDone(const bool& done) {
    QElapsedTimer timer;
    timer.start();
    // Each processEvents pass is capped at 20 ms, so the deadline of kPatience is checked often
    // even when events keep arriving.
    while (!done && timer.elapsed() < std::chrono::milliseconds(testsupport::kPatience).count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done)
        throw std::runtime_error("the awaited call never finished");
}

void awaitTask(QCoro::Task<>&& task) {
    std::exception_ptr error;
    bool done = false;
    // Catching inside the runner stores the error, so it can be rethrown on the caller's stack
    // after the loop returns.
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    // running holds the coroutine while the loop spins; the lambda captures by reference, which is
    // why this frame must outlive it.
    QCoro::Task<> running = runner();
    spinUntilDone(done);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace torvel::testing
