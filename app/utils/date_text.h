#pragma once
// Dates as the screens show them.

#include <QDate>
#include <QString>

namespace torvel {

// The period from its first day to its last, "yyyy-MM-dd  ➡️  yyyy-MM-dd", in the reading direction: left
// to right with the arrow pointing right, or on a right-to-left page the first day at the right and the
// arrow pointing left. The digits of each date stay left to right.
QString periodText(const QDate& firstDay, const QDate& lastDay,
                   Qt::LayoutDirection direction = Qt::LeftToRight);

// One day as every screen writes it, in both languages: "yyyy-MM-dd", digits left to right. For a text
// that sets its own direction (a period, a chip of its own).
QString dateText(const QDate& day);
// The same, kept left to right inside a sentence of either direction.
QString dayText(const QDate& day);

}  // namespace torvel
