#pragma once
// Running the event loop from straight-line code: awaiting a cloud call, waiting for a condition, and
// letting a window settle before it is photographed.

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace torvel::screens {

// Processes events until `done` holds; throws when it still does not after `milliseconds`.
void spinUntil(const bool& done, int milliseconds, const char* what);

// Runs a task to its end and hands back its value, or rethrows its error.
template <typename T>
T await(QCoro::Task<T>&& task, const char* what = "a cloud call") {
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
    spinUntil(done, 60000, what);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
void await(QCoro::Task<>&& task, const char* what = "a cloud call");

// Processes events until the condition holds or the time is up; answers the condition.
bool waitFor(const std::function<bool()>& condition, int milliseconds);
// Processes events for the given time.
void pause(int milliseconds);

// How a window came to rest: quiet, or still busy at the bound (and with what).
struct Settling {
    bool quiet = false;
    qint64 elapsed = 0;
    QStringList busy;  // what still moved or turned when the bound was reached
};

// Processes events until the window (and the dialogs over it) is at rest: no queued call delivered for a
// while (live queries, plug-in answers, pictures arriving), no fade, no finite animation running and, unless
// `progressExpected`, no spinner or busy bar shown. Gives up after `boundMilliseconds`.
Settling settle(QWidget* window, bool progressExpected = false, int boundMilliseconds = 8000);

}  // namespace torvel::screens
