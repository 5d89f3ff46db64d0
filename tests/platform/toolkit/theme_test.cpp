/*
 * Checks the application theme. The suite applies the theme once to the whole application and
 * clears the stylesheet afterwards. Each type style must resolve to the bundled Changa family at
 * its logical size times a 1.5 scale. A page made dark is rendered to an image, and its background
 * and text colours are sampled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/toolkit/theme.h"

namespace {

using platform::toolkit::TextStyle;
using platform::toolkit::Theme;

class ThemeTest : public ::testing::Test {
  protected:
    // Applied once for the suite because it changes qApp, which every test shares; teardown clears
    // the stylesheet so later suites start unstyled.
    static void SetUpTestSuite() { Theme::apply(*qApp, QStringLiteral(TORVEL_ASSETS_DIR)); }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

struct TypeCase {
    const char* name;
    TextStyle style;
    int logicalSize;
};

class TypeScaleTest : public ThemeTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeScaleTest, EveryStyleResolvesToTheShippedFamilyAtItsScaledSize) {
    const QFont font = Theme::font(GetParam().style, 1.5);
    const QFontInfo resolved(font);
    EXPECT_EQ(resolved.family(), QStringLiteral("Changa"));
    // For example, Headline gives 28 × 1.5 = 42 px, and LabelSmall gives 11 × 1.5 = 16.5, which
    // qRound makes 17.
    EXPECT_EQ(resolved.pixelSize(), qRound(GetParam().logicalSize * 1.5));
}

INSTANTIATE_TEST_SUITE_P(Styles, TypeScaleTest,
                         ::testing::Values(TypeCase{"Headline", TextStyle::Headline, 28},
                                           TypeCase{"TitleLarge", TextStyle::TitleLarge, 22},
                                           TypeCase{"TitleMedium", TextStyle::TitleMedium, 16},
                                           TypeCase{"BodyLarge", TextStyle::BodyLarge, 16},
                                           TypeCase{"BodyMedium", TextStyle::BodyMedium, 14},
                                           TypeCase{"LabelLarge", TextStyle::LabelLarge, 14},
                                           TypeCase{"LabelSmall", TextStyle::LabelSmall, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThemeTest, ADarkPageRendersBlackWithLightText) {
    QWidget page;
    page.resize(200, 80);
    // Full-block characters fill the label with glyph colour, so its centre pixel samples text and
    // not the gaps between letters.
    auto* label = new QLabel(QStringLiteral("████"), &page);
    label->setFont(Theme::headline());
    label->move(10, 10);
    Theme::makeDark(&page);
    page.show();
    const QImage image = page.grab().toImage();
    // (195, 75) is near the page's bottom-right corner, away from the label at the top left, so it
    // samples the page background.
    EXPECT_EQ(image.pixelColor(195, 75), QColor(Qt::black));
    const QPoint inside = label->geometry().center();
    EXPECT_GT(image.pixelColor(inside).lightness(), 200);
}

}  // namespace
