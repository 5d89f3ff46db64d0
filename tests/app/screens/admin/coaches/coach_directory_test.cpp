/*
 * Tests of the admin coach directory against the embedded backend that AppFixture provides. Each
 * test seeds `users/…` documents and then opens the directory with `open()`, which pushes it on
 * the navigator and waits for it to arrive. It then reads the screen's model, or clicks buttons
 * found by object name, and checks the stored documents with `await`. Confirmations are answered
 * through `DialogScript`, and store traffic is paused with `HeldCalls` so a closed screen can be
 * checked. `coachGridColumns` is also checked alone, as a pure function of width.
 */
#include <QAbstractButton>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <string>

#include "app/screens/admin/coach_details_screen.h"
#include "app/screens/admin/coach_directory_screen.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/utils/kit/expandable_cards.h"
#include "app_fixture.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

using torvel::CoachesListScreen;

namespace {

// Wraps the C string in a std::string first, so the EncodableValue holds a std::string.
cloud::EncodableValue text(const char* value) {
    return cloud::EncodableValue(std::string(value));
}

// Every test starts with the super administrator's account made and signed in, so each screen
// opened afterwards runs as that user.
class CoachDirectoryTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The account has to exist before `signIn`, and the sign-in is awaited so no test starts
        // before it has finished.
        addAccount(kSuperAdmin);
        await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    }

    // Writes `users/<id>` with `isActive` set to true, so a staff member seeded here always starts
    // out active.
    void addStaff(const char* id, const char* tenantId, const char* role, const char* name) {
        setDocument(std::string("users/") + id,
                    cloud::EncodableMap{{text("tenantId"), text(tenantId)},
                                        {text("role"), text(role)},
                                        {text("name"), text(name)},
                                        {text("isActive"), cloud::EncodableValue(true)}});
    }

    // The title is fixed because these tests never read it. The arrival wait only uses EXPECT, so
    // the screen is returned even if it never arrived and the test's own checks fail later.
    CoachesListScreen* open(const QString& tenantId) {
        auto* screen = new CoachesListScreen(tenantId, QStringLiteral("مدربين Gym"));
        m_navigator->push(screen);
        EXPECT_TRUE(testsupport::waitFor([&] { return screen->hasArrived(); }));
        return screen;
    }

    // The ids are sorted, so a comparison does not depend on the model's row order: a model
    // holding c2 then c1 gives ["c1", "c2"].
    static QStringList ids(CoachesListScreen* screen) {
        QStringList result;
        for (const auto& coach : screen->model()->coaches())
            result << coach.id;
        result.sort();
        return result;
    }

    // Reads the document from the store, not from the screen's model, so it shows what was really
    // written.
    bool exists(const char* id) {
        return await(cloud::Store::instance().doc(std::string("users/") + id).get()).exists;
    }
};

// `tenantId` is the tenant the directory opens for; `expected` lists the sorted coach ids it must
// show.
struct ListCase {
    const char* tenantId;
    QStringList expected;
};

class CoachListingTest : public CoachDirectoryTest, public ::testing::WithParamInterface<ListCase> {};

// gymA holds coaches c1 and c2 plus owner o1, and gymB holds c3. The owner must never be listed,
// even for its own gym.
TEST_P(CoachListingTest, ListsOnlyTheGymsCoaches) {
    addStaff("c1", "gymA", "coach", "Ali");
    addStaff("c2", "gymA", "coach", "Omar");
    addStaff("c3", "gymB", "coach", "Sami");
    addStaff("o1", "gymA", "owner", "Owner");
    auto* screen = open(QString::fromLatin1(GetParam().tenantId));
    EXPECT_EQ(ids(screen), GetParam().expected);
}

// gymC has no staff, so it gives an empty list. The empty tenant id lists the coaches of every
// gym: c1, c2 and c3, but still not o1.
INSTANTIATE_TEST_SUITE_P(Gyms, CoachListingTest,
                         ::testing::Values(ListCase{"gymA", {"c1", "c2"}}, ListCase{"gymB", {"c3"}},
                                           ListCase{"gymC", {}}, ListCase{"", {"c1", "c2", "c3"}}));

