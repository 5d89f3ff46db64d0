#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest/QTest>
#include <algorithm>

#include "app/utils/kit/card_grid.h"
#include "app/utils/kit/card_look.h"
#include "app/utils/kit/colors.h"
#include "platform/toolkit/theme.h"

namespace kit = torvel::kit;
using platform::toolkit::Theme;

namespace {

struct GridCase {
    int width;
    int columns;
    double aspect;
    int margins;
    QSize cell;
};

class KitCardGrid : public ::testing::TestWithParam<GridCase> {};

// The cells share the width; the card inside the margins keeps its aspect.
TEST_P(KitCardGrid, SharesTheWidthAndKeepsTheCardsAspect) {
    const GridCase& c = GetParam();
    const kit::CardGrid grid = kit::cardGrid(c.width, c.columns, c.aspect, c.margins);
    EXPECT_EQ(grid.cell, c.cell);
    EXPECT_EQ(grid.isList(), c.columns < 2);
    EXPECT_LE(grid.cell.width() * grid.columns, std::max(1, c.width));
}

INSTANTIATE_TEST_SUITE_P(Table, KitCardGrid,
                         ::testing::Values(GridCase{784, 2, 1.5, 16, QSize(392, 267)},
                                           GridCase{785, 3, 1.4, 0, QSize(261, 186)},
                                           GridCase{500, 1, 1.5, 16, QSize(500, 339)},
                                           GridCase{0, 0, 1.4, 0, QSize(1, 1)}));

// A view's usable width leaves room for the scroll bar before it comes, so a row of cells never wraps when
// it arrives.
TEST(KitCardGrid, UsableWidthIsTheSameBeforeAndAfterTheScrollBar) {
    QStandardItemModel model;
    for (int i = 0; i < 40; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
    QListView view;
    view.resize(400, 300);
    view.show();
    const int before = kit::usableWidth(&view);
    view.setModel(&model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.verticalScrollBar()->isVisible(); }, 2000));
    EXPECT_EQ(kit::usableWidth(&view), before);
    EXPECT_LT(before, view.viewport()->width() + 1);
}

QColor pixel(const QImage& image, QPoint at) {
    return image.pixelColor(at);
}

// A painted card: its fill inside, nothing beyond its round corners, its border at the edge, the hover
// wash and the accent border of a selected card, and a faint shadow under it.
TEST(KitCardLook, PaintsFillBorderStatesAndShadow) {
    const kit::CardLook look{kit::white(), kit::grey(400), 12, 1};
    const auto paint = [&](const kit::CardState& state, bool shadow) {
        QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        kit::paintCard(painter, QRectF(10.5, 10.5, 100, 60), look, 1.0, state, shadow);
        painter.end();
        return image;
    };
    const QImage plain = paint({}, true);
    EXPECT_EQ(pixel(plain, {60, 40}), kit::white());
    EXPECT_EQ(pixel(plain, {11, 11}).alpha(), 0) << "outside the round corner";
    EXPECT_EQ(pixel(plain, {60, 10}).rgb(), kit::grey(400).rgb());
    EXPECT_GT(pixel(plain, {60, 72}).alpha(), 0) << "the shadow under the card";
    EXPECT_EQ(pixel(paint({}, false), {60, 72}).alpha(), 0);

    kit::CardState hovered;
    hovered.hovered = true;
    const QColor wash = pixel(paint(hovered, true), {60, 40});
    EXPECT_EQ(wash, kit::hoverFill(kit::white()));
    EXPECT_NE(wash, kit::white());
    EXPECT_LT(kit::contrastRatio(wash, kit::white()), 1.1) << "a faint wash, not a new colour";

    kit::CardState selected;
    selected.selected = true;
    EXPECT_EQ(pixel(paint(selected, true), {60, 10}).rgb(), Theme::colors().primary.rgb());
}

TEST(KitCardLook, HoverOnATransparentCardIsTheWashAlone) {
    const QColor wash = kit::hoverFill(kit::transparent(), kit::teal(700));
    EXPECT_EQ(wash.rgb(), kit::teal(700).rgb());
    EXPECT_GT(wash.alpha(), 0);
    EXPECT_LT(wash.alpha(), 26);
}

}  // namespace
