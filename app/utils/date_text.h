#pragma once
// Dates as the screens show them. A screen writes its dates as "yyyy/MM/dd" unless its description names
// another pattern; the digits are 0 to 9 and read left to right in both languages.

#include <QDate>
#include <QString>

namespace torvel {

// How wide the arrow between a period's two days is drawn: the emoji arrow with two blanks each side (the
// editors' and the bill's periods) or the plain arrow with one (the cards of the histories).
enum class PeriodArrow { Wide, Plain };

// A period from its first day to its last, each day already written, in the page's reading direction: the
// first day comes first and the arrow points from it to the last day, so on a left-to-right page "first ➡
// last", and on a right-to-left page the first day stands at the right and the arrow points left (⬅). The
// digits of each date stay left to right. The period is isolated from the text around it, so that a label
// may put an icon or words before it. Every screen joins two dates through this one rule.
QString periodBetween(const QString& firstDay, const QString& lastDay, Qt::LayoutDirection direction,
                      PeriodArrow arrow = PeriodArrow::Plain);

// The period from its first day to its last as "yyyy-MM-dd  ➡️  yyyy-MM-dd", by periodBetween.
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
