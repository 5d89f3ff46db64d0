/*
 * Tests the card kit's layout arithmetic and painting. cardGrid is run over a table of widths, and
 * usableWidth is compared before and after a scroll bar shows. paintCard is painted into
 * off-screen images and read back at chosen pixels for its fill, corners, border, hover, selection
 * and shadow. A small model with three cards and a "more" row drives ExpandableCardDelegate
 * through its cached painting and its sizeHint under expansion and scale.
 */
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
#include "app/utils/kit/expandable_cards.h"
#include "platform/toolkit/theme.h"
#include "tests/support/wait_for.h"

namespace kit = torvel::kit;
using platform::toolkit::Theme;

namespace {

// Input width, column count, card aspect and margins, with the cell size expected back.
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
    // Cells never overflow the width; max(1, …) covers the zero-width row, which still yields a
    // 1×1 cell.
    EXPECT_LE(grid.cell.width() * grid.columns, std::max(1, c.width));
}

// The rows fit this reading: 784 / 2 = 392; 392 − 16 = 376; 376 / 1.5 ≈ 250.7; adding the 16 back
// gives ≈ 266.7, which becomes 267. 785 / 3 ≈ 261.7 becomes 261, and 261 / 1.4 ≈ 186.4 becomes
// 186. Zero width with zero columns gives 1×1.
INSTANTIATE_TEST_SUITE_P(Table, KitCardGrid,
                         ::testing::Values(GridCase{784, 2, 1.5, 16, QSize(392, 267)},
                                           GridCase{785, 3, 1.4, 0, QSize(261, 186)},
                                           GridCase{500, 1, 1.5, 16, QSize(500, 339)},
                                           GridCase{0, 0, 1.4, 0, QSize(1, 1)}));

