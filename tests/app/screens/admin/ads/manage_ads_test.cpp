// The advertisement list: its order, the status switch, taps on a card's parts, and the grid's columns.

#include <gtest/gtest.h>

#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <algorithm>

#include "app/screens/admin/ad_card_delegate.h"

#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/admin/ads/manage_ads_fixture.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableValue;
using torvel::AdEditorDialog;
using torvel::ManageAdsScreen;

namespace {

// Higher priority comes first. Equal priorities put the later createdAt first, so new precedes
// old, and low, with priority 1, comes last.
TEST_F(ManageAdsTest, ListsByPriorityThenNewestAndSwitchesStatus) {
    setDocument("ads/low",
                {{"title", "low"}, {"priority", std::int64_t{1}}, {"createdAt", "2026-01-05T10:00:00.000"}});
    setDocument("ads/old",
                {{"title", "old"}, {"priority", std::int64_t{3}}, {"createdAt", "2026-01-01T10:00:00.000"}});
    setDocument("ads/new",
                {{"title", "new"}, {"priority", std::int64_t{3}}, {"createdAt", "2026-01-02T10:00:00.000"}});
    auto* screen = open();
    auto titles = [&] {
        QStringList shown;
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            shown << screen->model()->ad(i).title;
        return shown;
    };
    EXPECT_TRUE(testsupport::waitFor([&] {
        return titles() == QStringList{"new", "old", "low"};
    })) << titles().join(QLatin1Char(',')).toStdString();
    // Raising low's priority to 9 in the store reorders the open list without reopening it.
    setDocument("ads/low",
                {{"title", "low"}, {"priority", std::int64_t{9}}, {"createdAt", "2026-01-05T10:00:00.000"}});
    EXPECT_TRUE(testsupport::waitFor([&] {
        return titles() == QStringList{"low", "new", "old"};
    })) << titles().join(QLatin1Char(',')).toStdString();

    // The second argument is the current state; the stored isActive becomes its opposite, false.
    await(screen->toggleAdStatus(QStringLiteral("old"), true));
    const auto data = await(cloud::Store::instance().doc("ads/old").get()).data;
    EXPECT_EQ(EncodableValue(data)["isActive"], EncodableValue(false));
}

// Taps on a card's switch, edit and delete buttons act on its advertisement, in both directions.
TEST_F(ManageAdsTest, TapsOnACardsPartsActOnItsAdvertisement) {
    using Part = torvel::AdCardDelegate::Part;
    setDocument("ads/a1", {{"title", "Tapped"}, {"priority", std::int64_t{1}}, {"createdAt", "2026-01-01"}});
    auto* screen = open();
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->model()->rowCount() == 1; }));
    QListView* grid = screen->grid();
    auto* delegate = static_cast<torvel::AdCardDelegate*>(grid->itemDelegate());
    // Scans the card on a 3-pixel grid and asks the delegate which part lies under each point,
    // then clicks the first point on the wanted part. The layout direction is read on each call,
    // so the scan follows the mirrored card after the switch to right-to-left.
    const auto tap = [&](Part part) {
        const QRect rect = grid->visualRect(screen->model()->index(0));
        for (int y = rect.top(); y <= rect.bottom(); y += 3)
            for (int x = rect.left(); x <= rect.right(); x += 3)
                if (delegate->partAt(rect, QPoint(x, y), grid->layoutDirection()) == part) {
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(x, y));
                    return;
                }
        ADD_FAILURE() << "no such part on the card";
    };
    // Reads isActive from the store on every call, so waitFor sees the change.
    const auto active = [&] {
        return EncodableValue(await(cloud::Store::instance().doc("ads/a1").get()).data)["isActive"];
    };
    tap(Part::Switch);
    EXPECT_TRUE(testsupport::waitFor([&] { return active() == EncodableValue(false); }));

    // Mirrors the whole application; the short wait lets the grid lay out again before parts are
    // located.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTest::qWait(20);
    platform::toolkit::DialogScript script;
    // The delete confirmation is refused, so the tap must ask once and remove nothing.
    script.answer(false);
    tap(Part::Delete);
    EXPECT_TRUE(testsupport::waitFor([&] { return script.asked().size() == 1; }));
    bool edited = false;
    // Replaces the fixture's driver: it records whether the editor opened on this advertisement's
    // title, then cancels.
    ManageAdsScreen::setDialogDriverForTesting([&](AdEditorDialog* dialog) {
        edited = dialog->titleField()->text() == QStringLiteral("Tapped");
        dialog->cancelButton()->click();
    });
    tap(Part::Edit);
    EXPECT_TRUE(testsupport::waitFor([&] { return edited; }));
    // Neither the refused delete nor the cancelled edit changed the store.
    EXPECT_EQ(ads().size(), 1u);
}

