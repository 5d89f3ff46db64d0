/*
 * Tests the message codec through round trips, piecewise writing, rejection of malformed input,
 * selective map reads and truncation. Each round-trip value must decode equal, keep its kind, keep
 * a double's exact bits and re-encode to the same bytes. Writing lists, maps and texts piece by
 * piece must give the same bytes as encoding the whole value, and both must append after bytes
 * already in the buffer. Each malformed byte sequence must raise CodecError from decodeMessage,
 * and also from decodeMapMessage when placed as a map value, whether that value is built or passed
 * over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/engine/message_codec.h"

using namespace platform::engine;

namespace {

// name becomes the generated test name; value is the case's value.
struct RoundTripCase {
    const char* name;
    EncodableValue value;
};

// Wraps the integer 1 in depth single-item lists: nested(0) is 1 and nested(2) is [[1]]. With
// kMaxNestingDepth this is the deepest value that must round-trip, and malformedCases builds
// exactly one level more.
EncodableValue nested(int depth) {
    EncodableValue value(1);
    for (int i = 0; i < depth; ++i)
        value = EncodableValue(EncodableList{value});
    return value;
}

std::vector<RoundTripCase> roundTripCases() {
    // The map mixes text, integer, double and null values with a non-text key (7), and is reused
    // inside the ArrayRemove sentinel case.
    EncodableMap document{{EncodableValue("name"), EncodableValue("نادي الأبطال")},
                          {EncodableValue("age"), EncodableValue(std::int64_t{25})},
                          {EncodableValue("weight"), EncodableValue(80.0)},
                          {EncodableValue("notes"), EncodableValue()},
                          {EncodableValue(7), EncodableValue(true)}};
    // Covers both int64 extremes, doubles whose bits matter (negative zero, NaN, infinity,
    // denormal), text with an embedded NUL and non-ASCII text, every sentinel kind, and the
    // deepest nesting allowed; DoubleWhole checks that 30.0 is not narrowed to an integer.
    return {
        {"Null", EncodableValue()},
        {"False", EncodableValue(false)},
        {"True", EncodableValue(true)},
        {"IntZero", EncodableValue(std::int64_t{0})},
        {"IntMin", EncodableValue(std::numeric_limits<std::int64_t>::min())},
        {"IntMax", EncodableValue(std::numeric_limits<std::int64_t>::max())},
        {"DoubleWhole", EncodableValue(30.0)},
        {"DoubleNegativeZero", EncodableValue(-0.0)},
        {"DoubleInfinity", EncodableValue(std::numeric_limits<double>::infinity())},
        {"DoubleNaN", EncodableValue(std::numeric_limits<double>::quiet_NaN())},
        {"DoubleDenormal", EncodableValue(std::numeric_limits<double>::denorm_min())},
        {"EmptyText", EncodableValue(std::string())},
        {"LongText", EncodableValue(std::string(300, 'x'))},  // its length takes two bytes
        {"ArabicText", EncodableValue("تم إنهاء الجلسة")},
        {"TextWithNul", EncodableValue(std::string("a\0b", 3))},
        {"Bytes", EncodableValue(Bytes{0, 255, 128, 7})},
        {"Timestamp", EncodableValue(Timestamp{1765700000, 999'999'999})},
        {"TimestampBeforeEpoch", EncodableValue(Timestamp{-62135596800, 0})},
        {"EmptyList", EncodableValue(EncodableList{})},
        {"LongList", EncodableValue(EncodableList(200, EncodableValue("row")))},
        {"MixedList",
         EncodableValue(EncodableList{EncodableValue(1), EncodableValue(1.0), EncodableValue("1")})},
        {"Map", EncodableValue(document)},
        {"ServerTimestamp", EncodableValue(WriteSentinel{WriteSentinel::Kind::ServerTimestamp, {}})},
        {"IncrementInt", EncodableValue(WriteSentinel{WriteSentinel::Kind::Increment, {EncodableValue(1)}})},
        {"IncrementDouble",
         EncodableValue(WriteSentinel{WriteSentinel::Kind::Increment, {EncodableValue(0.5)}})},
        {"DeleteField", EncodableValue(WriteSentinel{WriteSentinel::Kind::DeleteField, {}})},
        {"ArrayUnion", EncodableValue(WriteSentinel{WriteSentinel::Kind::ArrayUnion,
                                                    {EncodableValue("a"), EncodableValue(2)}})},
        {"ArrayRemove",
         EncodableValue(WriteSentinel{WriteSentinel::Kind::ArrayRemove, {EncodableValue(document)}})},
        {"BelowField", EncodableValue(WriteSentinel{WriteSentinel::Kind::BelowField,
                                                    {EncodableValue("maxWorkouts"), EncodableValue(100)}})},
        {"DeepestAllowed", nested(kMaxNestingDepth)},
    };
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes a value as large-message writers do: lists, maps and texts piece by piece, the rest whole.
void writeInPieces(const EncodableValue& value, Bytes& out) {
    // Each branch mirrors the shape encodeMessageTo writes: a list or map header with its count,
    // then each item recursively, with a map key before its value in map order. Text goes through
    // encodeTextTo, and every other kind, sentinels included, is encoded whole.
    if (const auto* list = value.getIf<EncodableList>()) {
        encodeListStart(list->size(), out);
        for (const auto& item : *list)
            writeInPieces(item, out);
    } else if (const auto* map = value.getIf<EncodableMap>()) {
        encodeMapStart(map->size(), out);
        for (const auto& [key, item] : *map) {
            writeInPieces(key, out);
            writeInPieces(item, out);
        }
    } else if (const auto* text = value.getIf<std::string>()) {
        encodeTextTo(*text, out);
    } else {
        encodeMessageTo(value, out);
    }
}

// Raw bytes are compared because == treats -0.0 as equal to 0.0 and NaN as unequal to itself, so
// only this check shows that the sign and NaN bits survive.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST_P(CodecRoundTrip, DecodesWhatItEncodedBitForBit) {
    const EncodableValue& value = GetParam().value;
    Bytes bytes = encodeMessage(value);
    EncodableValue decoded = decodeMessage(bytes);
    EXPECT_EQ(decoded, value);
    EXPECT_EQ(decoded.index(), value.index()) << "the kind must survive (int stays int, double stays double)";
    if (value.is<double>())
        EXPECT_TRUE(sameBits(decoded.as<double>(), value.as<double>()));
    // Re-encoding the decoded value must reproduce the bytes exactly, so encoding is
    // deterministic, map entry order included.
    EXPECT_EQ(encodeMessage(decoded), bytes);
}

TEST_P(CodecRoundTrip, WrittenPieceByPieceGivesTheSameBytes) {
    const EncodableValue& value = GetParam().value;
    Bytes pieces{0xAB};  // appended after what the buffer holds
    writeInPieces(value, pieces);
    Bytes whole{0xAB};
    encodeMessageTo(value, whole);
    EXPECT_EQ(pieces, whole);
    // With the leading 0xAB removed, the appended bytes must equal encodeMessage's output, so
    // appending and encoding into a fresh buffer agree.
    EXPECT_EQ(Bytes(whole.begin() + 1, whole.end()), encodeMessage(value));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CodecRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, KeepsIntAndDoubleApartInMaps) {
    // The values 30 and 30.0 sit in the same map; after decoding, indexing by text key must give
    // an integer and a double, and a key that is absent gives a null value without throwing.
    EncodableMap map{{EncodableValue("a"), EncodableValue(30)}, {EncodableValue("b"), EncodableValue(30.0)}};
    EncodableValue decoded = decodeMessage(encodeMessage(EncodableValue(map)));
    EXPECT_TRUE(decoded["a"].is<std::int64_t>());
    EXPECT_TRUE(decoded["b"].is<double>());
    EXPECT_TRUE(decoded["missing"].isNull());
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
};

class CodecRejects : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CodecRejects, MalformedInputWithAnError) {
    EXPECT_THROW(decodeMessage(GetParam().bytes), CodecError);
}

// A map read that builds only some entries still checks the ones it passes over (all but the uniqueness of
// keys inside them), whatever it keeps.
TEST_P(CodecRejects, MalformedValuesAlsoWhereAMapReadPassesOverThem) {
    // The duplicate-key input is the one case a map read may accept when it passes over the value,
    // so it is skipped here; the fuzzer makes the same exception.
    if (std::string(GetParam().name) == "DuplicateMapKey")
        GTEST_SKIP() << "keys inside a value passed over are not compared";
    // The bytes form a two-entry map: the text key kept with an integer value, then the text key
    // skip. The malformed bytes are appended as the value of skip.
    Bytes map{9, 2, 5, 4, 'k', 'e', 'p', 't', 3, 1, 0, 0, 0, 0, 0, 0, 0, 5, 4, 's', 'k', 'i', 'p'};
    map.insert(map.end(), GetParam().bytes.begin(), GetParam().bytes.end());
    // When keepAll is false only kept is built and the bad value is passed over; when it is true
    // both entries are built. CodecError is required either way.
    for (bool keepAll : {false, true}) {
        EXPECT_THROW(decodeMapMessage(
                         map.data(), map.size(),
                         [&](const EncodableValue& key) { return keepAll || key == EncodableValue("kept"); }),
                     CodecError)
            << (keepAll ? "keeping all" : "keeping one");
    }
}

std::vector<MalformedCase> malformedCases() {
    // tooDeep holds kMaxNestingDepth + 1 single-item list headers, one level past
    // nested(kMaxNestingDepth), which the round trip accepts.
    Bytes tooDeep;
    for (int i = 0; i <= kMaxNestingDepth; ++i) {
        tooDeep.push_back(8);  // list
        tooDeep.push_back(1);  // of one
    }
    tooDeep.push_back(0);
    // Each case breaks input in one way: truncation, an unknown tag, sizes that overflow or never
    // end, invalid UTF-8, counts beyond the data, a duplicate key, a missing map value, a
    // timestamp out of range, an unknown sentinel, trailing bytes and excess nesting.
    return {
        {"Empty", {}},
        {"UnknownTag", {42}},
        {"TruncatedInt", {3, 1, 2, 3}},
        {"TruncatedDouble", {4, 0, 0}},
        {"TextLongerThanMessage", {5, 10, 'a', 'b'}},
        {"HugeSize", {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"SizeNeverEnds", {6, 0x80, 0x80, 0x80}},
        {"InvalidUtf8", {5, 2, 0xC3, 0x28}},
        {"Utf8Surrogate", {5, 3, 0xED, 0xA0, 0x80}},
        {"OverlongUtf8", {5, 2, 0xC0, 0xAF}},
        {"ListCountBeyondData", {8, 5, 0}},
        {"DuplicateMapKey", {9, 2, 5, 1, 'a', 0, 5, 1, 'a', 0}},
        {"MapMissingValue", {9, 1, 5, 1, 'a'}},
        {"TimestampNanosOutOfRange", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xCA, 0x9A, 0x3B}},
        {"UnknownSentinel", {10, 9, 0}},
        {"TrailingBytes", {0, 0}},
        {"NestedTooDeep", tooDeep},
    };
}

INSTANTIATE_TEST_SUITE_P(Malformed, CodecRejects, ::testing::ValuesIn(malformedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, AMapReadBuildsOnlyTheEntriesItKeeps) {
    // The entries that are passed over include a list holding a map, bytes and a timestamp, an
    // increment sentinel and non-ASCII text, so the reader must step over every kind it skips.
    EncodableMap map{{EncodableValue("startDate"), EncodableValue("2024-03-30T12:00:00.000")},
                     {EncodableValue("duration"), EncodableValue(30)},
                     {EncodableValue("meals"),
                      EncodableValue(EncodableList{
                          EncodableValue(EncodableMap{{EncodableValue("n"), EncodableValue(2.5)}}),
                          EncodableValue(Bytes{1, 2}), EncodableValue(Timestamp{5, 6})})},
                     {EncodableValue("inc"),
                      EncodableValue(WriteSentinel{WriteSentinel::Kind::Increment, {EncodableValue(1)}})},
                     {EncodableValue("notes"), EncodableValue("اشرب الماء")},
                     {EncodableValue(7), EncodableValue(true)}};
    const Bytes bytes = encodeMessage(EncodableValue(map));
    // The predicate keeps two text keys plus any integer key, so the result must hold exactly
    // startDate, duration and the key 7.
    const auto kept = [](const EncodableValue& key) {
        return key == EncodableValue("startDate") || key == EncodableValue("duration") ||
               key.is<std::int64_t>();
    };
    EXPECT_EQ(decodeMapMessage(bytes.data(), bytes.size(), kept),
              EncodableValue(EncodableMap{{EncodableValue("startDate"), map[EncodableValue("startDate")]},
                                          {EncodableValue("duration"), EncodableValue(30)},
                                          {EncodableValue(7), EncodableValue(true)}}));
    // A predicate that keeps everything must give the same map as a full decode.
    EXPECT_EQ(decodeMapMessage(bytes.data(), bytes.size(), [](const EncodableValue&) { return true; }),
              EncodableValue(map));
    const Bytes list = encodeMessage(EncodableValue(EncodableList{EncodableValue(1)}));
    // A valid message whose top level is a list, not a map, is still refused.
    EXPECT_THROW(decodeMapMessage(list.data(), list.size(), kept), CodecError);
    // Every proper prefix must fail, including prefixes that end inside entries the read passes
    // over, where nothing is being built.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_THROW(decodeMapMessage(bytes.data(), length, kept), CodecError) << "length " << length;
}

// Each length from 0 up to one byte short must raise CodecError, never read past the end or return
// a partial value. Length 0 is the Empty case.
TEST(Codec, EveryTruncationOfAValidMessageFailsCleanly) {
    EncodableMap map{
        {EncodableValue("list"), EncodableValue(EncodableList{EncodableValue(1.5), EncodableValue("نص")})},
        {EncodableValue("at"), EncodableValue(Timestamp{5, 6})},
        {EncodableValue("inc"),
         EncodableValue(WriteSentinel{WriteSentinel::Kind::Increment, {EncodableValue(1)}})}};
    Bytes bytes = encodeMessage(EncodableValue(map));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_THROW(decodeMessage(bytes.data(), length), CodecError) << "length " << length;
    }
}
