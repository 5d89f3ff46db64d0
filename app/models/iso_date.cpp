/*
 * Converts between QDateTime and ISO-8601 text. The writer always emits local time to the
 * millisecond with no zone. The reader accepts a wider set of forms and returns local time. Years
 * written with a sign and six digits match the reader's year group, so text from toIsoText parses
 * back.
 */
#include "app/models/iso_date.h"

#include "app/models/record_error.h"

#include <QRegularExpression>

namespace torvel::models {

QString toIsoText(const QDateTime& time) {
    if (!time.isValid())
        throw RecordError("an invalid date-time has no ISO text");
    // Turning every moment into local time first gives all stored texts one zone, which is what
    // lets text order match time order.
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    const int year = date.year();
    QString yearText;
    // Examples: year 987 gives "0987", -44 gives "-0044", and 12345 gives "+012345".
    if (year >= 0 && year <= 9999)
        yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    else if (year < 0 && year >= -9999)
        yearText = QStringLiteral("-%1").arg(-year, 4, 10, QLatin1Char('0'));
    else
        yearText =
            QStringLiteral("%1%2").arg(year < 0 ? '-' : '+').arg(std::abs(year), 6, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(yearText)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'))
        .arg(clock.msec(), 3, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseIsoText(QStringView text) {
    // Groups: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 fraction, 8 the whole zone, 9
    // offset sign, 10 offset hours, 11 offset minutes. The static pattern is compiled once and
    // shared by later calls.
    static const QRegularExpression pattern(QStringLiteral(R"(^([+-]\d{6}|-?\d{4})-(\d\d)-(\d\d))"
                                                           R"((?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)"
                                                           R"((Z|z|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;

    auto number = [&](int group) { return match.capturedView(group).toInt(); };
    // toInt accepts the leading sign of a six-digit year. QDate rejects impossible dates such as
    // month 13 or 30 February, so these give no value.
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    QTime clock(0, 0);
    if (match.hasCaptured(4)) {
        int milliseconds = 0;
        if (match.hasCaptured(7)) {
            // The fraction is cut or padded to three digits: ".5" gives "500" (500 ms), and
            // ".123456" gives "123".
            const QString fraction = match.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
            milliseconds = fraction.toInt();
        }
        const int seconds = match.hasCaptured(6) ? number(6) : 0;
        clock = QTime(number(4), number(5), seconds, milliseconds);
        if (!clock.isValid())
            return std::nullopt;
    }

    // Text without a zone is taken as local time as it stands.
    if (!match.hasCaptured(8)) {
        const QDateTime local(date, clock, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }

    // "Z" fills group 8 but not group 9, so the offset stays 0 (UTC). "+0530" gives 19800 seconds
    // and "-03" gives -10800.
    int offsetSeconds = 0;
    if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = match.hasCaptured(11) ? number(11) : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    const QDateTime moment(date, clock, Qt::OffsetFromUTC, offsetSeconds);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toLocalTime();
}

}  // namespace torvel::models
