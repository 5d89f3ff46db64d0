#pragma once
// Runs a task to its end on this thread's event loop and hands back its value or rethrows its error.
// (A task that throws never finishes QCoro::waitFor, so the error is caught inside a coroutine here.)
// Fails instead of hanging when the task has not finished after the tests' patience (eventually.h).

#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>

namespace torvel::testing {

// Runs the event loop until `done` is set; throws after the tests' patience (eventually.h).
void spinUntilDone(const bool& done);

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

// The same for a task without a value (compiled once, in await_task.cpp).
void awaitTask(QCoro::Task<>&& task);

}  // namespace torvel::testing
