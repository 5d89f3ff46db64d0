/*
 * Runs the frame's tap action on a completed left click or on an activation key. It also turns the
 * hand cursor and keyboard focus on or off together with the action.
 */
#include "app/utils/tappable_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace torvel {

void TappableFrame::setOnTap(std::function<void()> action) {
    m_onTap = std::move(action);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

void TappableFrame::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the frame counts, so pressing and then dragging out cancels the tap.
    // The event still reaches QFrame either way.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}

void TappableFrame::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_onTap && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        m_onTap();
        // Returning here keeps an activation key from reaching QFrame and the parents; every other
        // key passes on.
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace torvel
