/*
 * Drives the player's Home tab through the shared player fixture. Each test seeds programs, daily
 * workouts or ads in the cloud store, opens the player app, then reads the tab's figures, labels,
 * painted pixels and dialogs. A manual clock pins the time so day counts are fixed, and the
 * fixture's recording speaker and a replaceable URL opener capture sounds and links. Most checks
 * poll with waitFor or spinUntil because store changes reach the widgets on later event-loop
 * turns. The helpers must run in order: a program first, then its days under that program's id.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QUrl>
#include <cstdlib>

#include "app/screens/player/ads_banner_widget.h"
#include "app/screens/player/player_home_tab.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/spin_until.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using torvel::AdsBannerWidget;
using torvel::PlayerHomeTab;
using torvel::player::Tab;

namespace {

class PlayerHomeTabTest : public PlayerFixture {
  protected:
    // Returns null when the Home slot holds no widget or a widget of another type, so callers
    // assert on it before use.
    PlayerHomeTab* homeOf(torvel::PlayerMainScreen* screen) {
        return qobject_cast<PlayerHomeTab*>(screen->shell()->tabWidget(Tab::Home));
    }

    // Stamps the fixture's player id onto the fields, overwriting any playerId passed in, so the
    // tab's query for this player finds the program. Returns the new document's generated id,
    // which addDay needs.
    std::string addProgram(cloud::EncodableMap fields) {
        fields[cloud::EncodableValue(std::string("playerId"))] = m_playerId;
        return await(cloud::Store::instance().collection("programs").add(std::move(fields))).id();
    }

    // Writes one daily workout with `entries` exercises, of which the first `ticked` get a
    // completion time. For index 1, entry 0 the exercise id is "ex1_0" and its completion key is
    // "ex1_0_0", so each key pairs an exercise id with its position. The day goes under the
    // program's daily_workouts collection, so the program must exist first.
    void addDay(const std::string& program, std::int64_t index, int entries, int ticked) {
        EncodableList list;
        cloud::EncodableMap ticks;
        for (int i = 0; i < entries; ++i) {
            const std::string id = "ex" + std::to_string(index) + "_" + std::to_string(i);
            list.push_back(map({{"exerciseId", id}, {"exerciseName", std::string("Squat")}}));
            // A `ticked` of 0 ticks nothing; a `ticked` at or above `entries` ticks every entry.
            if (i < ticked)
                ticks[cloud::EncodableValue(id + "_" + std::to_string(i))] = cloud::Timestamp{1, 0};
        }
        await(cloud::Store::instance()
                  .collection("programs/" + program + "/daily_workouts")
                  .add(map({{"dayIndex", index}, {"exercises", list}, {"completionTimes", ticks}})));
    }
};

// Presses on `widget` at `from`, moves the mouse to `to` in a few steps and, unless told otherwise, lets go.
void dragAcross(QWidget* widget, QPoint from, QPoint to, const std::function<void()>& beforeRelease = {}) {
    // Press, moves and release all use the widget's own coordinates. Each move event reports
    // LeftButton as held, so the widget sees a drag rather than a hover.
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step) {
        // The pointer moves in six equal steps, and step k lands at from + (to - from)·k/6. The
        // last move is exactly on `to`, so the release adds no travel; from x 100 to x 160 gives
        // moves at 110, 120 … 160.
        const QPointF at = from + QPointF(to - from) * step / 6.0;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    // Runs while the button is still down, so checks made here see the mid-drag state before any
    // settling.
    if (beforeRelease)
        beforeRelease();
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

TEST_F(PlayerHomeTabTest, CourseCardShowsDaysLeftAndTheCycleFigure) {
    // The clock reads 1 March 2026, 12:00 for the whole test. The program below starts exactly one
    // day earlier, so 1 of its 30 days has passed and 29 remain.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    ASSERT_NE(home, nullptr);
    // Before any program exists, the tab shows its no-course label.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return home->findChild<QLabel*>("noActiveCourse")->isVisible(); }));
    const QString noCourse = home->findChild<QLabel*>("noActiveCourse")->text();
    EXPECT_TRUE(noCourse.contains(platform::toolkit::tr(QStringLiteral("no_active_course"))))
        << noCourse.toStdString();

    const std::string program = addProgram(map({{"title", std::string("Strength")},
                                                {"startDate", std::string("2026-02-28T12:00:00.000")},
                                                {"duration", std::int64_t(30)},
                                                {"trainingDays", std::int64_t(3)},
                                                {"restDays", std::int64_t(1)}}));
    addDay(program, 1, 5, 5);
    addDay(program, 2, 5, 0);
    addDay(program, 3, 5, 0);
    // The test adds three days of five exercises, with five ticked. Waiting on the expected total
    // is how the test knows all three days have reached the tab. With 5 done of 112 expected,
    // about 4.5 per cent, the label reads "4%".
    ASSERT_TRUE(testsupport::waitFor([&] { return home->figures().expected == 112; }));
    EXPECT_EQ(home->figures().done, 5);
    EXPECT_EQ(home->findChild<QLabel*>("coursePercent")->text(), QStringLiteral("4%"));
    EXPECT_EQ(home->shownDaysLeft(), 29);
    // With 29 days left the course is far from its end, so neither the expiry banner nor its
    // dialog appears.
    EXPECT_FALSE(home->findChild<QPushButton*>("expiryBanner")->isVisible());
    EXPECT_FALSE(home->expiryDialogShown());

    // The sheet button beside the title shows its glyph: its middle holds pixels of the gym's colour.
    auto* sheet = home->findChild<QPushButton*>("programSheetButton");
    ASSERT_TRUE(sheet->isVisible());
    QImage button(sheet->size(), QImage::Format_RGB32);
    button.fill(Qt::white);
    sheet->render(&button);
    int ink = 0;
    // Only the middle half of the button in each direction is scanned, away from its edges. A
    // pixel counts as ink when its lightness is under 160 against the white backdrop. For a 40×40
    // button that is a 20×20 area, which needs more than 40 dark pixels.
    for (int y = button.height() / 4; y < button.height() * 3 / 4; ++y)
        for (int x = button.width() / 4; x < button.width() * 3 / 4; ++x)
            ink += button.pixelColor(x, y).lightness() < 160;
    EXPECT_GT(ink, button.width() * button.height() / 40) << "the sheet button is blank";

    // A tap on the card opens the Workout tab.
    QTest::mouseClick(home->findChild<QWidget*>("courseCard"), Qt::LeftButton);
    EXPECT_EQ(screen->shell()->currentTab(), Tab::Workout);
}

TEST_F(PlayerHomeTabTest, FourDaysLeftShowTheBannerAndTheDialogOnce) {
    // A start on 4 February at midnight is 25.5 days behind the 1 March noon clock, which leaves
    // 4.5 of 30 days; the tab shows 4.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    const std::string program = addProgram(map({{"title", std::string("Strength")},
                                                {"startDate", std::string("2026-02-04T00:00:00.000")},
                                                {"duration", std::int64_t(30)}}));
    ASSERT_TRUE(testsupport::waitFor([&] { return home->shownDaysLeft() == 4; }));
    auto* banner = home->findChild<QPushButton*>("expiryBanner");
    EXPECT_TRUE(banner->isVisible());
    // Four days left: the banner takes the blue of a few days, not the red of an ended course.
    QImage painted(banner->size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    banner->render(&painted);
    // The sampled pixel sits in the banner's middle column, four rows from the top. Its blue has
    // to beat its red by more than 60.
    const QColor edge = painted.pixelColor(painted.width() / 2, 4);
    EXPECT_GT(edge.blue(), edge.red() + 60) << edge.name().toStdString();
    QDialog* dialog = nullptr;
    // The dialog is a child of the navigator's window, not of the tab, so it is looked up there.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (dialog = m_navigator->window()->findChild<QDialog*>("expiryDialog")) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>("expiryTitle")->text(),
              platform::toolkit::tr(QStringLiteral("expiry_title_4")));
    // The alert sounds with the dialog, once, through the audio plug-in.
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_speaker.played.isEmpty(); }));
    // The single recorded path is the alert file in the source assets directory.
    EXPECT_EQ(m_speaker.played, QStringList{QStringLiteral(TORVEL_SOURCE_ASSETS "/alert.wav")});
    dialog->accept();
    // Gives the dialog's close one pass of the event loop before the store is changed.
    QTest::qWait(50);
    // A course update does not bring it back; a tap on the banner re-arms it for the next reading.
    await(cloud::Store::instance()
              .doc("programs/" + program)
              .update(map({{"title", std::string("Strength 2")}})));
    // 300 ms lets the renamed program reach the tab. The dialog count of zero and the single
    // played sound show that an update alone does not reopen the dialog.
    QTest::qWait(300);
    EXPECT_EQ(m_navigator->window()->findChildren<QDialog*>("expiryDialog").size(), 0);
    EXPECT_EQ(m_speaker.played.size(), 1);
    QTest::mouseClick(home->findChild<QPushButton*>("expiryBanner"), Qt::LeftButton);
    // The tap clears the shown flag rather than opening the dialog at once.
    EXPECT_FALSE(home->expiryDialogShown());

    // Leaving the player app releases the tab's sound player.
    EXPECT_EQ(m_speaker.stops, 0);
    // Replacing every route destroys the player app and the Home tab with it. The speaker's stop
    // count going from 0 to 1 shows the tab's sound player was stopped exactly once.
    m_navigator->pushAndRemoveAll(new QWidget());
    ASSERT_TRUE(testsupport::waitFor([&] { return m_speaker.stops == 1; }));
}

TEST_F(PlayerHomeTabTest, ARearmedExpiryDialogComesBackAtTheNextTabSwitch) {
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    // A start on 3 February leaves 26.5 days gone at the clock and 3.5 left, shown as 3.
    addProgram(map({{"title", std::string("Strength")},
                    {"startDate", std::string("2026-02-03T00:00:00.000")},
                    {"duration", std::int64_t(30)}}));
    // Looks the dialogs up afresh on each call, so a closed dialog is never held by a stale
    // pointer.
    auto openDialogs = [&] { return m_navigator->window()->findChildren<QDialog*>("expiryDialog"); };
    ASSERT_TRUE(testsupport::waitFor([&] { return openDialogs().size() == 1; }));
    EXPECT_EQ(home->shownDaysLeft(), 3);
    openDialogs().front()->accept();
    QTest::qWait(50);
    auto* shell = screen->shell();
    // Clicks a nav button found by object name, then waits 100 ms for the switch to settle.
    auto switchTo = [&](const char* button) {
        QTest::mouseClick(shell->findChild<QToolButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        QTest::qWait(100);
    };
    // Switching tabs without a tap on the banner brings nothing back.
    switchTo("navWorkout");
    switchTo("navHome");
    EXPECT_TRUE(openDialogs().isEmpty());
    // The one sound so far comes from the first showing.
    EXPECT_EQ(m_speaker.played.size(), 1);
    // After a tap on the banner, the next switch shows the dialog again, with its sound.
    QTest::mouseClick(home->findChild<QPushButton*>("expiryBanner"), Qt::LeftButton);
    // Any tab switch after the tap will do; Profile is used here.
    switchTo("navProfile");
    ASSERT_TRUE(testsupport::waitFor([&] { return openDialogs().size() == 1; }));
    EXPECT_EQ(openDialogs().front()->findChild<QLabel*>("expiryTitle")->text(),
              platform::toolkit::tr(QStringLiteral("expiry_title_3")));
    EXPECT_TRUE(testsupport::waitFor([&] { return m_speaker.played.size() == 2; }));
    EXPECT_TRUE(home->expiryDialogShown());
}

TEST_F(PlayerHomeTabTest, TheDialogShowsWhenTheSoundCannotStart) {
    // The sound device refuses: the failure is logged and the dialog still shows.
    m_speaker.fails = true;
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    // A start on 1 February leaves 28.5 days gone and 1.5 left, shown as 1.
    addProgram(map({{"title", std::string("Strength")},
                    {"startDate", std::string("2026-02-01T00:00:00.000")},
                    {"duration", std::int64_t(30)}}));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (dialog = m_navigator->window()->findChild<QDialog*>("expiryDialog")) != nullptr; }));
    EXPECT_EQ(home->shownDaysLeft(), 1);
    EXPECT_EQ(dialog->findChild<QLabel*>("expiryTitle")->text(),
              platform::toolkit::tr(QStringLiteral("expiry_title_1")));
    EXPECT_TRUE(testsupport::waitFor([&] { return m_speaker.played.size() == 1; }));
}

TEST_F(PlayerHomeTabTest, ZeroTrainingAndRestDaysDoNotDivideByZero) {
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    // trainingDays is written as the string "0" and restDays as the integer 0, so the cycle read
    // from the program can have zero length. The tab must still produce figures.
    const std::string program =
        addProgram(map({{"title", std::string("Odd")},
                        {"startDate", platform::toolkit::Clock::now().toString(Qt::ISODate).toStdString()},
                        {"trainingDays", std::string("0")},
                        {"restDays", std::int64_t(0)}}));
    // One day with two exercises, one of them ticked. The tab reports 1 done of 1 expected, shown
    // as 100%.
    addDay(program, 1, 2, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return home->figures().done == 1; }));
    EXPECT_EQ(home->figures().expected, 1);
    EXPECT_EQ(home->findChild<QLabel*>("coursePercent")->text(), QStringLiteral("100%"));
}

TEST_F(PlayerHomeTabTest, QuickCardsFollowTheShownTabs) {
    // This gym switches off workouts and diets, so the Diet quick card hides and the supplements
    // card stays.
    auto* screen =
        openPlayerApp(map({{"brandName", std::string("Iron")}, {"hasWorkouts", false}, {"hasDiets", false}}));
    auto* home = homeOf(screen);
    EXPECT_FALSE(home->findChild<QPushButton*>("quickDietCard")->isVisible());
    auto* supplements = home->findChild<QPushButton*>("quickSupplementsCard");
    ASSERT_TRUE(supplements->isVisible());
    QTest::mouseClick(supplements, Qt::LeftButton);
    // With those tabs off, position 1 is Supplements, straight after Home at 0.
    EXPECT_EQ(screen->shell()->selectedPosition(), 1);
    EXPECT_EQ(screen->shell()->currentTab(), Tab::Supplements);
}

// Where a plan card paints its glyph and its label: the glyph is marked in a colour of its own (same size),
// the label is whatever else differs from the card's fill.
struct PaintedCard {
    // Bounding box of the pixels painted exactly in the marker colour.
    QRect glyph;
    // Bounding box of every other scanned pixel far enough from the card's fill.
    QRect label;
    // The card's full width, so the caller can compare the left and right margins.
    int width = 0;
};

// Replaces the card's icon with a solid magenta square of the icon size, so the glyph can be found
// by exact colour. The card keeps this icon afterwards.
PaintedCard paintedCard(QPushButton* card) {
    const QColor mark(255, 0, 255);
    QPixmap marked(card->iconSize());
    marked.fill(mark);
    card->setIcon(QIcon(marked));
    const QImage picture = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The fill is sampled at the top middle, three rows down, as plain background.
    const QColor fill = picture.pixelColor(picture.width() / 2, 3);
    PaintedCard painted;
    painted.width = picture.width();
    // Clear of the border and the rounded corners.
    const int inset = picture.height() / 2;
    for (int y = 2; y < picture.height() - 2; ++y) {
        for (int x = inset; x < picture.width() - inset; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c == mark) {
                painted.glyph |= QRect(x, y, 1, 1);
                continue;
            }
            const int distance = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                                 std::abs(c.blue() - fill.blue());
            // The distance is the sum of the three channel differences. A fill of (240,240,240)
            // and a text pixel of (120,120,120) give 360, which counts as label; faint
            // anti-aliased pixels within 96 do not.
            if (distance > 96)
                painted.label |= QRect(x, y, 1, 1);
        }
    }
    return painted;
}

// The plan cards of the player's home mirror each other in the two languages: the glyph leads its label
// (left of it in English, right of it in Arabic), right beside it, the two together in the card's middle.
TEST_F(PlayerHomeTabTest, PlanCardsLeadTheirLabelsWithTheGlyphInBothDirections) {
    // Read before the loop and put back at its end, so later tests start in the same locale.
    const QString before = m_localization->locale();
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    ASSERT_NE(home, nullptr);
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        // Arabic is the only right-to-left locale tried.
        const bool rightToLeft = QString::fromLatin1(locale) == QLatin1String("ar");
        for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
            m_navigator->resize(size);
            for (const char* name : {"quickDietCard", "quickSupplementsCard"}) {
                auto* card = home->findChild<QPushButton*>(QString::fromLatin1(name));
                ASSERT_NE(card, nullptr) << name;
                const std::string where = std::string(name) + " " + locale + " at " +
                                          std::to_string(size.width()) + "x" + std::to_string(size.height());
                // Waits until the card is shown, has taken the application's layout direction and
                // is wider than four icons, so the painted layout is the settled one.
                ASSERT_TRUE(testsupport::spinUntil([&] {
                    return card->isVisible() &&
                           card->layoutDirection() == QGuiApplication::layoutDirection() &&
                           card->width() > card->iconSize().width() * 4;
                })) << where;
                const PaintedCard painted = paintedCard(card);
                ASSERT_FALSE(painted.glyph.isEmpty()) << where;
                ASSERT_FALSE(painted.label.isEmpty()) << where;
                // The marked region must be exactly icon-sized. A larger one would mean the marker
                // colour shows elsewhere; a smaller one would mean the glyph is clipped.
                EXPECT_EQ(painted.glyph.size(), card->iconSize()) << where;
                // Left to right, the gap runs from the glyph's right edge to the label's left
                // edge; right to left, the reverse. It must be positive, so the glyph comes first,
                // and at most one icon width.
                const int gap = rightToLeft ? painted.glyph.left() - painted.label.right()
                                            : painted.label.left() - painted.glyph.right();
                EXPECT_GT(gap, 0) << where << ": the glyph does not lead its label";
                EXPECT_LE(gap, card->iconSize().width())
                    << where << ": the glyph stands apart from its label";
                const QRect both = painted.glyph | painted.label;
                // The left margin is both.left and the right margin is width - 1 - both.right;
                // they may differ by at most 4 pixels. A 300-pixel card with content from 90 to
                // 207 has margins 90 and 92, which passes.
                EXPECT_LE(std::abs(both.left() - (painted.width - 1 - both.right())), 4)
                    << where << ": glyph and label are off the card's middle";
            }
        }
    }
    m_localization->setLocale(before);
}

TEST_F(PlayerHomeTabTest, CarouselShowsTargetedAdsAndCountsTaps) {
    // Four ads are written: two active ones with priorities 5 and 3, one aimed at tenant gym2, and
    // one inactive. Only the first two are expected in the carousel, highest priority first.
    setDocument(
        "ads/top",
        map({{"isActive", true}, {"priority", std::int64_t(5)}, {"targetUrl", std::string("nav:diet")}}));
    setDocument("ads/web", map({{"isActive", true},
                                {"priority", std::int64_t(3)},
                                {"targetUrl", std::string("https://gym.example")}}));
    setDocument("ads/other", map({{"isActive", true}, {"targetTenantId", std::string("gym2")}}));
    setDocument("ads/off", map({{"isActive", false}}));
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return home->ads() != nullptr && home->ads()->ads().size() == 2; }));
    AdsBannerWidget* ads = home->ads();
    EXPECT_EQ(ads->ads().front().id, QStringLiteral("top"));
    EXPECT_TRUE(ads->isVisible());

    QList<QUrl> opened;
    // The opener records each URL and reports success in place of a real launch. It is cleared
    // afterwards so later tests get the default again.
    platform::plugins::UrlLauncher::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // The card shows the first ad, whose nav:diet target switches the shell to the Diet tab
    // instead of opening a URL.
    QTest::mouseClick(ads->findChild<QPushButton*>("adCard"), Qt::LeftButton);
    EXPECT_EQ(screen->shell()->currentTab(), Tab::Diet);
    ads->advance();
    EXPECT_EQ(ads->currentIndex(), 1);
    // Calls the click handler directly for the second ad, the one with a web address.
    ads->handleAdClick(ads->ads().at(1));
    // The address travels over the launcher's channel and is opened on a later turn.
    QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000);
    platform::plugins::UrlLauncher::setOpener({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://gym.example"))});
    // The click count for "top" comes from the earlier tap on the card. The store write is
    // asynchronous, so the document is polled until the count reads 1.
    ASSERT_TRUE(testsupport::waitFor([&] {
        auto top = await(cloud::Store::instance().doc("ads/top").get());
        return top.get("clicks").is<std::int64_t>() && top.get("clicks").as<std::int64_t>() == 1;
    }));
}

TEST_F(PlayerHomeTabTest, CarouselPagesFollowADragAndSettleOnTheNearestPage) {
    // Three ads with no priority, all pointing at nav:diet, so any tap that gets through lands on
    // Diet.
    for (const char* id : {"a", "b", "c"})
        setDocument(std::string("ads/") + id,
                    map({{"isActive", true}, {"targetUrl", std::string("nav:diet")}}));
    auto* screen = openPlayerApp();
    auto* home = homeOf(screen);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return home->ads() != nullptr && home->ads()->ads().size() == 3; }));
    AdsBannerWidget* ads = home->ads();
    auto* card = ads->findChild<QPushButton*>("adCard");
    // The drags are measured in card widths, which are known only once the card is shown.
    ASSERT_TRUE(testsupport::waitFor([&] { return card->isVisible() && card->width() > 100; }));
    const int width = card->width();

    struct Case {
        const char* name;
        bool rightToLeft;
        double pages;  // how far the pointer moves, in card widths; positive = to the right
    };
    // The cases run in order, and each starts on the page the previous one left. Before and after
    // pages are 0→0, 0→1, 1→1, 1→3, 3→2, 2→3 and 3→2.
    const Case cases[] = {
        {"back from the first page stays", false, 0.6},
        {"most of a page forward turns it", false, -0.6},
        {"a short pull springs back", false, -0.3},
        {"two pages forward", false, -1.8},
        {"most of a page back", false, 0.7},
        {"right to left turns forward to the right", true, 0.6},
        {"right to left turns back to the left", true, -0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ads->setLayoutDirection(c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // Each case starts only after the previous settle animation has brought the offset back to
        // zero.
        ASSERT_TRUE(testsupport::waitFor([&] { return ads->pageOffset() == 0.0; }));
        const int before = ads->page();
        const int forward = c.rightToLeft ? 1 : -1;  // the pointer's direction that turns pages forward
        const double moved = forward * c.pages;      // pages moved forward by the pointer
        // Pages cannot go back past page 0. From page 0, a move of -0.6 pages is cut to 0, so the
        // pages do not follow the pointer.
        const double reachable = std::max(moved, -double(before));
        const QPoint from(width / 2, card->height() / 2);
        // Pointer travel in pixels, rounded; with a 300-pixel card, 0.6 pages is 180 pixels.
        const QPoint to = from + QPoint(int(std::lround(c.pages * width)), 0);
        dragAcross(card, from, to, [&] {
            // The pages follow the pointer as far as there are pages.
            EXPECT_NEAR(ads->pageOffset(), forward * reachable * width, 1.0);
        });
        // The pull is rounded to whole pages: half a page or more turns the page, less springs
        // back, and the result never goes below 0. From page 1, a move of 1.8 rounds to 2 and
        // gives page 3, and 3 % 3 = 0 selects the first ad again. Page numbers keep growing while
        // the ad index wraps.
        const int expected = std::max(0, before + int(std::lround(moved)));
        EXPECT_EQ(ads->page(), expected);
        EXPECT_EQ(ads->currentIndex(), expected % 3);
        EXPECT_EQ(ads->markedIndex(), expected % 3);
        ASSERT_TRUE(testsupport::waitFor([&] { return ads->pageOffset() == 0.0; }));
        // A drag is no tap: the ad's target was not followed.
        EXPECT_EQ(screen->shell()->currentTab(), Tab::Home);
    }
    // A tap where nothing moved follows the ad.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(width / 2, card->height() / 2));
    // The final tap starts and ends at the same point, so it counts as a tap and follows the ad to
    // Diet.
    EXPECT_EQ(screen->shell()->currentTab(), Tab::Diet);
}

}  // namespace
