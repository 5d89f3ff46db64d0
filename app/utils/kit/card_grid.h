#pragma once
// Cards in a list view laid out by width: a grid of cells of one size when there is room for two columns
// or more, a list of rows as wide as the view below that. The directories and the advertisement grid choose
// their columns with `columnsFor` and lay their cells out here, so that every grid of cards switches at the
// same widths and fills the width it has.

#include <QSize>

class QListView;

namespace torvel::kit {

struct CardGrid {
    int columns = 1;
    int width = 0;  // the width the cells share
    QSize cell;     // the cell of one card

    // One column: a list whose rows may take the height their cards need.
    bool isList() const { return columns < 2; }
};

// The width a list view's cards can share: its viewport, less the room of the vertical scroll bar while the
// bar is not shown yet, so that the bar's arrival never pushes the last card of a row to the next one.
int usableWidth(const QListView* list);

// `columns` cells across `width` pixels. The card in a cell is `aspect` times as wide as it is tall;
// `margins` is the room around it in its cell, both sides together, which does not keep the aspect.
CardGrid cardGrid(int width, int columns, double aspect, int margins = 0);

// Makes `list` flow as `grid` says: left to right with wrapping for two columns or more, top to bottom for
// a list.
void applyCardFlow(QListView* list, const CardGrid& grid);

}  // namespace torvel::kit
