#pragma once
// A frame that acts like a button: a left click inside it or Return, Enter or Space while it has focus runs
// its tap action. Without an action it reacts to nothing.

#include <QFrame>
#include <functional>

namespace torvel {

class TappableFrame : public QFrame {
  public:
    using QFrame::QFrame;

    // Sets the action, with the pointing-hand cursor and keyboard focus while there is one.
    void setOnTap(std::function<void()> action);
    bool isTappable() const { return static_cast<bool>(m_onTap); }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void()> m_onTap;
};

}  // namespace torvel