TEST_F(CoachDirectoryTest, FreezeWritesInactive) {
    addStaff("c1", "gymA", "coach", "Ali");
    auto* screen = open(QStringLiteral("gymA"));
    // The freeze button belongs to the expanded card's actions, so row 0 is expanded before the
    // button is looked up.
    screen->expand(0);
    auto* freeze = screen->findChild<QAbstractButton*>(QStringLiteral("freezeButton"));
    ASSERT_NE(freeze, nullptr);
    ASSERT_FALSE(freeze->isHidden());
    freeze->click();
    // Waits for the model first, then checks the store. This proves the write reached both places
    // and not only the screen.
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->model()->coaches().value(0).isActive; }));
    const auto stored = await(cloud::Store::instance().doc("users/c1").get());
    EXPECT_EQ(stored.get("isActive"), cloud::EncodableValue(false));
    // After freezing, the activate action is shown for the same card.
    EXPECT_FALSE(screen->findChild<QAbstractButton*>(QStringLiteral("activateButton"))->isHidden());
}

TEST_F(CoachDirectoryTest, ProfileButtonOpensTheDetailsOfTheExpandedCoach) {
    addStaff("c1", "gymA", "coach", "Ali");
    addStaff("c2", "gymA", "coach", "Omar");
    auto* screen = open(QStringLiteral("gymA"));
    // Looks the row up by id, because the row order is not assumed. A negative row means c2 is not
    // listed at all.
    const int omar = screen->model()->rowOf(QStringLiteral("c2"));
    ASSERT_GE(omar, 0);
    screen->expand(omar);
    screen->findChild<QAbstractButton*>(QStringLiteral("viewProfileButton"))->click();
    // `current()` is the top route. The cast gives null if the profile button opened anything
    // other than the details screen.
    auto* details = qobject_cast<torvel::CoachDetailsScreen*>(current());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->shownCoach().name, QStringLiteral("Omar"));
    EXPECT_TRUE(details->shownCoach().isActive);
}

TEST_F(CoachDirectoryTest, MissingFlagCountsAsActive) {
    // This document has no name, isActive, phone or branch. The model must fill them with
    // defaults: active, an empty phone and a fixed branch label.
    setDocument("users/c1",
                cloud::EncodableMap{{text("tenantId"), text("gymA")}, {text("role"), text("coach")}});
    auto* screen = open(QStringLiteral("gymA"));
    ASSERT_EQ(screen->model()->coaches().size(), 1);
    const auto coach = screen->model()->coaches().first();
    EXPECT_TRUE(coach.isActive);
    EXPECT_TRUE(coach.phone.isEmpty());
    EXPECT_EQ(coach.branch, QStringLiteral("غير محدد"));
}

// `answer` is the scripted reply to the confirmation; `remains` says whether c1 must still be
// stored afterwards.
struct DeleteCase {
    bool answer;
    bool remains;
};

class CoachDeletionTest : public CoachDirectoryTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CoachDeletionTest, DeletesOnlyTheStaffDocumentWhenConfirmed) {
    addStaff("c1", "gymA", "coach", "Ali");
    // The player p1 points at coach c1. In both cases the check at the end requires the deletion
    // to leave the player's `coachId` unchanged.
    setDocument("players/p1",
                cloud::EncodableMap{{text("tenantId"), text("gymA")}, {text("coachId"), text("c1")}});
    auto* screen = open(QStringLiteral("gymA"));
    // The script must exist before the click so that it answers the confirmation; `asked()`
    // records each dialog it has answered.
    platform::toolkit::DialogScript script;
    script.answer(GetParam().answer);
    screen->expand(0);
    screen->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
    // Exactly one confirmation is asked, and it is marked destructive.
    ASSERT_TRUE(testsupport::waitFor([&] { return script.asked().size() == 1; }));
    EXPECT_EQ(script.asked()[0].tone, platform::toolkit::ConfirmTone::Destructive);
    if (GetParam().remains) {
        // A declined deletion produces no event to wait for, so a fixed pause gives any stray
        // write time to land before the check.
        QTest::qWait(200);
        EXPECT_TRUE(exists("c1"));
    } else {
        // The store document goes first, then the model's row. Both must happen for a confirmed
        // deletion.
        ASSERT_TRUE(testsupport::waitFor([&] { return !exists("c1"); }));
        ASSERT_TRUE(testsupport::waitFor([&] { return screen->model()->rowCount() == 0; }));
    }
    const auto player = await(cloud::Store::instance().doc("players/p1").get());
    EXPECT_EQ(player.get("coachId"), text("c1"));
}

