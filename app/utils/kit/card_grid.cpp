/*
 * Works out the cell size and flow of a card grid from the width a list view can offer, clamping
 * every size to at least one pixel so no division or size becomes zero.
 */
#include "app/utils/kit/card_grid.h"

#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace torvel::kit {

int usableWidth(const QListView* list) {
    int width = list->viewport()->width();
    const QScrollBar* bar = list->verticalScrollBar();
    // While the bar is hidden its room is subtracted in advance, so the width stays the same when
    // it appears.
    if (list->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !bar->isVisible())
        width -= list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // One pixel to spare: a row exactly as wide as the viewport wraps in some styles.
    return std::max(1, width - 1);
}

// Example: width 1000, 3 columns, aspect 1.5, margins 16 give cells 333 wide, a card 317 wide and
// a cell qRound(317 / 1.5) + 16 = 227 tall; the leftover pixel goes unused.
CardGrid cardGrid(int width, int columns, double aspect, int margins) {
    CardGrid grid;
    grid.width = std::max(1, width);
    grid.columns = std::max(1, columns);
    const int cellWidth = std::max(1, grid.width / grid.columns);
    const int cardWidth = std::max(1, cellWidth - margins);
    grid.cell = QSize(cellWidth, qRound(cardWidth / aspect) + margins);
    return grid;
}

void applyCardFlow(QListView* list, const CardGrid& grid) {
    const bool wraps = !grid.isList();
    list->setFlow(wraps ? QListView::LeftToRight : QListView::TopToBottom);
    list->setWrapping(wraps);
}

}  // namespace torvel::kit
