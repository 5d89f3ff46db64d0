/*
 * Turns a left click released on a painted card into partClicked, carrying the row and the part
 * that the subclass's tappedPart finds under the pointer.
 */
#include "app/utils/kit/tappable_card_delegate.h"

#include <QMouseEvent>

namespace torvel::kit {

bool TappableCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int part = tappedPart(option.rect, mouse->position().toPoint(), option.direction);
            if (part != 0)
                emit partClicked(index.row(), part);
            // Every left release is consumed, even over part 0, so the base delegate never handles
            // it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace torvel::kit

#include "moc_tappable_card_delegate.cpp"
