#pragma once
// Dates as the screens show them.

#include <QDate>
#include <QString>

namespace torvel {

// "yyyy-MM-dd  ➡️  yyyy-MM-dd", always read from the first day to the last, in Arabic pages too.
QString periodText(const QDate& firstDay, const QDate& lastDay);

}  // namespace torvel