INSTANTIATE_TEST_SUITE_P(Answers, CoachDeletionTest,
                         ::testing::Values(DeleteCase{true, false}, DeleteCase{false, true}));

// The directory closed while a confirmed deletion waits on the store: answered, the coach is deleted;
// failed, he stays. Either way the progress goes, nothing is shown for the closed directory, and the
// screen under it stays.
TEST_F(CoachDirectoryTest, ClosedWhileDeletingFinishesAndShowsNothing) {
    // Both outcomes run in one test. Each pass re-seeds c1, because the answered pass deletes it,
    // and pops the base at its end so the next pass starts from the same stack.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "failed");
        addStaff("c1", "gymA", "coach", "Ali");
        // The base is pushed under the directory, so it should be the current route once the
        // directory is popped.
        auto* base = new QWidget;
        m_navigator->push(base);
        m_navigator->finishTransitions();
        // The QPointer turns null when the popped screen is destroyed, and the test waits for
        // that.
        QPointer<CoachesListScreen> screen = open(QStringLiteral("gymA"));
        platform::toolkit::DialogScript script;
        script.answer(true);
        screen->expand(0);
        // The store's calls on its channel are held. The callback removes every CloudStorePlugin
        // from `m_plugins` and adds a new one on the same host side and backend.
        HeldCalls held(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
        screen->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        // Ensures the deletion is in flight at the store before the directory is closed.
        ASSERT_TRUE(testsupport::waitFor([&] { return held.count() > 0; })) << "the deletion never waited";

        m_navigator->pop();
        m_navigator->finishTransitions();
        // The screen is gone before the held call is released, so its result arrives with no
        // screen to receive it.
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.isNull(); }));
        if (answered)
            held.answer();
        else
            held.fail();
        // A fixed pause lets the released call and anything it triggers finish before the checks.
        QTest::qWait(400);

        // Answered means c1 is gone; failed means c1 is still stored.
        EXPECT_EQ(exists("c1"), !answered);
        EXPECT_EQ(current(), base);
        EXPECT_EQ(messageText(), QString());
        for (auto* progress : m_navigator->window()->findChildren<platform::toolkit::ProgressDialog*>())
            EXPECT_FALSE(progress->isVisible());
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

// `windowWidth` is passed to both the navigator and `coachGridColumns`; `direction` sets the
// application's layout direction.
struct LayoutCase {
    int windowWidth;
    Qt::LayoutDirection direction;
};

class CoachCardsTest : public CoachDirectoryTest, public ::testing::WithParamInterface<LayoutCase> {};

