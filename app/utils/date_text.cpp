#include "app/utils/date_text.h"

namespace torvel {

QString periodText(const QDate& firstDay, const QDate& lastDay, Qt::LayoutDirection direction) {
    // A leading mark sets the paragraph's direction: digits and the arrow carry none of their own, so the
    // button's page would otherwise decide where each date goes.
    const bool rtl = direction == Qt::RightToLeft;
    return QChar(rtl ? 0x200F : 0x200E) + isoDateText(firstDay) +
           (rtl ? QStringLiteral("  \u2B05\uFE0F  ") : QStringLiteral("  \u27A1\uFE0F  ")) +
           isoDateText(lastDay);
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
