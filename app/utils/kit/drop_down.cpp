/*
 * Re-places the list the base class just opened. It adds the entries' heights row by row and keeps
 * the longest run of whole entries that fits the window together with the list's frame. It then
 * puts the list below the box, above it, or against the window's bottom, and keeps it inside the
 * window sideways.
 */
#include "app/utils/kit/drop_down.h"

#include <QAbstractItemView>
#include <algorithm>

namespace torvel::kit {

void DropDown::showPopup() {
    QComboBox::showPopup();
    QWidget* list = view()->window();
    // Only a list that is its own visible window, with at least one entry, is moved.
    if (list == window() || !list->isVisible() || count() == 0)
        return;
    const QRect area(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    // The list's frame and margins around the entries.
    const int chrome = list->height() - view()->viewport()->height();
    int entries = 0;
    int fitting = 0;
    for (int row = 0; row < count(); ++row) {
        const int entry = view()->sizeHintForRow(row);
        entries += entry;
        if (chrome + entries <= area.height())
            fitting = entries;
    }
    const int height = chrome + fitting;

    const QPoint boxTop = mapToGlobal(QPoint(0, 0));
    const int below = area.bottom() + 1 - (boxTop.y() + this->height());
    const int above = boxTop.y() - area.top();
    int top = 0;
    // Example: a box ending at 500 in a window ending at 800 leaves 300 below. A 320-high list
    // then opens above if 320 fit there, and otherwise ends at the window's bottom (top 480).
    if (height <= below)
        top = boxTop.y() + this->height();
    else if (height <= above)
        top = boxTop.y() - height;
    else
        top = std::max(area.top(), area.bottom() + 1 - height);
    const int left =
        std::clamp(list->x(), area.left(), std::max(area.left(), area.right() + 1 - list->width()));
    list->setGeometry(left, top, list->width(), height);
    view()->scrollTo(view()->currentIndex(), QAbstractItemView::EnsureVisible);
}

}  // namespace torvel::kit

#include "moc_drop_down.cpp"
