#pragma once
// Runs a step of start-up once a page is on screen: on the turn after the page's first paint, or after a
// second if the page is not drawn by then (a hidden window, a desktop nobody looks at). Used by the
// module's entry and by the application it loads, each with its own copy.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace torvel {

class AfterFirstPaint : public QObject {
  public:
    static constexpr int kLatestStartMilliseconds = 1000;

    AfterFirstPaint(QWidget* page, std::function<void()> then) : QObject(page), m_then(std::move(then)) {
        page->installEventFilter(this);
        QTimer::singleShot(kLatestStartMilliseconds, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A paint while the window is still hidden (a grab, a render) is not the window's first frame.
        if (event->type() == QEvent::Paint && m_then && static_cast<QWidget*>(watched)->isVisible())
            QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

  private:
    void run() {
        if (!m_then)
            return;
        auto then = std::move(m_then);
        m_then = nullptr;
        then();
    }

    std::function<void()> m_then;
};

}  // namespace torvel
