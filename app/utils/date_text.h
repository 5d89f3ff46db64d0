#pragma once
// Dates as the screens show them. A screen writes its dates as "yyyy/MM/dd" unless its description names
// another pattern; the digits are 0 to 9 and read left to right in both languages.

#include <QDate>
#include <QString>

namespace torvel {

// The period from its first day to its last, "yyyy-MM-dd  ➡️  yyyy-MM-dd", in the reading direction: left
// to right with the arrow pointing right, or on a right-to-left page the first day at the right and the
// arrow pointing left. The digits of each date stay left to right.
QString periodText(const QDate& firstDay, const QDate& lastDay,
                   Qt::LayoutDirection direction = Qt::LeftToRight);

// One day as the screens write it: "yyyy/MM/dd".
QString dateText(const QDate& day);
// One day where a screen names the ISO pattern (an editor's end date, the advertisement dialog's period):
// "yyyy-MM-dd".
QString isoDateText(const QDate& day);
// Month and day alone (an advertisement's end badge, the reports' range): "MM/dd".
QString monthDayText(const QDate& day);

}  // namespace torvel
