// The kit's count tile and state page as the administrator's screens use them: what each part shows,
// what a tap or an action runs, and that every size follows the scale it is given.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/utils/kit/count_tile.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/theme.h"
#include "tests/support/wait_for.h"

namespace {

using platform::toolkit::Theme;
using torvel::kit::CountTile;
using torvel::kit::StatePage;

// A shown window holding one widget, so that visibility and clicks behave as on screen.
class KitPiecesTest : public ::testing::Test {
  protected:
    // Each call replaces the previous window, freeing it and whatever it held. The layout
    // reparents the piece into the new window, which then owns it. processEvents lets the show and
    // the layout settle before any checks on visibility or geometry.
    template <typename Piece>
    Piece* hold(Piece* piece) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 500);
        auto* column = new QVBoxLayout(m_window.get());
        column->addWidget(piece);
        m_window->show();
        QCoreApplication::processEvents();
        return piece;
    }

    // The painter writes the last color it was asked for into seen. It returns a solid square of
    // size times ratio pixels, so tests can read back both the tone and the logical size.
    static CountTile::GlyphPainter recordingGlyph(QColor* seen) {
        return [seen](const QColor& color, int size, qreal ratio) {
            *seen = color;
            QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
            pixmap.fill(color);
            return pixmap;
        };
    }

    // Owns the shown window and, through it, the held piece until the fixture ends.
    std::unique_ptr<QWidget> m_window;
};

// The glyph is painted with the tile's tone while the tile is being built. The split labels and
// the quota bar stay hidden until they are set.
TEST_F(KitPiecesTest, CountTileShowsItsNumberAfterTheSpinnerAndItsOptionalParts) {
    QColor glyphColor;
    auto* tile = hold(new CountTile(QColor(Qt::darkCyan), recordingGlyph(&glyphColor)));
    EXPECT_EQ(glyphColor, QColor(Qt::darkCyan));
    auto* split = tile->findChild<QLabel*>(QStringLiteral("activeCount"));
    auto* bar = tile->findChild<QWidget*>(QStringLiteral("quotaBar"));
    EXPECT_FALSE(split->isVisible());
    EXPECT_FALSE(bar->isVisible());

    // While loading, the spinner shows and the value text stays empty; setCount ends loading and
    // shows the number.
    tile->setLoading();
    EXPECT_TRUE(tile->loading());
    EXPECT_TRUE(tile->findChild<torvel::Spinner*>()->isVisible());
    EXPECT_EQ(tile->valueText(), QString());
    tile->setCount(12);
    EXPECT_FALSE(tile->loading());
    EXPECT_EQ(tile->valueText(), QStringLiteral("12"));

    tile->setLabel(QStringLiteral("Players"));
    tile->setSplit(9, QStringLiteral("active"), 3, QStringLiteral("frozen"));
    EXPECT_EQ(tile->labelText(), QStringLiteral("Players"));
    EXPECT_TRUE(split->isVisible());
    EXPECT_EQ(split->text(), QStringLiteral("9 active"));
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("frozenCount"))->text(), QStringLiteral("3 frozen"));

    // A full fill with the exhausted flag shows the bar, and the bar keeps both texts as given.
    tile->setQuota(1.0, true, QStringLiteral("10 / 10"), QStringLiteral("none left"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(tile->exhausted());
    EXPECT_DOUBLE_EQ(tile->fill(), 1.0);
    EXPECT_EQ(tile->usageText(), QStringLiteral("10 / 10"));
    EXPECT_EQ(tile->remainingText(), QStringLiteral("none left"));
}

// With no tap set, the tile takes no focus and ignores clicks. Once a tap is set, it takes strong
// focus and gets a hover rule. A click, Return and a click on the number each run it, which gives
// three taps. An empty function turns all of this off again.
TEST_F(KitPiecesTest, CountTileRunsItsTapOnAClickOrEnterOnlyWhileItHasOne) {
    QColor unused;
    auto* tile = hold(new CountTile(QColor(Qt::blue), recordingGlyph(&unused)));
    int taps = 0;
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(tile->focusPolicy(), Qt::NoFocus);

    tile->setOnTap([&taps] { ++taps; });
    EXPECT_EQ(tile->focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(tile, Qt::LeftButton);
    // Return only reaches the tile while it has focus.
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Return);
    // A click on the number lands on the tile too.
    QTest::mouseClick(tile->valueLabel(), Qt::LeftButton);
    EXPECT_EQ(taps, 3);
    EXPECT_TRUE(tile->styleSheet().contains(QStringLiteral(":hover")));

    tile->setOnTap({});
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(tile->styleSheet().contains(QStringLiteral(":hover")));
}

// One look under one scale; the name becomes the test's suffix.
struct TileScaleCase {
    const char* name;
    double scale;
    CountTile::Look look;
};

class CountTileScale : public KitPiecesTest, public ::testing::WithParamInterface<TileScaleCase> {};

// Applying 1.0 first and then the case's scale checks that sizes are worked out again from the
// last call, not compounded.
TEST_P(CountTileScale, EverySizeFollowsTheLastScale) {
    QColor unused;
    auto* tile = hold(new CountTile(QColor(Qt::red), recordingGlyph(&unused), GetParam().look));
    tile->setQuota(0.5, false, QStringLiteral("1 / 2"), QStringLiteral("1"));
    tile->applyScale(1.0);
    tile->applyScale(GetParam().scale);
    const double scale = GetParam().scale;
    const CountTile::Look& look = GetParam().look;
    EXPECT_DOUBLE_EQ(tile->scale(), scale);
    // Each expected size goes through kit px from the look's base value, and the quota bar's base
    // height is 8.
    EXPECT_EQ(tile->valueLabel()->font().pixelSize(), torvel::kit::px(look.valueSize, scale));
    EXPECT_EQ(tile->layout()->contentsMargins().left(), torvel::kit::px(look.padding, scale));
    EXPECT_EQ(tile->findChild<QWidget*>(QStringLiteral("quotaBar"))->height(), torvel::kit::px(8, scale));
    // The first QLabel child holds the disc. Its logical width is its pixel width over its device
    // ratio.
    const QPixmap disc = tile->findChildren<QLabel*>().front()->pixmap();
    EXPECT_EQ(qRound(disc.width() / disc.devicePixelRatio()), torvel::kit::px(look.disc, scale));
    // A quiet label uses labelLarge, any other uses titleMedium, both at the same scale.
    const QFont label = look.quietLabel ? Theme::labelLarge(scale) : Theme::titleMedium(scale);
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("statLabel"))->font().pixelSize(), label.pixelSize());
}

