/*
 * Checks the SVG that BodyChart writes for the front and back figures. A selection of region words
 * colours some paths red, and every other path takes the default grey. The tests count the fills
 * per view and check each document's opening tag and flat layout. They render the SVG to prove it
 * draws, check where regions sit in path order, and test HexColor's formatting of colours.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include "bodychart.h"
#include "utils/util.h"

using bodychart::BodyChart;
using bodychart::BodyViewType;
using bodychart::HexColor;

namespace {

// The default grey, given as ARGB with full alpha.
const QColor kGrey = QColor::fromRgba(0xFFE0E0E0);

// Collects each path's fill in document order. The pattern matches only paths written exactly as
// <path d="…" fill="…"/>, so any other form goes uncounted, and the size check then fails.
QStringList fills(const QString& svg) {
    QStringList result;
    static const QRegularExpression fill(R"re(<path d="[^"]+" fill="([^"]+)"/>)re");
    for (auto it = fill.globalMatch(svg); it.hasNext();)
        result << it.next().captured(1);
    return result;
}

struct FillCase {
    const char* name;
    QSet<QString> selection;
    BodyViewType view;
    int red;  // paths filled red; all the others take the default colour
};

class BodyChartFills : public testing::TestWithParam<FillCase> {};

TEST_P(BodyChartFills, FillsTheSelectedRegionsRedAndTheRestGrey) {
    const auto& c = GetParam();
    BodyChart chart(c.selection, kGrey, c.view, 300);
    const QStringList all = fills(chart.buildSvg());
    // Stops on a wrong path total (61 front, 43 back) before the colour counts are read.
    ASSERT_EQ(all.size(), c.view == BodyViewType::front ? 61 : 43);
    EXPECT_EQ(all.count("#F44336"), c.red);
    // Every path that is not red must be the default grey, so no third fill colour can appear.
    EXPECT_EQ(all.count("#E0E0E0"), all.size() - c.red);
}

// The rows show that region words are matched in lower case only ("Chest" matches nothing). A
// region may exist in one view only, as chest does. "full body" covers 46 of the 61 front paths
// and 34 of the 43 back paths.
INSTANTIATE_TEST_SUITE_P(
    Selections, BodyChartFills,
    testing::Values(FillCase{"EmptyFront", {}, BodyViewType::front, 0},
                    FillCase{"EmptyBack", {}, BodyViewType::back, 0},
                    FillCase{"ChestFront", {"chest"}, BodyViewType::front, 2},
                    FillCase{"ChestBack", {"chest"}, BodyViewType::back, 0},
                    FillCase{"BackFront", {"back"}, BodyViewType::front, 0},
                    FillCase{"BackBack", {"back"}, BodyViewType::back, 6},
                    FillCase{"AbsFront", {"abs"}, BodyViewType::front, 20},
                    FillCase{"LegBack", {"leg"}, BodyViewType::back, 14},
                    FillCase{"ArmAndShoulderFront", {"arm", "shoulder"}, BodyViewType::front, 13},
                    FillCase{"ButtBack", {"butt"}, BodyViewType::back, 4},
                    FillCase{"FullBodyFront", {"full body"}, BodyViewType::front, 46},
                    FillCase{"FullBodyBack", {"full body"}, BodyViewType::back, 34},
                    FillCase{"UnknownWord", {"elbow"}, BodyViewType::front, 0},
                    FillCase{"CapitalisedKeyIsNotARegion", {"Chest"}, BodyViewType::front, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyChart, DocumentsCarryTheirCanvasesAndRender) {
    struct Case {
        BodyViewType view;
        const char* head;
    };
    for (const auto& c :
         {Case{BodyViewType::front, R"(<svg width="149" height="292" viewBox="0 0 149 292")"},
          Case{BodyViewType::back, R"(<svg width="151" height="295" viewBox="0 0 151 295")"}}) {
        // A full-body selection gives many red pixels to count after rendering.
        BodyChart chart({"full body"}, kGrey, c.view, 300);
        const QString svg = chart.buildSvg();
        EXPECT_TRUE(svg.startsWith(QString::fromLatin1(c.head))) << svg.left(120).toStdString();
        EXPECT_TRUE(svg.contains(R"(fill="none" xmlns="http://www.w3.org/2000/svg")"));
        EXPECT_FALSE(svg.contains("<g")) << "paths stand flat under the root";
        QSvgRenderer renderer(svg.toUtf8());
        ASSERT_TRUE(renderer.isValid());
        // The figure really draws: red pixels appear where the regions are.
        QImage image(151, 295, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixelColor(x, y) == QColor(0xF4, 0x43, 0x36);
        // Only pixels that are exactly the red fill count, so antialiased edges add nothing; over
        // 2000 must remain.
        EXPECT_GT(red, 2000);
    }
}

TEST(BodyChart, DocumentOrderFollowsTheRegions) {
    BodyChart front({"neck"}, kGrey, BodyViewType::front, 300);
    QStringList f = fills(front.frontSvg());
    // Head first, then the two neck paths.
    EXPECT_EQ(f.mid(0, 4), (QStringList{"#E0E0E0", "#F44336", "#F44336", "#E0E0E0"}));
    BodyChart back({"back"}, kGrey, BodyViewType::back, 300);
    QStringList b = fills(back.backSvg());
    // The six back paths close the document.
    EXPECT_EQ(b.mid(37).count("#F44336"), 6);
    EXPECT_EQ(b.mid(0, 37).count("#F44336"), 0);
}

TEST(HexColor, WritesThreeComponentsInUpperCase) {
    struct Case {
        QColor colour;
        const char* text;
    };
    for (const auto& c : {Case{QColor(0xE0, 0xE0, 0xE0), "#E0E0E0"},
                          Case{QColor(0xF4, 0x43, 0x36), "#F44336"}, Case{QColor(10, 5, 0), "#0A0500"},
                          Case{QColor(0xE0, 0xE0, 0xE0, 0x00), "#E0E0E0"},  // transparent: alpha dropped
                          Case{QColor(0xAB, 0xCD, 0xEF, 0x80), "#ABCDEF"}}) {
        EXPECT_EQ(HexColor::toHex(c.colour).toStdString(), c.text);
    }
    // A fully transparent black default still writes as #000000.
    BodyChart chart({}, QColor(0, 0, 0, 0), BodyViewType::front, 300);
    EXPECT_EQ(chart.defaultColor().toStdString(), "#000000");
    // toString gives the enum-qualified name.
    EXPECT_EQ(bodychart::toString(BodyViewType::back).toStdString(), "BodyViewType.back");
}

}  // namespace
