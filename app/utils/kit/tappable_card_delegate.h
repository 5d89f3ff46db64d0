#pragma once
// A delegate for painted cards that have parts a tap can reach (a switch, an edit or a delete button, the
// card itself): a left click released over a card reports the part it hit, so the screen acts on it.

#include <QStyledItemDelegate>

namespace torvel::kit {

class TappableCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The part of the card drawn in `rect` under `point`, as the subclass numbers its parts; 0 for none
    // (outside the card).
    virtual int tappedPart(const QRect& rect, const QPoint& point, Qt::LayoutDirection direction) const = 0;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  signals:
    void partClicked(int row, int part);
};

}  // namespace torvel::kit
