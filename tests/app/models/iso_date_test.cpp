/*
 * Checks toIsoText and parseIsoText, which write and read date texts. Writing gives local time as
 * yyyy-MM-ddTHH:mm:ss.zzz, converting other zones to local first and throwing RecordError for an
 * invalid date. Reading accepts shortened and offset forms but refuses anything malformed or out
 * of range, and every accepted text comes back in local time. Round-trip and ordering tests tie
 * the two together: a written text reads back to the same moment, and written texts sort in time
 * order.
 */
#include "app/models/iso_date.h"
#include "app/models/record_error.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

struct WrittenCase {
    const char* name;
    QDateTime time;
    const char* text;
};

class IsoTextWriting : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(IsoTextWriting, WritesLocalTimeWithMilliseconds) {
    EXPECT_EQ(toIsoText(GetParam().time), QString::fromLatin1(GetParam().text));
}

// Years below 1000 are padded to four digits, and a year beyond 9999 is written with a sign and
// six digits, as in +012345.
INSTANTIATE_TEST_SUITE_P(
    Times, IsoTextWriting,
    ::testing::Values(WrittenCase{"Afternoon", local(2024, 3, 5, 14, 7, 9, 120), "2024-03-05T14:07:09.120"},
                      WrittenCase{"Midnight", local(2024, 1, 1), "2024-01-01T00:00:00.000"},
                      WrittenCase{"OneMillisecond", local(2023, 12, 31, 23, 59, 59, 1),
                                  "2023-12-31T23:59:59.001"},
                      WrittenCase{"LeapDay", local(2024, 2, 29, 6, 0, 0, 999), "2024-02-29T06:00:00.999"},
                      WrittenCase{"EarlyYear", local(987, 6, 7, 8, 9, 10), "0987-06-07T08:09:10.000"},
                      WrittenCase{"FarFuture", local(12345, 1, 2), "+012345-01-02T00:00:00.000"}),
    [](const auto& info) { return info.param.name; });

