/*
 * Pins the colour kit's named shades to fixed values and its style-sheet text to exact strings. It
 * checks that readableUnderWhite and readableOn reach 4.5:1 contrast while keeping the hue, or the
 * preferred colour where it already passes. It also checks the metrics helpers' scaling of sizes
 * and their column breakpoints.
 */
#include <gtest/gtest.h>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"

namespace kit = torvel::kit;

TEST(KitColors, NamedShadesAreTheSwatchValues) {
    EXPECT_EQ(kit::green(800), QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(kit::red(700), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(kit::grey(50), QColor(0xFA, 0xFA, 0xFA));
    EXPECT_EQ(kit::redAccent(), QColor(0xFF, 0x52, 0x52));
    // A shade the swatch does not have reads as 500; a hue without accents gives its plain shade.
    EXPECT_EQ(kit::blue(550), kit::blue(500));
    EXPECT_EQ(kit::accent(kit::Hue::Grey, 200), kit::grey(200));
}

TEST(KitColors, StyleSheetTextKeepsOpacity) {
    EXPECT_EQ(kit::css(kit::blue(700)), QStringLiteral("#1976d2"));
    // Opaque colours are written as lower-case hex; with an opacity, as rgba with three decimals.
    EXPECT_EQ(kit::css(kit::white(), 0.5), QStringLiteral("rgba(255,255,255,0.500)"));
}

TEST(KitColors, TitleBarsUnderWhiteReachFourAndAHalf) {
    for (const QColor& bar : {kit::orange(), kit::green(), kit::lightBlue(), kit::amber(), kit::blue(900)}) {
        const QColor shade = kit::readableUnderWhite(bar);
        EXPECT_GE(kit::contrastRatio(shade, kit::white()), 4.5) << bar.name().toStdString();
        // Hues are compared after integer division by 10, so both must fall in the same ten-degree
        // band.
        EXPECT_EQ(shade.hue() / 10, bar.hue() / 10) << "keeps the hue of " << bar.name().toStdString();
    }
    // Blue 900 already passes, so it comes back unchanged.
    EXPECT_EQ(kit::readableUnderWhite(kit::blue(900)), kit::blue(900));
}

TEST(KitColors, TextOnAnyBrandReachesFourAndAHalf) {
    // Light and dark brands, with the text colour a gym or a screen would ask for on each.
    const std::pair<QColor, QColor> cases[] = {
        {kit::white(), kit::white()},
        {kit::black(), kit::black()},
        {kit::black(), kit::grey(900)},
        {kit::grey(900), kit::blue(900)},
        {kit::yellow(), kit::white()},
        {kit::orange(), kit::white()},
        {QColor(0x77, 0x77, 0x77), kit::white()},
        {kit::blue(), kit::blue(700)},
    };
    for (const auto& [background, preferred] : cases) {
        // readableOn may return another colour than the preferred one; only the contrast is
        // required.
        const QColor text = kit::readableOn(background, preferred);
        EXPECT_GE(kit::contrastRatio(background, text), 4.5)
            << preferred.name().toStdString() << " on " << background.name().toStdString();
    }
    // Text that already reads stays as it is, opacity included.
    EXPECT_EQ(kit::readableOn(kit::black(), kit::white()), kit::white());
    // The preferred colour's opacity survives, checked by alpha alone.
    EXPECT_EQ(kit::readableOn(kit::white(), kit::withAlpha(kit::black(), 0.8)).alpha(),
              kit::withAlpha(kit::black(), 0.8).alpha());
}

TEST(KitMetrics, SizesScaleAndNeverVanish) {
    // 16 × 1.25 = 20; 1 × 0.3 still gives 1, so a nonzero size never drops to 0, while 0 stays 0.
    EXPECT_EQ(kit::px(16, 1.25), 20);
    EXPECT_EQ(kit::px(1, 0.3), 1);
    EXPECT_EQ(kit::px(0, 2.0), 0);
    // The breakpoints: below 600 gives one column, 600 gives two, 1100 gives three.
    EXPECT_EQ(kit::columnsFor(599), 1);
    EXPECT_EQ(kit::columnsFor(600), 2);
    EXPECT_EQ(kit::columnsFor(1100), 3);
}
