#include "app/utils/date_text.h"

namespace torvel {

QString periodBetween(const QString& firstDay, const QString& lastDay, Qt::LayoutDirection direction,
                      PeriodArrow arrow) {
    // The isolate sets the period's own direction: digits and the arrow carry none, so the text around it
    // would otherwise decide where each date goes.
    const bool rtl = direction == Qt::RightToLeft;
    const QString glyph = rtl ? QStringLiteral("\u2B05") : QStringLiteral("\u27A1");
    const QString joint = arrow == PeriodArrow::Wide
                              ? QStringLiteral("  ") + glyph + QStringLiteral("\uFE0F  ")
                              : QStringLiteral(" ") + glyph + QStringLiteral(" ");
    return QChar(rtl ? 0x2067 : 0x2066) + firstDay + joint + lastDay + QChar(0x2069);
}

QString periodText(const QDate& firstDay, const QDate& lastDay, Qt::LayoutDirection direction) {
    return periodBetween(isoDateText(firstDay), isoDateText(lastDay), direction, PeriodArrow::Wide);
}

// QDate::toString with a pattern writes in the C locale: the same digits whatever the interface language.
QString dateText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy/MM/dd"));
}

QString isoDateText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString monthDayText(const QDate& day) {
    return day.toString(QStringLiteral("MM/dd"));
}

}  // namespace torvel