// A view's usable width leaves room for the scroll bar before it comes, so a row of cells never wraps when
// it arrives.
TEST(KitCardGrid, UsableWidthIsTheSameBeforeAndAfterTheScrollBar) {
    QStandardItemModel model;
    // Forty rows overflow the 300-pixel view, so a vertical scroll bar must appear.
    for (int i = 0; i < 40; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
    QListView view;
    view.resize(400, 300);
    view.show();
    // Measured before the model is set, while no scroll bar is shown.
    const int before = kit::usableWidth(&view);
    view.setModel(&model);
    // The scroll bar shows only after layout events run, hence the wait rather than an immediate
    // check.
    ASSERT_TRUE(testsupport::waitFor([&] { return view.verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(kit::usableWidth(&view), before);
    // The usable width never exceeds the viewport's.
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
        // The half-pixel origin centres a one-pixel stroke on pixel row 10, so (60, 10) reads the
        // pure border colour; the card's bottom edge lies at 70.5.
        kit::paintCard(painter, QRectF(10.5, 10.5, 100, 60), look, 1.0, state, shadow);
        painter.end();
        return image;
    };
    const QImage plain = paint({}, true);
    EXPECT_EQ(pixel(plain, {60, 40}), kit::white());
    // (11, 11) lies inside the rectangle's box but outside its rounded corner.
    EXPECT_EQ(pixel(plain, {11, 11}).alpha(), 0) << "outside the round corner";
    EXPECT_EQ(pixel(plain, {60, 10}).rgb(), kit::grey(400).rgb());
    // (60, 72) is just below the card, where only the shadow can paint; without the shadow it
    // stays fully transparent.
    EXPECT_GT(pixel(plain, {60, 72}).alpha(), 0) << "the shadow under the card";
    EXPECT_EQ(pixel(paint({}, false), {60, 72}).alpha(), 0);

    kit::CardState hovered;
    hovered.hovered = true;
    const QColor wash = pixel(paint(hovered, true), {60, 40});
    EXPECT_EQ(wash, kit::hoverFill(kit::white()));
    EXPECT_NE(wash, kit::white());
    // The hover wash differs from the fill but stays below 1.1:1 contrast with it.
    EXPECT_LT(kit::contrastRatio(wash, kit::white()), 1.1) << "a faint wash, not a new colour";

    kit::CardState selected;
    selected.selected = true;
    // A selected card's border takes the theme's primary colour in place of the look's grey.
    EXPECT_EQ(pixel(paint(selected, true), {60, 10}).rgb(), Theme::colors().primary.rgb());
}

TEST(KitCardLook, HoverOnATransparentCardIsTheWashAlone) {
    // Over a transparent card the hover result is the wash colour itself, at an alpha between 1
    // and 25.
    const QColor wash = kit::hoverFill(kit::transparent(), kit::teal(700));
    EXPECT_EQ(wash.rgb(), kit::teal(700).rgb());
    EXPECT_GT(wash.alpha(), 0);
    EXPECT_LT(wash.alpha(), 26);
}

// Three cards and a trailing "loading more" row.
class ThreeCards : public kit::ExpandableCardModel {
  public:
    // Four rows in a flat list: three cards and, at row 3, the "loading more" row; any valid
    // parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        // The trailing row answers only CardMoreRole, and with true.
        if (index.row() == 3)
            return role == kit::CardMoreRole ? QVariant(true) : QVariant();
        switch (role) {
            case kit::CardTitleRole:
                return QStringLiteral("Card %1").arg(index.row());
            case kit::CardSubtitleRole:
                return QStringLiteral("Active");
            case kit::CardDetailRole:
                return QStringLiteral("0770 100 1000");
            case kit::CardAccentRole:
                // Row 1 gets a different accent, so the stripe test can tell rows apart.
                return index.row() == 1 ? kit::red(700) : kit::green(800);
            case kit::CardIdRole:
                return cardId(index.row());
            case kit::CardExpandedRole:
                // The expanded state is looked up by card id in the base model, so setExpandedId
                // below changes what this returns.
                return isExpanded(cardId(index.row()));
            default:
                return {};
        }
    }

  protected:
    // Counts only the cards, not the trailing row.
    int cardCount() const override { return 3; }
    QString cardId(int row) const override { return QStringLiteral("c%1").arg(row); }
    QString cardPhotoUrl(int) const override { return QString(); }
};

// The cards are drawn from pictures kept between frames: a second frame is the first one again, and the
// row's state (its stripe, the pointer over it) and the scale still show.
TEST(KitExpandableCards, FramesFromTheCacheFollowTheRowAndTheScale) {
    ThreeCards cards;
    kit::ExpandableCardDelegate delegate(kit::orange(900));
    delegate.setActionHeight(40);
    // Paints one row through the delegate into a 400×140 image. With no view, the page background
    // is filled first. With a view, the image starts transparent, so anything around the card must
    // come from the delegate.
    const auto frame = [&](int row, bool hovered, const QWidget* view = nullptr) {
        QImage image(400, 140, QImage::Format_ARGB32_Premultiplied);
        image.fill(view != nullptr ? QColor(Qt::transparent) : kit::pageBackground());
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 140);
        option.direction = Qt::LeftToRight;
        option.widget = view;
        if (hovered)
            option.state |= QStyle::State_MouseOver;
        delegate.paint(&painter, option, cards.index(row));
        painter.end();
        return image;
    };
    const QImage first = frame(0, false);
    // A second paint of the same row must match the first pixel for pixel.
    EXPECT_EQ(frame(0, false), first);
    EXPECT_EQ(pixel(first, {200, 70}).rgb(), Theme::colors().surface.rgb());
    // x = 391 lies near the right edge of the 400-pixel row, where the accent stripe is drawn.
    EXPECT_EQ(pixel(first, {391, 70}).rgb(), kit::green(800).rgb()) << "the stripe on the right edge";
    EXPECT_EQ(pixel(frame(1, false), {391, 70}).rgb(), kit::red(700).rgb());
    // Hover must change the result, so a cached picture cannot be reused across hover states.
    EXPECT_NE(pixel(frame(0, true), {200, 70}), pixel(first, {200, 70})) << "the wash under the pointer";
    // In a view that fills its background with one colour, the card comes with that colour around it.
    kit::ExpandableCardList list;
    const QImage opaque = frame(0, false, &list);
    // The image started transparent, so the page colour at the corner was painted by the delegate,
    // because the option names an ExpandableCardList.
    EXPECT_EQ(pixel(opaque, {7, 7}), kit::pageBackground()) << "outside the round corner";
    EXPECT_EQ(pixel(opaque, {200, 70}), pixel(first, {200, 70}));
    EXPECT_EQ(pixel(opaque, {391, 70}), pixel(first, {391, 70}));

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 140);
    const QSize folded = delegate.sizeHint(option, cards.index(0));
    const QSize more = delegate.sizeHint(option, cards.index(3));
    // The "more" row is shorter than a folded card.
    EXPECT_LT(more.height(), folded.height());
    cards.setExpandedId(QStringLiteral("c0"));
    // Expanding c0 adds exactly the action height of 40 to that row alone.
    EXPECT_EQ(delegate.sizeHint(option, cards.index(0)).height(), folded.height() + 40);
    EXPECT_EQ(delegate.sizeHint(option, cards.index(1)), folded);
    delegate.setScale(1.5);
    // A larger scale grows the hint, and returning to 1.0 restores the folded size exactly.
    EXPECT_GT(delegate.sizeHint(option, cards.index(1)).height(), folded.height());
    delegate.setScale(1.0);
    EXPECT_EQ(delegate.sizeHint(option, cards.index(1)), folded);
}

}  // namespace
