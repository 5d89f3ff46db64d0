/*
 * Checks the conversion between QColor and its stored text. Writing gives "0x" plus eight
 * lowercase hex digits, alpha first. Reading accepts only that prefixed hex form and returns a
 * fallback color for anything else. A round trip then confirms that every channel survives writing
 * and reading back.
 */
#include "app/models/color_text.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

struct WrittenColor {
    const char* name;
    QRgb argb;
    const char* text;
};

class ColorTextWriting : public ::testing::TestWithParam<WrittenColor> {};

TEST_P(ColorTextWriting, WritesEightLowerCaseDigitsAlphaFirst) {
    EXPECT_EQ(toColorText(QColor::fromRgba(GetParam().argb)), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorTextWriting,
                         ::testing::Values(WrittenColor{"Blue", 0xff2196f3, "0xff2196f3"},
                                           WrittenColor{"White", 0xffffffff, "0xffffffff"},
                                           WrittenColor{"TransparentBlack", 0x00000000, "0x00000000"},
                                           WrittenColor{"PaddedWithZeros", 0x0000000f, "0x0000000f"},
                                           WrittenColor{"HalfTransparentRed", 0x80ff0000, "0x80ff0000"}),
                         [](const auto& info) { return info.param.name; });

// Its value differs from every color the reading cases expect, so a fallback result cannot pass
// for a successful parse.
const QColor kFallback = QColor::fromRgba(0xff123456);

struct ReadColor {
    const char* name;
    const char* text;
    std::optional<QRgb> argb;  // std::nullopt: the fallback
};

class ColorTextReading : public ::testing::TestWithParam<ReadColor> {};

TEST_P(ColorTextReading, ReadsHexTextOrKeepsTheFallback) {
    const QColor color = colorFromText(QString::fromUtf8(GetParam().text), kFallback);
    EXPECT_EQ(color.rgba(), GetParam().argb.value_or(kFallback.rgba()));
}

// Fewer than eight digits fill from the left, so "0x1" has a zero alpha and is transparent. The
// prefix may be upper case, but signs, blanks, a missing prefix, decimal text, a ninth digit and
// color names all leave the fallback.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColorTextReading,
    ::testing::Values(
        ReadColor{"LowerCase", "0xff2196f3", 0xff2196f3}, ReadColor{"UpperCase", "0XFF2196F3", 0xff2196f3},
        ReadColor{"ShortValueIsTransparent", "0x1", 0x00000001},
        ReadColor{"TransparentBlack", "0x00000000", 0x00000000}, ReadColor{"Empty", "", std::nullopt},
        ReadColor{"PrefixOnly", "0x", std::nullopt}, ReadColor{"NotHex", "0xzz2196f3", std::nullopt},
        ReadColor{"NoPrefix", "ff2196f3", std::nullopt}, ReadColor{"Decimal", "4280391411", std::nullopt},
        ReadColor{"NineDigits", "0x1ff2196f3", std::nullopt}, ReadColor{"Negative", "-0x1", std::nullopt},
        ReadColor{"SignAfterPrefix", "0x+1", std::nullopt}, ReadColor{"Blanks", " 0xff2196f3", std::nullopt},
        ReadColor{"CssName", "red", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The optional overload returns the fallback when no text is present and parses the text when one
// is given.
TEST(ColorTextReadingMissing, AMissingTextKeepsTheFallback) {
    EXPECT_EQ(colorFromText(std::optional<QString>{}, kFallback), kFallback);
    EXPECT_EQ(colorFromText(std::optional<QString>{QStringLiteral("0xff000000")}, kFallback),
              QColor(Qt::black));
}

TEST(ColorTextRoundTrip, ReadsBackEveryChannel) {
    // The 0x00ffffff value checks that a zero alpha does not wipe the red, green and blue digits
    // on the way back.
    for (QRgb argb : {0xff2196f3u, 0x01020304u, 0x7fabcdefu, 0x00ffffffu}) {
        const QColor color = QColor::fromRgba(argb);
        EXPECT_EQ(colorFromText(toColorText(color), kFallback).rgba(), argb);
    }
}

}  // namespace
}  // namespace torvel::models::test
