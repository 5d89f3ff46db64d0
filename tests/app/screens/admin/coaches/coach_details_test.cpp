/*
 * Drives the coach details screen with a coach document handed in directly and a super
 * administrator signed in. Its count tiles follow the coach's documents in four collections live
 * and grow with the window. A tap on a tile opens a list of only that coach's documents in that
 * collection. The status button writes the opposite of the shown state and leaves the screen only
 * when the write succeeds, and some detail rows copy their value to the clipboard. Parameterised
 * suites run each tile, status case and row through one test body.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <string>

#include "app/screens/admin/coach_details_screen.h"
#include "app/screens/common/generic_list_screen.h"
#include "app/utils/kit/count_tile.h"
#include "app_fixture.h"
#include "tests/support/wait_for.h"

using torvel::CoachDetailsScreen;
namespace toolkit = platform::toolkit;

namespace {

// Wraps the literal in std::string, so the value holds a string.
cloud::EncodableValue detailsText(const char* value) {
    return cloud::EncodableValue(std::string(value));
}

cloud::EncodableMap coachDocument(bool isActive) {
    return {{detailsText("name"), detailsText("Ali")},
            {detailsText("email"), detailsText("ali@gym.test")},
            {detailsText("phone"), detailsText("0770 123 4567")},
            {detailsText("branch"), detailsText("North")},
            {detailsText("role"), detailsText("coach")},
            {detailsText("isActive"), cloud::EncodableValue(isActive)}};
}

class CoachDetailsTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        addAccount(kSuperAdmin);
        await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
        // Gives the details screen a screen beneath it to return to when it leaves after a status
        // change.
        m_navigator->push(new QWidget);  // the directory the details are opened from
    }

    CoachDetailsScreen* open(cloud::EncodableMap data, const char* id = "c1") {
        auto* screen = new CoachDetailsScreen(std::move(data), QString::fromLatin1(id));
        m_navigator->push(screen);
        return screen;
    }

    // Stores a document whose coachId ties it to a coach; the id doubles as its name.
    void addOwned(const std::string& collection, const char* id, const char* coachId) {
        setDocument(collection + "/" + id,
                    {{detailsText("name"), detailsText(id)}, {detailsText("coachId"), detailsText(coachId)}});
    }

    // "..." is a tile's text until its count arrives, so every tile must show something else.
    static bool allArrived(CoachDetailsScreen* screen) {
        for (int i = 0; i < CoachDetailsScreen::TileCount; ++i)
            if (screen->countText(static_cast<CoachDetailsScreen::Tile>(i)) == QLatin1String("..."))
                return false;
        return true;
    }
};

TEST_F(CoachDetailsTest, CountsFollowTheCoachsDocumentsLive) {
    // Documents of coach c2 must never be counted for c1.
    addOwned("players", "p-other", "c2");
    addOwned("diets", "d1", "c1");
    addOwned("programs", "x-other", "c2");
    auto* screen = open(coachDocument(true));
    EXPECT_EQ(screen->countText(CoachDetailsScreen::PlayersTile), QStringLiteral("..."));

    ASSERT_TRUE(testsupport::waitFor([&] { return allArrived(screen); }));
    // Courses count the programs collection, where only c2's document lies; diets hold c1's d1.
    EXPECT_EQ(screen->countText(CoachDetailsScreen::PlayersTile), QStringLiteral("0"));
    EXPECT_EQ(screen->countText(CoachDetailsScreen::CoursesTile), QStringLiteral("0"));
    EXPECT_EQ(screen->countText(CoachDetailsScreen::DietsTile), QStringLiteral("1"));
    EXPECT_EQ(screen->countText(CoachDetailsScreen::SupplementsTile), QStringLiteral("0"));

    // A player added after opening raises the count live and leaves the other tiles as they were.
    addOwned("players", "p1", "c1");
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return screen->countText(CoachDetailsScreen::PlayersTile) == QLatin1String("1"); }));
    EXPECT_EQ(screen->countText(CoachDetailsScreen::CoursesTile), QStringLiteral("0"));
}

TEST_F(CoachDetailsTest, TilesAreLabelledAndFollowTheWindowScale) {
    // Starts narrow, so the scale measured here has room to grow when the window widens.
    m_navigator->resize(360, 700);
    auto* screen = open(coachDocument(true));
    const std::pair<const char*, const char*> tiles[] = {{"playersTile", "coach_stats_players"},
                                                         {"coursesTile", "coach_stats_courses"},
                                                         {"dietsTile", "coach_stats_diets"},
                                                         {"supplementsTile", "coach_stats_supplements"}};
    QTest::qWait(20);
    for (const auto& [name, key] : tiles) {
        auto* tile = screen->findChild<torvel::kit::CountTile*>(QString::fromLatin1(name));
        ASSERT_NE(tile, nullptr) << name;
        EXPECT_EQ(tile->labelText(), toolkit::tr(QString::fromLatin1(key))) << name;
        // The tile's value label must be its child named countValue.
        EXPECT_EQ(tile->valueLabel(), tile->findChild<QLabel*>(QStringLiteral("countValue"))) << name;
    }
    auto* players = screen->findChild<torvel::kit::CountTile*>(QStringLiteral("playersTile"));
    const double narrow = players->scale();
    m_navigator->resize(1600, 900);
    EXPECT_TRUE(testsupport::waitFor([&] { return players->scale() > narrow; })) << narrow;
}

struct TileCase {
    CoachDetailsScreen::Tile tile;
    const char* collection;
    const char* titleKey;
};

class CoachTileTest : public CoachDetailsTest, public ::testing::WithParamInterface<TileCase> {};

TEST_P(CoachTileTest, TapOpensTheCoachsDocumentsOfTheTile) {
    const TileCase& param = GetParam();
    for (const char* collection : {"players", "programs", "diets", "supplements"})
        addOwned(collection, "mine", "c1");  // the same coach in every collection: only one may show
    addOwned(param.collection, "theirs", "c2");
    auto* screen = open(coachDocument(true));
    // Indexed by the Tile value, which these names follow in order.
    const char* tiles[] = {"playersTile", "coursesTile", "dietsTile", "supplementsTile"};
    auto* tile = screen->findChild<QWidget*>(QString::fromLatin1(tiles[param.tile]));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);

    auto* list = qobject_cast<torvel::GenericContentListScreen*>(current());
    ASSERT_NE(list, nullptr);
    // The list's title is the tile's key text followed by the coach's name.
    EXPECT_EQ(list->findChild<QLabel*>(QStringLiteral("listTitle"))->text(),
              toolkit::tr(QString::fromLatin1(param.titleKey)) + QStringLiteral(" Ali"));
    ASSERT_TRUE(testsupport::waitFor([&] { return list->model()->rowCount() > 0; }));
    // Waits past the first row, so that a document of another coach or another collection would
    // have time to show.
    QTest::qWait(100);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0).data(torvel::GenericContentListModel::DocumentIdRole).toString(),
              QStringLiteral("mine"));
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, CoachTileTest,
    ::testing::Values(TileCase{CoachDetailsScreen::PlayersTile, "players", "players_of_coach"},
                      TileCase{CoachDetailsScreen::CoursesTile, "programs", "courses_of_coach"},
                      TileCase{CoachDetailsScreen::DietsTile, "diets", "diets_of_coach"},
                      TileCase{CoachDetailsScreen::SupplementsTile, "supplements", "supplements_of_coach"}));

struct StatusCase {
    bool stored;       // whether users/c1 exists (an update of a missing document fails)
    bool shownActive;  // the state handed to the screen
    const char* messageKey;
};

class CoachStatusTest : public CoachDetailsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CoachStatusTest, StatusButtonWritesTheOppositeAndLeavesOnlyOnSuccess) {
    const StatusCase& param = GetParam();
    if (param.stored)
        setDocument("users/c1", coachDocument(param.shownActive));
    auto* screen = open(coachDocument(param.shownActive));
    // The screen may be destroyed when it leaves; the guard then reads null.
    QPointer<CoachDetailsScreen> guard(screen);
    screen->findChild<QAbstractButton*>(QStringLiteral("statusButton"))->click();
    // The click's outcome is known only once a message shows.
    ASSERT_TRUE(testsupport::waitFor([&] { return !messageText().isEmpty(); }));

    if (!param.stored) {
        // On failure the error text shows, the screen stays, and the update creates no document.
        EXPECT_TRUE(messageText().startsWith(QStringLiteral("حدث خطأ: "))) << messageText().toStdString();
        EXPECT_EQ(current(), screen);
        EXPECT_FALSE(await(cloud::Store::instance().doc("users/c1").get()).exists);
        return;
    }
    EXPECT_EQ(messageText(), toolkit::tr(QString::fromLatin1(param.messageKey)));
    // Success leaves the screen.
    EXPECT_NE(current(), guard.data());
    const auto stored = await(cloud::Store::instance().doc("users/c1").get());
    EXPECT_EQ(stored.get("isActive"), cloud::EncodableValue(!param.shownActive));
    // Only isActive changes; the name stays as stored.
    EXPECT_EQ(stored.get("name"), detailsText("Ali"));
}

INSTANTIATE_TEST_SUITE_P(States, CoachStatusTest,
                         ::testing::Values(StatusCase{true, true, "account_frozen"},
                                           StatusCase{true, false, "account_activated"},
                                           StatusCase{false, true, nullptr}));

// "tr:key" stands for the key's text in the current language.
QString resolve(const QString& value) {
    // Example: "tr:no_email" drops its three-character prefix and becomes the text of no_email;
    // any other value stays as it is.
    return value.startsWith(QLatin1String("tr:")) ? toolkit::tr(value.mid(3)) : value;
}

struct CopyCase {
    const char* row;
    const char* removedKey;  // a key left out of the coach's document, or nullptr
    QString copied;          // empty: nothing is copied
    QString shown;
};

class CoachCopyTest : public CoachDetailsTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CoachCopyTest, CopyableRowsPutTheirValueOnTheClipboard) {
    const CopyCase& param = GetParam();
    cloud::EncodableMap data = coachDocument(true);
    if (param.removedKey != nullptr)
        data.erase(detailsText(param.removedKey));
    auto* screen = open(std::move(data));
    // A known clipboard content shows whether the tap copied anything.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    auto* row = screen->findChild<QWidget*>(QString::fromLatin1(param.row));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("rowValue"))->property("text").toString(),
              resolve(param.shown));
    QTest::mouseClick(row, Qt::LeftButton);
    // Lets the tap's handlers run before the clipboard is read.
    QCoreApplication::processEvents();

    if (param.copied.isEmpty()) {
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        EXPECT_TRUE(messageText().isEmpty());
    } else {
        EXPECT_EQ(QApplication::clipboard()->text(), resolve(param.copied));
        EXPECT_EQ(messageText(), QStringLiteral("تم النسخ ✅"));
    }
}

// Email copies its value, or the no-email text when the key is missing. A missing phone shows a
// fallback but copies nothing, and the branch row shows its value without copying it.
INSTANTIATE_TEST_SUITE_P(
    Rows, CoachCopyTest,
    ::testing::Values(
        CopyCase{"emailRow", nullptr, QStringLiteral("ali@gym.test"), QStringLiteral("ali@gym.test")},
        CopyCase{"emailRow", "email", QStringLiteral("tr:no_email"), QStringLiteral("tr:no_email")},
        CopyCase{"phoneRow", "phone", QString(), QStringLiteral("غير متوفر")},
        CopyCase{"branchRow", nullptr, QString(), QStringLiteral("North")}));

}  // namespace
