#include "app/utils/date_text.h"

namespace torvel {

QString periodText(const QDate& firstDay, const QDate& lastDay, Qt::LayoutDirection direction) {
    // A leading mark sets the paragraph's direction: digits and the arrow carry none of their own, so the
    // button's page would otherwise decide where each date goes.
    const bool rtl = direction == Qt::RightToLeft;
    return QChar(rtl ? 0x200F : 0x200E) + dateText(firstDay) +
           (rtl ? QStringLiteral("  \u2B05\uFE0F  ") : QStringLiteral("  \u27A1\uFE0F  ")) +
           dateText(lastDay);
}

QString dateText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dayText(const QDate& day) {
    return QChar(0x2066) + dateText(day) + QChar(0x2069);
}

}  // namespace torvel
