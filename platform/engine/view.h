#pragma once
// The engine's view: the widget the module draws into, embedded by the host in its window.

#include <QPointer>
#include <QWidget>

#include "platform/engine/embedding/embedding.h"

namespace platform::engine {

class View : public QWidget, public embedding::View {
    Q_OBJECT
  public:
    explicit View(QWidget* parent = nullptr);

    // Shows `content` (taking ownership) in place of what was shown before.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Deletes what the view shows, and what it showed before and has not deleted yet, now: the engine
    // lets the module's screens go while the channels and plug-ins they use are still there.
    void releaseContent();

    // The window handle the host embeds.
    HWND nativeWindow() override;

  signals:
    void contentChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<QWidget> m_content;
};

}  // namespace platform::engine