// The cards take the directory's columns for the width; a click on a card unfolds it with its actions
// laid inside it, a second click folds it, and a click on the photo opens the coach's details.
TEST_P(CoachCardsTest, UnfoldOnAClickAndOpenTheDetailsFromThePhoto) {
    // Four coaches make a full first row even at three columns, so every column is counted.
    for (const char* id : {"c1", "c2", "c3", "c4"})
        addStaff(id, "gymA", "coach", id);
    QApplication::setLayoutDirection(GetParam().direction);
    m_navigator->resize(GetParam().windowWidth, 600);
    auto* screen = open(QStringLiteral("gymA"));
    QListView* list = screen->listView();
    auto* delegate = qobject_cast<torvel::kit::ExpandableCardDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Gives the view time to lay out after the resize and push, before any cell rectangles are
    // read.
    QTest::qWait(50);
    const auto cell = [&](int row) { return list->visualRect(screen->model()->index(row)); };
    QSet<int> lefts;
    // Counts the distinct left edges of the cells that share row 0's top, which is the number of
    // columns. At width 800, `coachGridColumns` gives 2, so two edges are expected.
    for (int row = 0; row < 4; ++row)
        if (cell(row).top() == cell(0).top())
            lefts.insert(cell(row).left());
    EXPECT_EQ(lefts.size(), torvel::coachGridColumns(GetParam().windowWidth));

    // The point is 20 px above card 1's bottom edge, and it is asserted to lie outside the photo.
    // The click must therefore unfold the card rather than open the details.
    const QPoint inside(cell(1).center().x(), cell(1).bottom() - 20);
    ASSERT_FALSE(delegate->photoRect(cell(1), list->layoutDirection(), false).contains(inside));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inside);
    ASSERT_EQ(screen->model()->expandedRow(), 1);
    QWidget* actions = screen->actionsPanel();
    // A short wait before the panel's visibility and geometry are read.
    QTest::qWait(10);
    EXPECT_TRUE(actions->isVisible());
    // The actions panel must lie inside the unfolded card's own rectangle, not outside it.
    EXPECT_TRUE(cell(1).contains(actions->geometry())) << GetParam().windowWidth;

    // This click lands 8 px below the top centre of the unfolded card; `expandedRow` -1 means no
    // card is open.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      cell(1).topLeft() + QPoint(cell(1).width() / 2, 8));
    EXPECT_EQ(screen->model()->expandedRow(), -1);
    EXPECT_FALSE(actions->isVisible());

    // A click at the centre of card 2's photo must open the details for `coaches()[2]`.
    const QPoint photo = delegate->photoRect(cell(2), list->layoutDirection(), false).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, photo);
    auto* details = qobject_cast<torvel::CoachDetailsScreen*>(current());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->shownCoach().name, screen->model()->coaches()[2].name);
}

// Each width lands on a different column count. The right-to-left case checks the mirrored layout.
INSTANTIATE_TEST_SUITE_P(Windows, CoachCardsTest,
                         ::testing::Values(LayoutCase{500, Qt::LeftToRight}, LayoutCase{800, Qt::RightToLeft},
                                           LayoutCase{1000, Qt::LeftToRight}));

// The directories' titles read in the user's language; in Arabic they stay as the gym details name them.
TEST_F(CoachDirectoryTest, TitlesReadInTheLanguage) {
    // The locale change applies to the next call, so the same functions give both languages within
    // one test.
    m_localization->setLocale(QStringLiteral("ar"));
    EXPECT_EQ(torvel::coachesListTitle(QStringLiteral("Iron")), QStringLiteral("مدربين Iron"));
    EXPECT_EQ(torvel::playersListTitle(QStringLiteral("Iron")), QStringLiteral("لاعبين Iron"));
    m_localization->setLocale(QStringLiteral("en"));
    EXPECT_EQ(torvel::coachesListTitle(QStringLiteral("Iron")), QStringLiteral("Coaches of Iron"));
    EXPECT_EQ(torvel::playersListTitle(QStringLiteral("Iron")), QStringLiteral("Players of Iron"));
}

struct ColumnCase {
    double width;
    int columns;
};

// No app fixture is needed, because `coachGridColumns` depends on the width alone.
class CoachColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(CoachColumnsTest, ChoosesColumnsByWidth) {
    EXPECT_EQ(torvel::coachGridColumns(GetParam().width), GetParam().columns);
}

// The cases check both sides of each edge: up to 600 gives 1 column, 601 to 900 gives 2, and 901
// gives 3.
INSTANTIATE_TEST_SUITE_P(Widths, CoachColumnsTest,
                         ::testing::Values(ColumnCase{400, 1}, ColumnCase{600, 1}, ColumnCase{601, 2},
                                           ColumnCase{900, 2}, ColumnCase{901, 3}));

}  // namespace
