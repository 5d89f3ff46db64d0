#pragma once
// Dates travel as ISO-8601 text of local time without a zone: "2024-03-05T14:07:09.120". Range filters
// compare these texts as text, which orders them by time.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace torvel::models {

// The local date-time as "yyyy-MM-ddTHH:mm:ss.zzz" (a time in another zone is first turned into local time).
// Years outside 0..9999 take a sign and six digits. Throws RecordError for an invalid date-time, which
// has no text form.
QString toIsoText(const QDateTime& time);

// Reads an ISO-8601 date or date-time: "yyyy-MM-dd", optionally followed by "T" or a blank and
// "HH:mm", "HH:mm:ss" or "HH:mm:ss.f…" (digits past milliseconds are dropped), optionally followed by
// "Z" or an offset "+HH:mm", "+HHmm", "+HH" (such a moment is returned in local time). Anything else,
// including out-of-range fields such as a 13th month or the 30th of February, gives no value.
std::optional<QDateTime> parseIsoText(QStringView text);

}  // namespace torvel::models
