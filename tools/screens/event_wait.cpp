/*
 * Helpers that run the Qt event loop until something finishes or a time runs out. spinUntil,
 * waitFor and pause process events in slices of 20 ms; await runs a QCoro task inside a wrapper
 * coroutine that records its exception and a done flag, and spins for up to 60 seconds. settle
 * joins an application-wide event filter, ActivityWatch, with a scan of the window and its dialogs
 * for running animations, spinners and busy bars. It reports quiet once nothing is busy, no queued
 * call or layout request has arrived for 400 ms and at least 250 ms have passed; at the bound it
 * reports what was still busy.
 */
#include "tools/screens/event_wait.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QWidget>

#include "app/utils/spinner.h"
#include "platform/toolkit/navigator.h"

namespace torvel::screens {

namespace {

constexpr int kQuietMilliseconds = 400;
constexpr int kLeastMilliseconds = 250;

// Notes the last time a queued call or a layout request was delivered anywhere in the program: the answers
// of the plug-ins, live-query snapshots and loaded pictures all arrive that way.
class ActivityWatch : public QObject {
  public:
    ActivityWatch() {
        m_last.start();
        qApp->installEventFilter(this);
    }
    ~ActivityWatch() override { qApp->removeEventFilter(this); }

    // Milliseconds since construction or since the last queued call or layout request.
    qint64 quietFor() const { return m_last.elapsed(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter only notes the time: it passes every event on and consumes none.
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::LayoutRequest)
            m_last.restart();
        return QObject::eventFilter(watched, event);
    }

  private:
    QElapsedTimer m_last;
};

// An unnamed animation whose parent is named "login" gives "QPropertyAnimation in login" for a
// QPropertyAnimation; with no name up the chain, just the class name.
QString describe(const QObject* object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    for (const QObject* at = object; at != nullptr; at = at->parent()) {
        if (!at->objectName().isEmpty())
            return name + QStringLiteral(" in ") + at->objectName();
    }
    return name;
}

// The window and the visible windows (dialogs) that belong to it.
QList<QWidget*> windowsOf(QWidget* window) {
    // A dialog counts when its parent widget's window is this window; hidden ones are left out.
    QList<QWidget*> windows{window};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && top->parentWidget() != nullptr &&
            top->parentWidget()->window() == window)
            windows << top;
    }
    return windows;
}

QStringList busyParts(QWidget* window, bool progressExpected) {
    QStringList busy;
    if (auto* navigator = qobject_cast<platform::toolkit::Navigator*>(window);
        navigator != nullptr && navigator->isTransitioning())
        busy << QStringLiteral("a fade between screens");
    for (QWidget* top : windowsOf(window)) {
        for (const QAbstractAnimation* animation : top->findChildren<QAbstractAnimation*>()) {
            // A busy bar's own style animation never ends; the bar is judged below.
            if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1 &&
                qobject_cast<const QProgressBar*>(animation->parent()) == nullptr)
                busy << QStringLiteral("animation ") + describe(animation);
        }
        // When progress is expected, spinners and busy bars are not counted, but animations and
        // the fade still are.
        if (progressExpected)
            continue;
        for (const Spinner* spinner : top->findChildren<Spinner*>()) {
            if (spinner->isVisible())
                busy << QStringLiteral("spinner ") + describe(spinner);
        }
        for (const QProgressBar* bar : top->findChildren<QProgressBar*>()) {
            // A maximum of 0 is a bar without a known end, the one that keeps moving.
            if (bar->isVisible() && bar->maximum() == 0)
                busy << QStringLiteral("busy bar ") + describe(bar);
        }
    }
    return busy;
}

}  // namespace

void spinUntil(const bool& done, int milliseconds, const char* what) {
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A time-out throws, naming what was awaited; a finished task never reaches here.
    if (!done)
        throw std::runtime_error(std::string(what) + " never finished");
}

void await(QCoro::Task<>&& task, const char* what) {
    std::exception_ptr error;
    bool done = false;
    // `done` is set after the catch, so a task that throws also ends the wait, and await rethrows
    // its exception.
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    // `running` holds the wrapper coroutine alive while spinUntil drives the loop.
    QCoro::Task<> running = runner();
    spinUntil(done, 60000, what);
    if (error)
        std::rethrow_exception(error);
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void pause(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

Settling settle(QWidget* window, bool progressExpected, int boundMilliseconds) {
    ActivityWatch watch;
    QElapsedTimer timer;
    timer.start();
    Settling result;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Objects released with deleteLater are destroyed before the scan, so a closing widget is
        // not counted as busy.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList busy = busyParts(window, progressExpected);
        if (busy.isEmpty() && watch.quietFor() >= kQuietMilliseconds &&
            timer.elapsed() >= kLeastMilliseconds) {
            result.quiet = true;
            break;
        }
        if (timer.elapsed() >= boundMilliseconds) {
            result.busy = busy;
            if (busy.isEmpty())
                result.busy << QStringLiteral("queued calls that never stopped");
            break;
        }
    }
    result.elapsed = timer.elapsed();
    return result;
}

}  // namespace torvel::screens
