// What the player app paints by hand: the advertisement card's blurred backdrop, the workout card's dot
// grid and its tilt.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/screens/player/player_painting.h"
#include "app/screens/player/sports_card_3d.h"

#include <QMatrix4x4>

using namespace torvel::player;

namespace {

TEST(GaussianBlur, KeepsFlatColourAndSpreadsAPointBySigma) {
    QImage flat(40, 30, QImage::Format_RGB32);
    flat.fill(QColor(200, 100, 50));
    const QImage blurredFlat = gaussianBlur(flat, 10.0);
    for (int y = 0; y < flat.height(); y += 7)
        for (int x = 0; x < flat.width(); x += 5)
            EXPECT_EQ(blurredFlat.pixel(x, y), flat.pixel(x, y)) << x << "," << y;

    for (const double sigma : {2.0, 5.0, 10.0}) {
        // One bright line across a dark image: after the blur its light keeps its total and spreads over
        // the columns with the asked standard deviation.
        const int size = 201;
        QImage line(size, 3, QImage::Format_ARGB32_Premultiplied);
        line.fill(QColor(0, 0, 0));
        for (int y = 0; y < line.height(); ++y)
            line.setPixel(size / 2, y, qRgb(255, 255, 255));
        const QImage blurred = gaussianBlur(line, sigma);
        double total = 0.0;
        double spread = 0.0;
        for (int x = 0; x < size; ++x) {
            const double v = qRed(blurred.pixel(x, 1));
            total += v;
            spread += v * (x - size / 2) * (x - size / 2);
        }
        EXPECT_NEAR(total, 255.0, 255.0 * 0.1) << "sigma " << sigma;
        EXPECT_NEAR(std::sqrt(spread / total), sigma, sigma * 0.15) << "sigma " << sigma;
        // The light falls off symmetrically from the middle.
        EXPECT_EQ(qRed(blurred.pixel(size / 2 - 3, 1)), qRed(blurred.pixel(size / 2 + 3, 1)));
        EXPECT_GT(qRed(blurred.pixel(size / 2, 1)), qRed(blurred.pixel(size / 2 + int(2 * sigma), 1)));
    }
    // Below half a pixel nothing moves.
    EXPECT_EQ(gaussianBlur(flat, 0.2).pixel(3, 3), flat.pixel(3, 3));
}

TEST(AdCard, VeilsTheBlurredBackdropUnderTheFittedPicture) {
    // A wide card and a square picture, top half red and bottom half blue: the middle shows the picture
    // itself, sharp; the sides show its cover, blurred across the seam and under a 20 % black veil.
    QImage source(100, 100, QImage::Format_RGB32);
    source.fill(QColor(255, 0, 0));
    QPainter(&source).fillRect(0, 50, 100, 50, QColor(0, 0, 255));
    AdCardLook look;
    look.size = QSize(300, 100);
    look.radius = 18;
    const QImage card = composeAdCard(QPixmap::fromImage(source), look).toImage();
    ASSERT_EQ(card.size(), QSize(300, 100));
    EXPECT_EQ(card.pixelColor(150, 48), QColor(255, 0, 0));  // the fitted picture, untouched
    EXPECT_EQ(card.pixelColor(150, 51), QColor(0, 0, 255));
    const QColor top = card.pixelColor(40, 5);
    EXPECT_NEAR(top.red(), 204, 3);
    EXPECT_NEAR(top.blue(), 0, 3);
    const QColor bottom = card.pixelColor(40, 95);
    EXPECT_NEAR(bottom.red(), 0, 3);
    EXPECT_NEAR(bottom.blue(), 204, 3);
    const QColor seam = card.pixelColor(40, 50);  // the cover's halves meet here, blurred together
    EXPECT_NEAR(seam.red(), 102, 15);
    EXPECT_NEAR(seam.blue(), 102, 15);
    EXPECT_EQ(card.pixelColor(0, 0).alpha(), 0);  // outside the rounded corner
    // Device pixels: the same card at twice the density is twice as many pixels.
    look.ratio = 2.0;
    const QPixmap sharp = composeAdCard(QPixmap::fromImage(source), look);
    EXPECT_EQ(sharp.size(), QSize(600, 200));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

struct MeshCase {
    const char* name;
    QSizeF size;
    double scale;
    QList<QPointF> dots;
};

class Mesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(Mesh, DotsFormACheckerboardFromTheTopLeftCorner) {
    const MeshCase& c = GetParam();
    EXPECT_EQ(meshDots(c.size, c.scale), c.dots);
    // The pixmap holds a dot (the painter's colour) at each place, and nothing half-way between two.
    const QImage image = meshPixmap(c.size.toSize(), QColor(0, 0, 255), c.scale, 1.0).toImage();
    ASSERT_EQ(image.size(), c.size.toSize());
    for (const QPointF& dot : c.dots) {
        const QPoint inside = (dot + QPointF(0.3 * c.scale, 0.3 * c.scale)).toPoint();
        if (image.rect().contains(inside))
            EXPECT_GT(qAlpha(image.pixel(inside)), 0) << dot.x() << "," << dot.y();
    }
    const QPoint between(int(4 * c.scale), int(4 * c.scale));
    if (image.rect().contains(between))
        EXPECT_EQ(qAlpha(image.pixel(between)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Mesh,
    ::testing::Values(MeshCase{"OneRowAndAHalf", {20, 10}, 1.0, {{0, 0}, {16, 0}, {8, 8}}},
                      MeshCase{"EdgesAreLeftOut", {16, 16}, 1.0, {{0, 0}, {8, 8}}},
                      MeshCase{"DoubleScaleSpacesWider", {33, 17}, 2.0, {{0, 0}, {32, 0}, {16, 16}}},
                      MeshCase{"HalfScale", {13, 9}, 0.5, {{0, 0}, {8, 0}, {4, 4}, {12, 4}, {0, 8}, {8, 8}}},
                      MeshCase{"TallAndNarrow", {5, 30}, 1.25, {{0, 0}, {0, 20}}},
                      MeshCase{"Empty", {0, 0}, 1.0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardTilt, IsAPerspectiveTurnAboutTheCardsCentre) {
    SportsCard3D card({QStringLiteral("Legs"), 0.5, false, 4}, 1.0, {});
    card.resize(400, 124);
    // Flat: the matrix is the identity but for its perspective entry, and the painting is not moved.
    const QMatrix4x4 flat = card.tiltMatrix();
    EXPECT_FLOAT_EQ(flat(3, 2), 0.001f);
    EXPECT_TRUE(card.tiltTransform().isIdentity());
    const QRect box = card.cardRect();
    EXPECT_EQ(box.height(), 100);
}

}  // namespace
