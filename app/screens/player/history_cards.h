#pragma once
// Pieces of the archive cards: an unfolding card (a header button over a body that starts folded), the
// tinted meal row and the date chip.

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace torvel::player {

struct FoldingCard {
    QFrame* card;
    QVBoxLayout* body;
};
FoldingCard foldingCard(const QString& badge, const QColor& badgeColor, const QString& title,
                        QWidget* subtitle, double scale, QWidget* parent);
// A labelled text on a 5 % tint of `color`; nothing for an empty text.
QWidget* mealItem(const QString& label, const QString& text, const QColor& color, double scale);
QLabel* dateChip(const QString& text, const QColor& color, double scale);

}  // namespace torvel::player