// A window size and the number of card columns expected in it.
struct GridCase {
    QSize window;
    int columns;
};

class AdvertisementGrid : public ManageAdsTest, public ::testing::WithParamInterface<GridCase> {};

// Enough cards for a scroll bar: the cells must still share the whole width, so that its arrival never
// pushes a card to the next row.
TEST_P(AdvertisementGrid, UsesTheWidthItHas) {
    // Seven cards with distinct createdAt strings, enough to need a vertical scroll bar in every
    // window below.
    for (int i = 0; i < 7; ++i)
        setDocument("ads/a" + std::to_string(i), {{"title", "Ad " + std::to_string(i)},
                                                  {"priority", std::int64_t{1}},
                                                  {"createdAt", "2026-01-0" + std::to_string(i + 1)}});
    m_navigator->resize(GetParam().window);
    auto* screen = open();
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->model()->rowCount() == 7; }));
    QListView* grid = screen->grid();
    // Lets the layout settle after the scroll bar appears.
    QTest::qWait(50);
    QSet<int> lefts;
    int right = 0, left = grid->viewport()->width();
    for (int row = 0; row < 7; ++row) {
        const QRect cell = grid->visualRect(screen->model()->index(row));
        // Only cells level with the first row count. Their distinct left edges give the column
        // count, and their extremes give the row's span.
        if (cell.top() == grid->visualRect(screen->model()->index(0)).top()) {
            lefts.insert(cell.left());
            left = std::min(left, cell.left());
            right = std::max(right, cell.right());
        }
    }
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(lefts.size(), GetParam().columns);
    // The row may leave at most 4 pixels per column unused. Example: with 2 columns and a
    // 780-pixel viewport, the span must reach 772.
    EXPECT_GE(right - left + 1, grid->viewport()->width() - 4 * GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Windows, AdvertisementGrid,
                         ::testing::Values(GridCase{QSize(500, 600), 1}, GridCase{QSize(800, 600), 2},
                                           GridCase{QSize(1600, 1000), 3}));

}  // namespace

namespace {

// Where the cursor before `index` stands when `text` is laid out as the card lays its title.
qreal titleCursorAt(const QString& text, int index, const QTextOption& option) {
    QTextLayout layout(text, QFont());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A wide line keeps the whole title on one line, so cursor positions of different words can be
    // compared.
    line.setLineWidth(2000);
    layout.endLayout();
    // Callers pass an index one past a word's first character, so the x shows where that word
    // sits.
    return line.cursorToX(index);
}

// A title keeps its own reading order whatever the card's language, and stands at the card's reading start.
TEST(AdCardTitle, KeepsItsOwnDirectionAtTheCardsReadingStart) {
    struct Case {
        const char* title;
        Qt::LayoutDirection card;
        const char* first;   // a word read before...
        const char* second;  // ...this one
        Qt::LayoutDirection own;
        Qt::Alignment side;
    };
    const Case cases[] = {
        {"30% off 6 months", Qt::RightToLeft, "30%", "off", Qt::LeftToRight, Qt::AlignRight},
        {"30% off 6 months", Qt::LeftToRight, "30%", "off", Qt::LeftToRight, Qt::AlignLeft},
        {"خصم 30% لستة أشهر", Qt::LeftToRight, "خصم", "لستة", Qt::RightToLeft, Qt::AlignLeft},
        {"خصم 30% لستة أشهر", Qt::RightToLeft, "خصم", "لستة", Qt::RightToLeft, Qt::AlignRight},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        // The direction comes from the title's own text, and the alignment comes from the card's
        // direction.
        const QTextOption option = torvel::AdCardDelegate::titleOption(title, c.card);
        EXPECT_EQ(option.textDirection(), c.own) << c.title;
        EXPECT_EQ(option.alignment() & (Qt::AlignLeft | Qt::AlignRight), c.side) << c.title;
        // AlignAbsolute keeps left and right literal instead of mirroring them with the layout
        // direction.
        EXPECT_TRUE(option.alignment() & Qt::AlignAbsolute) << c.title;
        const qreal first = titleCursorAt(title, title.indexOf(QString::fromUtf8(c.first)) + 1, option);
        const qreal second = titleCursorAt(title, title.indexOf(QString::fromUtf8(c.second)) + 1, option);
        // Reading order shows as horizontal order: in a left-to-right title the first word's
        // cursor lies left of the second's, and in a right-to-left title it lies to the right.
        if (c.own == Qt::LeftToRight)
            EXPECT_LT(first, second) << c.title << ": read from the left";
        else
            EXPECT_GT(first, second) << c.title << ": read from the right";
    }
}

}  // namespace
