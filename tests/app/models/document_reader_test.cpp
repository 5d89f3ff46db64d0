/*
 * Checks DocumentReader, which reads typed values from a stored document and names that document
 * in its errors. One table drives the integer, truncating, real, flag, text and text-list readers
 * through missing, null, matching and mismatched values. Each case expects a value, the caller's
 * fallback or a thrown RecordError. Further tests cover the error message, the lenient and strict
 * date readers, and readingMoment, which takes "now" from a given function or from the toolkit
 * clock.
 */
#include "app/models/document_reader.h"
#include "app/models/record_error.h"
#include "platform/toolkit/clock.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvel::models::test {
namespace {

// Selects which reader readOnce calls for a case.
enum class Reading { Integer, Truncated, Real, Flag, Text, TextList };

struct ReadCase {
    const char* name;
    Reading reading;
    std::optional<EncodableValue> stored;  // std::nullopt: the key is missing
    std::optional<double> expected;        // numbers and flags (1 for true); std::nullopt: the read fails
    const char* expectedText = nullptr;    // texts, and lists joined with "|"
};

// No case stores 42, so a result of 42 can only come from the fallback.
constexpr double kReaderFallback = 42;

// Reads the case's key and reports the result as a number or a text, so one table covers every reader.
std::pair<std::optional<double>, QString> readOnce(const ReadCase& c) {
    // The unrelated "other" key keeps the map non-empty, so a missing "value" is tested as a
    // missing key rather than an empty document.
    EncodableMap map{{"other", "x"}};
    if (c.stored)
        map[EncodableValue("value")] = *c.stored;
    const DocumentReader read("players", map);
    switch (c.reading) {
        case Reading::Integer:
            return {static_cast<double>(read.integer("value", kReaderFallback)), {}};
        case Reading::Truncated:
            return {static_cast<double>(read.truncatedNumber("value", kReaderFallback)), {}};
        case Reading::Real:
            return {read.real("value", kReaderFallback), {}};
        case Reading::Flag:
            // The flag fallback is true, so a stored false reads as 0 and cannot be mistaken for
            // the fallback.
            return {read.flag("value", true) ? 1.0 : 0.0, {}};
        case Reading::Text:
            return {std::nullopt, read.text("value", QStringLiteral("fallback"))};
        case Reading::TextList:
            // Missing and null lists read as empty and join to "", which is the empty result those
            // cases expect.
            return {std::nullopt, read.textList("value").join(u'|')};
    }
    // Reached only for a value outside the enumeration, since every listed case returns above.
    return {};
}

class DocumentReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DocumentReading, ReadsTheKindItAsksForOrFails) {
    const ReadCase& c = GetParam();
    // A case that expects neither a number nor a text must make the reader throw RecordError.
    if (!c.expected && !c.expectedText) {
        EXPECT_THROW(readOnce(c), RecordError);
        return;
    }
    const auto [number, text] = readOnce(c);
    if (c.expectedText)
        EXPECT_EQ(text, QString::fromUtf8(c.expectedText));
    else
        EXPECT_EQ(number, c.expected);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// The integer reader accepts only stored integers and refuses even 7.0. The truncating reader also
// takes reals and cuts toward zero, so -2.7 gives -2 and 0.99 gives 0. It refuses NaN, infinity
// and 1e19, which exceeds the largest 64-bit integer of about 9.22e18. The 2^40 case checks that
// large integers are not narrowed. A text list keeps order and duplicates but fails on any element
// that is not text, null included.
INSTANTIATE_TEST_SUITE_P(
    Values, DocumentReading,
    ::testing::Values(
        ReadCase{"IntegerMissing", Reading::Integer, std::nullopt, kReaderFallback},
        ReadCase{"IntegerNull", Reading::Integer, EncodableValue(), kReaderFallback},
        ReadCase{"IntegerWhole", Reading::Integer, EncodableValue(std::int64_t{7}), 7},
        ReadCase{"IntegerLarge", Reading::Integer, EncodableValue(std::int64_t{1} << 40),
                 double(std::int64_t{1} << 40)},
        ReadCase{"IntegerRefusesReal", Reading::Integer, EncodableValue(7.0), std::nullopt},
        ReadCase{"IntegerRefusesText", Reading::Integer, EncodableValue("7"), std::nullopt},
        ReadCase{"IntegerRefusesFlag", Reading::Integer, EncodableValue(true), std::nullopt},
        ReadCase{"TruncatedMissing", Reading::Truncated, std::nullopt, kReaderFallback},
        ReadCase{"TruncatedWhole", Reading::Truncated, EncodableValue(std::int64_t{17}), 17},
        ReadCase{"TruncatedReal", Reading::Truncated, EncodableValue(17.9), 17},
        ReadCase{"TruncatedNegativeTowardZero", Reading::Truncated, EncodableValue(-2.7), -2},
        ReadCase{"TruncatedBelowOne", Reading::Truncated, EncodableValue(0.99), 0},
        ReadCase{"TruncatedRefusesNaN", Reading::Truncated, EncodableValue(kNaN), std::nullopt},
        ReadCase{"TruncatedRefusesInfinity", Reading::Truncated, EncodableValue(-kInfinity), std::nullopt},
        ReadCase{"TruncatedRefusesBeyond64Bits", Reading::Truncated, EncodableValue(1e19), std::nullopt},
        ReadCase{"TruncatedRefusesText", Reading::Truncated, EncodableValue("17"), std::nullopt},
        ReadCase{"RealMissing", Reading::Real, std::nullopt, kReaderFallback},
        ReadCase{"RealFromInteger", Reading::Real, EncodableValue(std::int64_t{60}), 60.0},
        ReadCase{"RealKeepsFraction", Reading::Real, EncodableValue(72.5), 72.5},
        ReadCase{"RealRefusesText", Reading::Real, EncodableValue("72.5"), std::nullopt},
        ReadCase{"RealRefusesTimestamp", Reading::Real, EncodableValue(Timestamp{5, 0}), std::nullopt},
        ReadCase{"FlagMissing", Reading::Flag, std::nullopt, 1},
        ReadCase{"FlagNull", Reading::Flag, EncodableValue(), 1},
        ReadCase{"FlagFalse", Reading::Flag, EncodableValue(false), 0},
        ReadCase{"FlagRefusesNumber", Reading::Flag, EncodableValue(std::int64_t{0}), std::nullopt},
        ReadCase{"FlagRefusesText", Reading::Flag, EncodableValue("false"), std::nullopt},
        ReadCase{"TextMissing", Reading::Text, std::nullopt, std::nullopt, "fallback"},
        ReadCase{"TextNull", Reading::Text, EncodableValue(), std::nullopt, "fallback"},
        ReadCase{"TextEmptyStaysEmpty", Reading::Text, EncodableValue(""), std::nullopt, ""},
        ReadCase{"TextUtf8", Reading::Text, EncodableValue("تضخيم (Bulking)"), std::nullopt,
                 "تضخيم (Bulking)"},
        ReadCase{"TextRefusesNumber", Reading::Text, EncodableValue(std::int64_t{5}), std::nullopt},
        ReadCase{"TextRefusesBytes", Reading::Text, EncodableValue(platform::engine::Bytes{'a'}),
                 std::nullopt},
        ReadCase{"TextListMissing", Reading::TextList, std::nullopt, std::nullopt, ""},
        ReadCase{"TextListNull", Reading::TextList, EncodableValue(), std::nullopt, ""},
        ReadCase{"TextListInOrder", Reading::TextList, texts({"b", "a", "b"}), std::nullopt, "b|a|b"},
        ReadCase{"TextListRefusesNumberElement", Reading::TextList,
                 EncodableValue(EncodableList{"a", std::int64_t{1}}), std::nullopt},
        ReadCase{"TextListRefusesNullElement", Reading::TextList,
                 EncodableValue(EncodableList{"a", EncodableValue()}), std::nullopt},
        ReadCase{"TextListRefusesText", Reading::TextList, EncodableValue("a"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(DocumentReadingErrors, NameTheDocumentAndTheKey) {
    const EncodableMap map{{"age", "ten"}};
    try {
        DocumentReader("PlayerModel", map).truncatedNumber("age", 0);
        // This line runs only if truncatedNumber returns instead of throwing.
        FAIL() << "a text age was read as a number";
    } catch (const RecordError& error) {
        const std::string message = error.what();
        // The message must carry the document name, the quoted key and the kind that was found,
        // here "string" for the text "ten".
        EXPECT_NE(message.find("PlayerModel"), std::string::npos) << message;
        EXPECT_NE(message.find("\"age\""), std::string::npos) << message;
        EXPECT_NE(message.find("string"), std::string::npos) << message;
    }
}

TEST(DocumentReadingDates, LenientDateTakesTimestampsTextsAndOtherwiseTheFallback) {
    const QDateTime moment = local(2024, 3, 5, 14, 7, 9, 120);
    // Only a stored timestamp or readable ISO text yields a date. Unreadable words, an integer and
    // a missing key all give the fallback without an error.
    const EncodableMap map{
        {"timestamp", Timestamp::fromMilliseconds(moment.toMSecsSinceEpoch())},
        {"text", "2024-03-05T14:07:09.120"},
        {"words", "soon"},
        {"number", std::int64_t{20240305}},
    };
    const DocumentReader read("diets", map);
    const QDateTime fallback = readingTime();
    const QDateTime fromTimestamp = read.lenientDate("timestamp", fallback);
    EXPECT_EQ(fromTimestamp, moment);
    // A timestamp comes back as local time, the same spec that local() builds.
    EXPECT_EQ(fromTimestamp.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(read.lenientDate("text", fallback), moment);
    EXPECT_EQ(read.lenientDate("words", fallback), fallback);
    EXPECT_EQ(read.lenientDate("number", fallback), fallback);
    EXPECT_EQ(read.lenientDate("missing", fallback), fallback);
}

TEST(DocumentReadingDates, StrictDatesFailOnOtherKindsAndUnreadableText) {
    const EncodableMap map{{"timestamp", Timestamp{1, 0}}, {"words", "soon"}, {"null", EncodableValue()}};
    const DocumentReader read("ads", map);
    // Unlike lenientDate, date throws on a Timestamp and on unreadable text, yet a null still
    // gives the fallback. requiredDate has no fallback and throws on both null and a missing key.
    EXPECT_THROW(read.date("timestamp", readingTime()), RecordError);
    EXPECT_THROW(read.date("words", readingTime()), RecordError);
    EXPECT_EQ(read.date("null", readingTime()), readingTime());
    EXPECT_THROW(read.requiredDate("null"), RecordError);
    EXPECT_THROW(read.requiredDate("missing"), RecordError);
}

TEST(ReadingMoment, ComesFromTheGivenFunctionOrTheToolkitClock) {
    EXPECT_EQ(readingMoment(&fixedNow), readingTime());
    // With no function given, readingMoment returns the time of the ManualClock created here,
    // 2030-01-02 03:04:05.
    platform::toolkit::ManualClock clock(local(2030, 1, 2, 3, 4, 5));
    EXPECT_EQ(readingMoment({}), local(2030, 1, 2, 3, 4, 5));
}

}  // namespace
}  // namespace torvel::models::test
