#include "app/utils/date_text.h"

namespace torvel {

QString periodText(const QDate& firstDay, const QDate& lastDay) {
    // A leading left-to-right mark: digits and the arrow carry no direction of their own, so a right-to-left
    // page would otherwise lay the two dates out from the right.
    return QChar(0x200E) + firstDay.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("  \u27A1\uFE0F  ") + lastDay.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace torvel
