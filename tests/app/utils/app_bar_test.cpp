/*
 * Checks, for seven bar colours, that an AppBar ends up with a background that a white title can
 * be read on. Each row builds a bar and shows it, then grabs its rendered pixels. The test then
 * requires three things to agree: the contrast with white, the bar's own background() accessor,
 * and the title's style sheet. It finally calls setBackground, to prove that a later colour change
 * goes through the same adjustment.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"

namespace kit = torvel::kit;

namespace {

// One row of the table: keepsItsColour is true where the requested colour must come back
// unchanged, otherwise only its hue is checked, within 6.
struct BarCase {
    const char* name;
    QColor colour;
    bool keepsItsColour;
};

class AppBarTitles : public ::testing::TestWithParam<BarCase> {};

// What is painted under the title, read back from the bar itself, reaches 4.5:1 against the white title.
TEST_P(AppBarTitles, WhiteTitleReadsOnTheBar) {
    const BarCase& c = GetParam();
    torvel::AppBar bar(QStringLiteral("Players"), c.colour, true);
    bar.resize(400, 56);
    bar.show();
    // Lets the shown bar lay out and paint before it is grabbed.
    QApplication::processEvents();
    const QImage picture = bar.grab().toImage();
    // The pixel two rows below the top, in the middle column, stands for the bar's fill.
    const QColor painted = picture.pixelColor(picture.width() / 2, 2);
    EXPECT_GE(kit::contrastRatio(painted, kit::white()), 4.5) << painted.name().toStdString();
    // background() must report the shade actually painted, not the colour that was asked for.
    EXPECT_EQ(painted.rgb(), bar.background().rgb());
    EXPECT_TRUE(bar.titleLabel()->styleSheet().contains(kit::css(kit::white())));
    if (c.keepsItsColour)
        EXPECT_EQ(bar.background().rgb(), c.colour.rgb());
    else  // a darker shade of the same hue
        EXPECT_NEAR(bar.background().hslHue(), c.colour.hslHue(), 6);

    bar.setBackground(kit::lightBlue(400));
    EXPECT_GE(kit::contrastRatio(bar.background(), kit::white()), 4.5);
}

// The last argument names each instance after its row, so a failure reads as, for example,
// Colours/AppBarTitles.WhiteTitleReadsOnTheBar/orange.
INSTANTIATE_TEST_SUITE_P(Colours, AppBarTitles,
                         ::testing::Values(BarCase{"orange", kit::orange(500), false},
                                           BarCase{"darkOrange", kit::orange(900), false},
                                           BarCase{"green", kit::green(500), false},
                                           BarCase{"lightBlue", kit::lightBlue(500), false},
                                           BarCase{"amber", kit::amber(600), false},
                                           BarCase{"darkBlue", kit::blue(900), true},
                                           BarCase{"indigo", kit::indigo(500), true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