TEST(IsoTextWritingZones, WritesAMomentOfAnotherZoneInLocalTime) {
    const QDateTime utc(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    const QString text = toIsoText(utc);
    // A UTC moment is written as its local-time equivalent, so the text carries no zone yet reads
    // back to the same instant.
    EXPECT_EQ(text, toIsoText(utc.toLocalTime()));
    EXPECT_EQ(parseIsoText(text)->toUTC(), utc);
}

TEST(IsoTextWritingZones, RefusesAnInvalidDateTime) {
    EXPECT_THROW(toIsoText(QDateTime()), RecordError);
}

struct IsoReadCase {
    const char* name;
    const char* text;
    QDateTime expected;  // invalid: the text must be refused
};

class IsoTextReading : public ::testing::TestWithParam<IsoReadCase> {};

TEST_P(IsoTextReading, ReadsOnlyIsoDates) {
    const auto parsed = parseIsoText(QString::fromUtf8(GetParam().text));
    if (!GetParam().expected.isValid()) {
        // gtest evaluates the streamed message only when the expectation fails, that is, when
        // parsed holds a value, so the dereference is reached only then.
        EXPECT_FALSE(parsed.has_value()) << "read as " << parsed->toString(Qt::ISODateWithMs).toStdString();
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    // Comparing milliseconds since the epoch lets a UTC expectation match a parsed local time for
    // the same instant.
    EXPECT_EQ(parsed->toMSecsSinceEpoch(), GetParam().expected.toMSecsSinceEpoch());
    EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
}

// Builds the expected instant for texts that carry a zone.
QDateTime utc(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// Fractions longer than three digits are cut to milliseconds (120456 gives 120), and shorter ones
// are scaled (.5 gives 500). Each offset case names the same instant: 13:30 at +03:30 and 05:00 at
// -0500 are both 10:00 UTC, and midnight of the 6th at +14 is 10:00 UTC on the 5th. Seconds and
// the time part may be left off. An hour alone, an empty fraction, a single-digit month,
// surrounding text or blanks, year zero and non-ASCII digits are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsoTextReading,
    ::testing::Values(
        IsoReadCase{"Milliseconds", "2024-03-05T14:07:09.120", local(2024, 3, 5, 14, 7, 9, 120)},
        IsoReadCase{"Microseconds", "2024-03-05T14:07:09.120456", local(2024, 3, 5, 14, 7, 9, 120)},
        IsoReadCase{"OneFractionDigit", "2024-03-05T14:07:09.5", local(2024, 3, 5, 14, 7, 9, 500)},
        IsoReadCase{"NoFraction", "2024-03-05T14:07:09", local(2024, 3, 5, 14, 7, 9)},
        IsoReadCase{"NoSeconds", "2024-03-05T14:07", local(2024, 3, 5, 14, 7)},
        IsoReadCase{"DateOnly", "2024-03-05", local(2024, 3, 5)},
        IsoReadCase{"BlankSeparator", "2024-03-05 14:07:09.120", local(2024, 3, 5, 14, 7, 9, 120)},
        IsoReadCase{"CommaFraction", "2024-03-05T14:07:09,120", local(2024, 3, 5, 14, 7, 9, 120)},
        IsoReadCase{"Utc", "2024-03-05T10:00:00.000Z", utc(2024, 3, 5, 10, 0)},
        IsoReadCase{"PositiveOffset", "2024-03-05T13:30:00+03:30", utc(2024, 3, 5, 10, 0)},
        IsoReadCase{"NegativeOffsetNoColon", "2024-03-05T05:00:00-0500", utc(2024, 3, 5, 10, 0)},
        IsoReadCase{"HourOffset", "2024-03-06T00:00:00+14", utc(2024, 3, 5, 10, 0)},
        IsoReadCase{"SignedYear", "+012345-01-02T00:00:00.000", local(12345, 1, 2)},
        IsoReadCase{"LeapDay", "2024-02-29T00:00:00.000", local(2024, 2, 29)}, IsoReadCase{"Empty", "", {}},
        IsoReadCase{"Words", "yesterday", {}}, IsoReadCase{"ThirteenthMonth", "2024-13-01T00:00:00.000", {}},
        IsoReadCase{"NoLeapDay", "2023-02-29T00:00:00.000", {}},
        IsoReadCase{"ThirtiethOfFebruary", "2024-02-30", {}}, IsoReadCase{"Hour24", "2024-03-05T24:00:00.000", {}},
        IsoReadCase{"Minute60", "2024-03-05T10:60:00.000", {}},
        IsoReadCase{"Second60", "2024-03-05T10:00:60.000", {}}, IsoReadCase{"ShortMonth", "2024-3-05", {}},
        IsoReadCase{"HourOnly", "2024-03-05T10", {}}, IsoReadCase{"EmptyFraction", "2024-03-05T10:00:00.", {}},
        IsoReadCase{"TrailingText", "2024-03-05T10:00:00.000Zabc", {}},
        IsoReadCase{"LeadingBlank", " 2024-03-05", {}}, IsoReadCase{"TrailingSeparator", "2024-03-05T", {}},
        IsoReadCase{"OffsetBeyondDay", "2024-03-05T10:00:00+24:00", {}}, IsoReadCase{"YearZero", "0000-01-01", {}},
        IsoReadCase{"ArabicDigits", "٢٠٢٤-٠٣-٠٥", {}}),
    [](const auto& info) { return info.param.name; });

class IsoTextRoundTrip : public ::testing::TestWithParam<QDateTime> {};

TEST_P(IsoTextRoundTrip, ReadsBackWhatItWrites) {
    const auto parsed = parseIsoText(toIsoText(GetParam()));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, GetParam());
}

// The cases include year 1, year 9999, a negative year and year 20000, so both the padded and the
// signed year forms must read back unchanged.
INSTANTIATE_TEST_SUITE_P(Times, IsoTextRoundTrip,
                         ::testing::Values(local(2024, 3, 5, 14, 7, 9, 120), local(1, 1, 1),
                                           local(9999, 12, 31, 23, 59, 59, 999), local(2000, 2, 29, 12),
                                           local(1970, 1, 1), local(-44, 3, 15, 12),
                                           local(20000, 6, 1, 1, 2, 3, 4)));

TEST(IsoTextOrder, TextsCompareInTimeOrder) {
    const QList<QDateTime> times{local(2023, 12, 31, 23, 59, 59, 999),
                                 local(2024, 1, 1),
                                 local(2024, 1, 1, 0, 0, 0, 1),
                                 local(2024, 1, 1, 9),
                                 local(2024, 1, 10),
                                 local(2024, 10, 1)};
    // Fixed-width, zero-padded fields make plain text comparison follow time order, down to a
    // one-millisecond difference across a year boundary.
    for (qsizetype i = 1; i < times.size(); ++i)
        EXPECT_LT(toIsoText(times[i - 1]), toIsoText(times[i]));
}

}  // namespace
}  // namespace torvel::models::test
