/*
 * Tests the branch home screen and the coach transfer behind it, on GymFixture's seeded store and
 * navigator. The screen loads its figures and lists asynchronously, so each check polls with
 * waitFor until tiles, cards or dialogs exist and carry counts. Parameterised suites vary the
 * number of coaches, the screen and widget measured on resize, and the refresh made under an open
 * dialog. The transfer tests call transferAndDelete directly and cut the store channel midway.
 * They then reinstall the store plugin to show that a rerun finishes with no exercise pointing at
 * a deleted video.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/branch_cards.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/coach_transfer.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

using torvel::BranchHomeScreen;
using torvel::gym::StatTile;

class BranchTest : public GymFixture {};

// The parameter is the number of North coaches to seed.
class BranchFigures : public BranchTest, public ::testing::WithParamInterface<int> {};

// With 9 coaches the seed holds 18 North players, 9 of them frozen, and 9 current courses. The
// players tile must show 18, with 9 active and 9 inactive, while the courses tile and the coaches
// tile each show 9. The South player adds nothing.
TEST_P(BranchFigures, CoverEveryCoachOfTheBranch) {
    const int coaches = GetParam();
    seedGym();
    std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
    for (int i = 0; i < coaches; ++i) {
        const std::string id = "coach" + std::to_string(i);
        documents.push_back(
            {"users/" + id, {{"tenantId", kGym}, {"branch", "North"}, {"role", "coach"}, {"name", id}}});
        // One active and one frozen player per coach, and one current course.
        documents.push_back({"players/p" + std::to_string(i), {{"tenantId", kGym}, {"coachId", id}}});
        documents.push_back(
            {"players/f" + std::to_string(i), {{"tenantId", kGym}, {"coachId", id}, {"isActive", false}}});
        documents.push_back(
            {"programs/g" + std::to_string(i),
             {{"tenantId", kGym}, {"coachId", id}, {"startDate", "2099-01-01T00:00:00.000"}}});
    }
    // Belongs to a South coach, so it must stay out of every North figure and list.
    documents.push_back({"players/elsewhere", {{"tenantId", kGym}, {"coachId", "southCoach"}}});
    setDocuments(documents);
    seedCoach("southCoach", "South");

    // This constructor call builds no diets tile, which is checked below.
    auto* screen =
        new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, false, true);
    m_navigator->push(screen);
    StatTile* players = nullptr;
    StatTile* courses = nullptr;
    // The tiles are looked up inside the wait because they may not exist yet, and counts() stays
    // empty until their figures arrive.
    ASSERT_TRUE(waitFor([&] {
        players = find<StatTile>(screen, "playersCard");
        courses = find<StatTile>(screen, "coursesCard");
        return players != nullptr && courses != nullptr && players->counts() && courses->counts();
    }));
    EXPECT_EQ(players->figure(), QString::number(2 * coaches));
    EXPECT_EQ(players->activeText(), QString::number(coaches));
    EXPECT_EQ(players->inactiveText(), QString::number(coaches));
    EXPECT_EQ(courses->figure(), QString::number(coaches));
    EXPECT_EQ(find<StatTile>(screen, "dietsCard"), nullptr);
    auto* coachTile = find<StatTile>(screen, "coachesCard");
    // The coaches tile fills separately, so its count is awaited on its own.
    ASSERT_TRUE(waitFor([&] { return coachTile->counts().has_value(); }));
    EXPECT_EQ(coachTile->figure(), QString::number(coaches));

    // Tab 2 lists the branch players, frozen ones included.
    screen->selectTab(2);
    ASSERT_TRUE(
        waitFor([&] { return screen->listedPlayerIds().size() == static_cast<qsizetype>(2 * coaches); }));
    QStringList expected;
    for (int i = 0; i < coaches; ++i)
        expected << QStringLiteral("p%1").arg(i) << QStringLiteral("f%1").arg(i);
    QStringList listed = screen->listedPlayerIds();
    // Both lists are sorted because the order of the listing is not under test.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // Every listed player gets a card once the list has been scrolled to its end.
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Each poll scrolls to the current end again, because newly built cards can lengthen the list
    // and move the maximum.
    ASSERT_TRUE(waitFor([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return screen->findChildren<torvel::BranchPlayerCard*>().size() ==
               static_cast<qsizetype>(2 * coaches);
    }));
}

// With 120 players, only some cards exist right after listing: more than none and fewer than all.
// The rest must appear as the view is scrolled down.
TEST_F(BranchTest, PlayerCardsAreBuiltNearTheViewOnly) {
    seedGym();
    std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
    documents.push_back(
        {"users/coach0", {{"tenantId", kGym}, {"branch", "North"}, {"role", "coach"}, {"name", "c"}}});
    for (int i = 0; i < 120; ++i)
        documents.push_back({"players/p" + std::to_string(i), {{"tenantId", kGym}, {"coachId", "coach0"}}});
    setDocuments(documents);
    auto* screen =
        new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, false, true);
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] {
        auto* coaches = find<StatTile>(screen, "coachesCard");
        return coaches != nullptr && coaches->counts().has_value();
    }));
    screen->selectTab(2);
    ASSERT_TRUE(waitFor([&] { return screen->listedPlayerIds().size() == 120; }));
    const auto builtFirst = screen->findChildren<torvel::BranchPlayerCard*>().size();
    EXPECT_GT(builtFirst, 0);
    EXPECT_LT(builtFirst, 120);
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Building every card takes long in the instrumented build: the limit only stops a fill that never ends.
    ASSERT_TRUE(waitFor(
        [&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return screen->findChildren<torvel::BranchPlayerCard*>().size() == 120;
        },
        120000));
}

// A branch without coaches counts 0 everywhere rather than waiting for ever.
INSTANTIATE_TEST_SUITE_P(Coaches, BranchFigures, ::testing::Values(0, 9, 10, 11, 25));

// A screen opened in a narrow window and then widened takes the sizes of the wide window.
struct ResizeCase {
    // Label printed with failures.
    const char* what;
    // Builds the screen to push; it runs after the navigator has been made narrow.
    std::function<QWidget*()> open;
    // Object name of the widget to measure.
    const char* widget;
    // Picks which dimension is compared; each case names the one its widget scales.
    std::function<int(QWidget*)> size;
};

class ResizeScale : public BranchTest, public ::testing::WithParamInterface<ResizeCase> {};

// The size is measured at 360 wide after 50 ms. It must grow at 1600 wide and return exactly to
// the narrow value when the window narrows again.
TEST_P(ResizeScale, FollowsTheWindowWidth) {
    const ResizeCase& c = GetParam();
    seedGym();
    seedCoach("c1", "North");
    m_navigator->resize(360, 700);
    QWidget* screen = c.open();
    m_navigator->push(screen);
    auto* widget = screen->findChild<QWidget*>(QString::fromLatin1(c.widget));
    ASSERT_NE(widget, nullptr) << c.what;
    QTest::qWait(50);
    const int narrow = c.size(widget);
    m_navigator->resize(1600, 900);
    ASSERT_TRUE(waitFor([&] { return c.size(widget) > narrow; })) << c.what << " stays at " << narrow;
    m_navigator->resize(360, 700);
    EXPECT_TRUE(waitFor([&] { return c.size(widget) == narrow; })) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ResizeScale,
    ::testing::Values(ResizeCase{"branch page's add button",
                                 [] {
                                     return new BranchHomeScreen(QStringLiteral("North"),
                                                                 QString::fromLatin1(kGym), true, true, true);
                                 },
                                 // It floats outside any layout and sizes itself: its own width counts.
                                 "addCoachButton", [](QWidget* w) { return w->width(); }},
                      ResizeCase{"branch page's tab buttons",
                                 [] {
                                     return new BranchHomeScreen(QStringLiteral("North"),
                                                                 QString::fromLatin1(kGym), true, true, true);
                                 },
                                 "navCoaches", [](QWidget* w) { return w->minimumHeight(); }},
                      ResizeCase{"coach form's save button",
                                 [] {
                                     return new torvel::AddCoachScreen(QStringLiteral("North"),
                                                                       QString::fromLatin1(kGym));
                                 },
                                 "saveCoachButton", [](QWidget* w) { return w->minimumHeight(); }},
                      ResizeCase{"coach form's width",
                                 [] {
                                     return new torvel::AddCoachScreen(QStringLiteral("North"),
                                                                       QString::fromLatin1(kGym));
                                 },
                                 "coachForm", [](QWidget* w) { return w->maximumWidth(); }}));

// The body is capped at 1000 wide and centred. At 1600 each side gains (1600 − 1000) / 2 = 300, at
// 2000 it gains 500, and at 800 nothing. Each side margin is measured against the top margin,
// which stands for the padding.
TEST_F(BranchTest, TheTabIsCentredAtMost1000WideOnWideWindows) {
    seedGym();
    seedCoach("c1", "North");
    struct Case {
        int width;
        int side;  // the body's margin on each side beyond its padding
    };
    auto* screen = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(screen);
    for (const Case& c : {Case{800, 0}, Case{1600, 300}, Case{2000, 500}}) {
        m_navigator->resize(c.width, 900);
        QTest::qWait(50);  // a new scale builds the tab again
        StatTile* tile = nullptr;
        ASSERT_TRUE(waitFor([&] {
            tile = find<StatTile>(screen, "coachesCard");
            return tile != nullptr && tile->isVisible();
        }));
        auto* tab = find<QWidget>(screen, "branchTab");
        const QMargins margins = tab->layout()->contentsMargins();
        EXPECT_EQ(margins.left() - margins.top(), c.side) << c.width;
        EXPECT_EQ(margins.right() - margins.top(), c.side) << c.width;
        // The tile itself must start no nearer the tab's edge than that side margin.
        EXPECT_GE(tile->mapTo(tab, QPoint(0, 0)).x(), c.side) << c.width;
    }
}

// c1 is frozen and c2 active. p1 has no isActive field and counts as active, and g1's start date
// makes it expired. The dialogs must therefore show coaches 1 and 1, players 1 and 0, and courses
// 0 and 1, with the second row named frozen or expired.
TEST_F(BranchTest, ATappedTileNamesItsSecondCountAfterItsKind) {
    seedGym();
    seedCoach("c1", "North", {{"isActive", false}});
    seedCoach("c2", "North");
    setDocuments(
        {{"players/p1", {{"tenantId", kGym}, {"coachId", "c1"}}},
         {"programs/g1", {{"tenantId", kGym}, {"coachId", "c2"}, {"startDate", "2000-01-01T00:00:00.000"}}}});
    struct Case {
        const char* tile;
        const char* secondKey;
        int active;
        int inactive;
    };
    auto* screen = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(screen);
    for (const Case& c :
         {Case{"coachesCard", "status_frozen", 1, 1}, Case{"playersCard", "status_frozen", 1, 0},
          Case{"coursesCard", "status_expired", 0, 1}}) {
        StatTile* tile = nullptr;
        ASSERT_TRUE(waitFor([&] {
            tile = find<StatTile>(screen, c.tile);
            return tile != nullptr && tile->counts().has_value();
        })) << c.tile;
        QTest::mouseClick(tile, Qt::LeftButton);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // The dialog may open as its own window or inside the navigator, so both places are
            // searched.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("countsDialog") && top->isVisible())
                    dialog = top;
            if (dialog == nullptr)
                dialog = find<QWidget>(m_navigator.get(), "countsDialog");
            return dialog != nullptr;
        })) << c.tile;
        auto* second = find<QWidget>(dialog, "inactiveRow");
        QStringList texts;
        for (auto* label : second->findChildren<QLabel*>())
            texts << label->text();
        // The second row must carry the translated kind that matches the tile.
        EXPECT_TRUE(texts.contains(platform::toolkit::tr(QString::fromLatin1(c.secondKey)))) << c.tile;
        EXPECT_EQ(find<QLabel>(dialog, "activeRowValue")->text(), QString::number(c.active)) << c.tile;
        EXPECT_EQ(find<QLabel>(dialog, "inactiveRowValue")->text(), QString::number(c.inactive)) << c.tile;
        // The dialog title must end with the tile's own title.
        EXPECT_TRUE(find<QLabel>(dialog, "countsDialogTitle")->text().endsWith(tile->title())) << c.tile;
        // Deleted so the next case cannot find this dialog again.
        delete dialog;
    }
}

// The QPointer turns null once widening destroys the old tile, and a new playersCard must then
// appear.
TEST_F(BranchTest, StatTilesAreBuiltAgainAtANewScale) {
    seedGym();
    seedCoach("c1", "North");
    m_navigator->resize(360, 700);
    auto* screen = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(screen);
    QPointer<StatTile> first;
    ASSERT_TRUE(waitFor([&] { return (first = find<StatTile>(screen, "playersCard")) != nullptr; }));
    m_navigator->resize(1600, 900);
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(waitFor([&] { return find<StatTile>(screen, "playersCard") != nullptr; }));
}

// The card is built on a snapshot of users/ghost, a record that was never stored, so turning its
// switch off fails. The error must be shown and the switch must go back on.
TEST_F(BranchTest, AFailedStatusWriteIsReported) {
    seedGym();
    // A card whose staff record is gone by the time the switch is turned: the update cannot apply.
    cloud::DocumentSnapshot ghost;
    ghost.id = "ghost";
    ghost.path = "users/ghost";
    ghost.exists = true;
    ghost.data = {{"name", "Ghost"}, {"isActive", true}};
    auto* page = new QWidget;
    auto* card = new torvel::BranchCoachCard(ghost, Qt::blue, 1.0, QStringLiteral("North"),
                                             QString::fromLatin1(kGym), page);
    m_navigator->push(page);
    card->statusSwitch()->setChecked(false);
    ASSERT_TRUE(waitFor([&] { return !messageText().isEmpty(); }));
    EXPECT_TRUE(card->statusSwitch()->isChecked());
}

class TransferTest : public BranchTest {
  protected:
    // old and new are both North coaches. old owns 450 players, one course, one diet and three
    // exercises. " Squat " matches new's Squat after trimming, Press matches new's Press, and Row
    // has no match.
    void seedTransfer() {
        seedGym();
        seedCoach("old", "North");
        seedCoach("new", "North");
        // storeFile returns the store address of a stored video, used as videoUrl below.
        m_shared = storeFile("videos/shared.mp4");
        m_own = storeFile("videos/own.mp4");
        m_theirs = storeFile("videos/theirs.mp4");
        std::vector<std::pair<std::string, cloud::EncodableMap>> documents{
            // A duplicate whose video is shared with a third coach's copy: the file stays.
            {"exercises/oldSquat",
             {{"tenantId", kGym}, {"coachId", "old"}, {"name", " Squat "}, {"videoUrl", text(m_shared)}}},
            {"exercises/thirdSquat",
             {{"tenantId", kGym}, {"coachId", "third"}, {"name", "Squat"}, {"videoUrl", text(m_shared)}}},
            // A duplicate with its own video: the file goes once its document is gone.
            {"exercises/oldPress",
             {{"tenantId", kGym}, {"coachId", "old"}, {"name", "Press"}, {"videoUrl", text(m_own)}}},
            {"exercises/newSquat",
             {{"tenantId", kGym}, {"coachId", "new"}, {"name", "Squat"}, {"videoUrl", text(m_theirs)}}},
            {"exercises/newPress",
             {{"tenantId", kGym}, {"coachId", "new"}, {"name", "Press"}, {"videoUrl", text(m_theirs)}}},
            {"exercises/oldRow", {{"tenantId", kGym}, {"coachId", "old"}, {"name", "Row"}}},
        };
        // 450 players make the move span more than one batch.
        for (int i = 0; i < 450; ++i)
            documents.push_back({"players/p" + std::to_string(i), {{"tenantId", kGym}, {"coachId", "old"}}});
        documents.push_back({"programs/g1", {{"tenantId", kGym}, {"coachId", "old"}}});
        documents.push_back({"diets/d1", {{"tenantId", kGym}, {"coachId", "old"}}});
        setDocuments(documents);
    }
    static std::string text(const QString& value) { return value.toStdString(); }
    int countByCoach(const char* collection, const char* coach) {
        return static_cast<int>(
            query(cloud::Store::instance().collection(collection).where("coachId", cloud::Op::Equal, coach))
                .size());
    }
    // Every exercise with a videoUrl must point at a file still in the store.
    void expectNoExerciseWithoutItsFile() {
        for (const auto& exercise : query(cloud::Store::instance().collection("exercises"))) {
            const auto* url = exercise.get("videoUrl").getIf<std::string>();
            if (url != nullptr)
                EXPECT_TRUE(fileExists(QString::fromStdString(*url)))
                    << exercise.id << " points at a deleted file";
        }
    }
    QString m_shared, m_own, m_theirs;
};

// The 450 players split as 400 in the first batch and 50 in the second. The second batch also
// carries six further writes, grouped 3 + 2 + 1, giving {400, 56}. Only m_own is deleted: m_shared
// is still used by thirdSquat and m_theirs by new's exercises.
TEST_F(TransferTest, MovesEverythingAndDeletesOnlyUnusedVideosAfterTheirCommit) {
    seedTransfer();
    const auto result = await(torvel::gym::transferAndDelete("old", "new", QString()));
    EXPECT_EQ(result.batchSizes, (std::vector<std::size_t>{400, 50 + 3 + 2 + 1}));
    EXPECT_EQ(countByCoach("players", "new"), 450);
    EXPECT_EQ(countByCoach("programs", "new"), 1);
    EXPECT_EQ(countByCoach("diets", "new"), 1);
    EXPECT_FALSE(exists("users/old"));
    EXPECT_FALSE(exists("exercises/oldSquat"));
    EXPECT_FALSE(exists("exercises/oldPress"));
    EXPECT_TRUE(exists("exercises/oldRow"));
    EXPECT_EQ(result.deletedVideos, QStringList{m_own});
    EXPECT_FALSE(fileExists(m_own));
    EXPECT_TRUE(fileExists(m_shared));
    EXPECT_TRUE(fileExists(m_theirs));
    expectNoExerciseWithoutItsFile();
}

TEST_F(TransferTest, ACutConnectionAfterTheFirstBatchLeavesNoDanglingVideoAndARerunFinishes) {
    seedTransfer();
    const std::string storeChannel = platform::plugins::kCloudStoreChannel;
    // The callback gets the number of committed batches. After the first, the store handler is
    // removed, so the second batch fails with CloudError.
    EXPECT_THROW(await(torvel::gym::transferAndDelete("old", "new", QString(),
                                                      [&](int committed) {
                                                          if (committed == 1)
                                                              m_messenger->hostSide().setMessageHandler(
                                                                  storeChannel, nullptr);
                                                      })),
                 cloud::CloudError);
    // Reinstalls the store plugin on the same host side and backend so the rerun can reach the
    // store.
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
    // After the cut the old coach remains and m_own is still there, because a video goes only
    // after the commit that removes its documents.
    EXPECT_TRUE(exists("users/old"));
    expectNoExerciseWithoutItsFile();
    EXPECT_TRUE(fileExists(m_own));

    // The rerun must finish the move, remove the old coach and delete m_own.
    await(torvel::gym::transferAndDelete("old", "new", QString()));
    EXPECT_FALSE(exists("users/old"));
    EXPECT_EQ(countByCoach("players", "new"), 450);
    EXPECT_FALSE(fileExists(m_own));
    expectNoExerciseWithoutItsFile();
}

// The coach list is built anew on any change of the gym or of a coach while the dialog is open; the
// owner's confirmation still transfers and deletes.
class TransferAfterRefresh : public TransferTest, public ::testing::WithParamInterface<const char*> {};

// The refresh is applied while the dialog is open with a target chosen. The old card disappearing
// shows the list was rebuilt. The dialog must survive, and its confirm button must still move the
// player and course and delete the old coach.
TEST_P(TransferAfterRefresh, ConfirmingStillTransfersAndDeletes) {
    seedGym();
    seedCoach("old", "North", {{"name", "Old"}});
    seedCoach("new", "North", {{"name", "New"}});
    setDocuments({{"players/p1", {{"tenantId", kGym}, {"coachId", "old"}}},
                  {"programs/g1", {{"tenantId", kGym}, {"coachId", "old"}}}});
    auto* screen = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(screen);
    screen->selectTab(1);
    QPointer<torvel::BranchCoachCard> card;
    ASSERT_TRUE(waitFor([&] {
        for (auto* each : screen->findChildren<torvel::BranchCoachCard*>())
            if (each->coachId() == QLatin1String("old"))
                card = each;
        return card != nullptr;
    }));
    QTest::mouseClick(card->findChild<QToolButton*>("deleteCoachButton"), Qt::LeftButton);
    QPointer<torvel::TransferDeleteDialog> dialog;
    ASSERT_TRUE(waitFor([&] { return card && (dialog = card->transferDialog()) && dialog->isVisible(); }));
    // The target is picked by its item data, the coach id.
    dialog->coachChoice()->setCurrentIndex(dialog->coachChoice()->findData(QStringLiteral("new")));
    ASSERT_TRUE(dialog->confirmButton()->isEnabled());

    const std::string refresh = GetParam();
    if (refresh == "gym")
        await(cloud::Store::instance().doc(std::string("tenants/") + kGym).update({{"ownerName", "Omar B"}}));
    else
        await(cloud::Store::instance().doc("users/new").update({{"phone", "0770"}}));
    ASSERT_TRUE(waitFor([&] { return card.isNull(); })) << "the list was not built anew";
    ASSERT_TRUE(dialog);

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !exists("users/old"); }));
    EXPECT_EQ(countByCoach("players", "new"), 1);
    EXPECT_EQ(countByCoach("programs", "new"), 1);
    EXPECT_TRUE(
        waitFor([&] { return messageText() == platform::toolkit::tr(QStringLiteral("transfer_success")); }));
}

INSTANTIATE_TEST_SUITE_P(Refreshes, TransferAfterRefresh, ::testing::Values("gym", "coach"));

// With no other coach in the branch, the dialog shows a notice and has no confirm button.
TEST_F(TransferTest, TheOnlyCoachOfABranchCannotBeDeleted) {
    seedGym();
    seedCoach("alone", "North");
    auto* screen = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(screen);
    screen->selectTab(1);
    torvel::BranchCoachCard* card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = screen->findChild<torvel::BranchCoachCard*>()) != nullptr; }));
    // Opened by a direct call rather than through the delete button.
    card->showTransferAndDeleteDialog("alone", "alone", QString());
    ASSERT_TRUE(waitFor([&] { return card->transferDialog() != nullptr; }));
    EXPECT_NE(card->transferDialog()->findChild<QLabel*>("noOtherCoachesText"), nullptr);
    EXPECT_EQ(card->transferDialog()->confirmButton(), nullptr);
    card->transferDialog()->reject();
}

// The add-coach button floats over the coaches list at its reading-end corner, clear of the bottom bar,
// whose entries carry icons, in both directions and at both window sizes.
TEST_F(BranchTest, AddCoachButtonFloatsClearOfTheBottomBar) {
    // For each locale and each window size, a fresh branch screen is pushed, measured and popped.
    seedGym();
    seedCoach("c1", "North");
    for (const char* locale : {"en", "ar"}) {
        // The locale is set before the screen is built, so the screen takes that reading
        // direction.
        m_localization->setLocale(QString::fromLatin1(locale));
        for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
            m_navigator->resize(size);
            auto* branch =
                new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
            m_navigator->push(branch);
            // Transitions are finished so positions are final before measuring.
            m_navigator->finishTransitions();
            branch->selectTab(1);
            QTest::qWait(50);
            auto* add = find<QWidget>(branch, "addCoachButton");
            auto* nav = find<QWidget>(branch, "branchNav");
            ASSERT_NE(add, nullptr);
            ASSERT_NE(nav, nullptr);
            ASSERT_TRUE(add->isVisible()) << locale;
            // Both rectangles are in branch coordinates, so they can be compared.
            const QRect button(add->mapTo(branch, QPoint(0, 0)), add->size());
            const QRect bar(nav->mapTo(branch, QPoint(0, 0)), nav->size());
            EXPECT_FALSE(button.intersects(bar)) << locale << " " << size.width();
            EXPECT_TRUE(branch->rect().contains(button)) << locale << " " << size.width();
            const bool rtl = branch->layoutDirection() == Qt::RightToLeft;
            // The button sits at the reading end: in the left half for right-to-left, otherwise in
            // the right half.
            EXPECT_EQ(rtl, button.center().x() < branch->width() / 2) << locale << " " << size.width();
            for (const char* entry : {"navAnalytics", "navCoaches", "navPlayers"}) {
                auto* tab = find<QToolButton>(branch, entry);
                ASSERT_NE(tab, nullptr) << entry;
                EXPECT_FALSE(tab->icon().isNull()) << entry;
            }
            // Popped and settled so each iteration starts from the same navigator state.
            m_navigator->pop();
            m_navigator->finishTransitions();
        }
    }
}

}  // namespace