// An empty {} keeps the default large look, and the compact case fills Look in field order.
INSTANTIATE_TEST_SUITE_P(Looks, CountTileScale,
                         ::testing::Values(TileScaleCase{"largeAtOne", 1.0, {}},
                                           TileScaleCase{"largeWide", 1.3, {}},
                                           TileScaleCase{"compactNarrow", 0.85, {46, 28, 10, 4, 16, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Loading shows the spinner and the text but hides the action even though one is set. Empty and
// Error hide the spinner, repaint the glyph in the outline or error tone, and show the action. One
// click in each gives two actions.
TEST_F(KitPiecesTest, StatePageShowsWhatItsKindAsksFor) {
    QColor glyphColor;
    auto* page = hold(new StatePage(StatePage::Kind::Loading));
    page->setGlyph(recordingGlyph(&glyphColor));
    page->setText(QStringLiteral("Loading gyms"));
    int actions = 0;
    page->setAction(QStringLiteral("Retry"), [&actions] { ++actions; });
    auto* spinner = page->findChild<torvel::Spinner*>();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(page->actionButton()->isVisible());
    EXPECT_TRUE(page->textLabel()->isVisible());

    struct Case {
        StatePage::Kind kind;
        QColor tone;
    };
    for (const Case& c : {Case{StatePage::Kind::Empty, Theme::colors().outline},
                          Case{StatePage::Kind::Error, Theme::colors().error}}) {
        page->setKind(c.kind);
        EXPECT_FALSE(spinner->isVisible());
        EXPECT_EQ(glyphColor, c.tone);
        ASSERT_TRUE(page->actionButton()->isVisible());
        QTest::mouseClick(page->actionButton(), Qt::LeftButton);
    }
    EXPECT_EQ(actions, 2);

    // An empty label with no function hides the button, and empty text hides the text label.
    page->setAction(QString(), {});
    EXPECT_FALSE(page->actionButton()->isVisible());
    page->setText(QString());
    EXPECT_FALSE(page->textLabel()->isVisible());
}

// The page takes its scale from the window width through ScaleContext::forWidth. waitFor polls
// until the text font matches bodyLarge at that scale, since the resize is not applied at once.
// The glyph's base size is 64.
TEST_F(KitPiecesTest, StatePageFollowsTheWindowScale) {
    QColor unused;
    auto* page = hold(new StatePage(StatePage::Kind::Empty));
    page->setGlyph(recordingGlyph(&unused));
    page->setText(QStringLiteral("No gyms"));
    for (const int width : {400, 1000, 1600}) {
        m_window->resize(width, 500);
        const double scale = torvel::ScaleContext::forWidth(width).scale;
        EXPECT_TRUE(testsupport::waitFor([&] {
            return page->textLabel()->font().pixelSize() == Theme::bodyLarge(scale).pixelSize();
        })) << width;
        const QPixmap glyph = page->findChildren<QLabel*>().front()->pixmap();
        EXPECT_EQ(qRound(glyph.width() / glyph.devicePixelRatio()), torvel::kit::px(64, scale)) << width;
    }
}

}  // namespace
