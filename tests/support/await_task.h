#pragma once
// Runs a task to its end on this thread's event loop and hands back its value or rethrows its error.
// (A task that throws never finishes QCoro::waitFor, so the error is caught inside a coroutine here.)
// Fails instead of hanging when the task has not finished after 20 seconds.

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <exception>
#include <optional>
#include <stdexcept>

namespace torvel::testing {

inline void spinUntilDone(const bool& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done)
        throw std::runtime_error("the awaited call never finished");
}

template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = runner();
    spinUntilDone(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<>&& task) {
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = runner();
    spinUntilDone(done);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace torvel::testing
