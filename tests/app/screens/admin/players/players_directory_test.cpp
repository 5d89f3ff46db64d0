/*
 * Checks the directory of a gym's players from two sides: PlayersPager reading players in pages of
 * twenty, newest first, and PlayersListScreen built on it. The fixture signs in as the super admin
 * and seeds players whose ids and join times sort together, so expected lists come from
 * newestFirst. The pager cases cover paging to the end, a refresh restarting from the top, a page
 * that was still loading during a refresh being dropped, and a freeze writing isActive false. The
 * screen cases cover freezing from a card, closing while a call waits on the store, the read-only
 * profile, appended pages, and the expanded card's chips.
 */
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <iterator>

#include "app/models/player_model.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/screens/coach/player_profile_screen.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

namespace {

using torvel::PlayersListScreen;
using torvel::PlayersPager;

const QString kGym = QStringLiteral("gym-1");
const QDateTime kFirstJoined = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

class PlayersDirectoryTest : public AppFixture {
  protected:
    // addAccount leaves no one signed in after creating the account, so the super admin signs in
    // here.
    void SetUp() override {
        AppFixture::SetUp();
        addAccount(kSuperAdmin);
        await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    }

    // Player i joined i hours after the first one; ids sort with the joining order.
    void addPlayer(int index, const QString& tenantId = kGym) {
        torvel::models::PlayerModel player;
        player.name = QStringLiteral("Player %1").arg(index);
        player.phone = QStringLiteral("0770 000 %1").arg(index);
        player.tenantId = tenantId;
        // Player i joins i hours after the first; for example player 3 joins three hours later.
        player.joinedAt = kFirstJoined.addSecs(3600LL * index);
        // The document id comes from playerId, so sorting by id matches sorting by join time.
        setDocument("players/" + playerId(index, tenantId).toStdString(), player.toMap());
    }

    static QString playerId(int index, const QString& tenantId = kGym) {
        // playerId(7) gives "gym-1-p007"; the three-digit padding keeps id order equal to index
        // order for indexes up to 999.
        return QStringLiteral("%1-p%2").arg(tenantId).arg(index, 3, 10, QLatin1Char('0'));
    }

    // The ids expected newest first for players 0..count-1.
    static QStringList newestFirst(int count) {
        QStringList ids;
        for (int i = count - 1; i >= 0; --i)
            ids << playerId(i);
        return ids;
    }

    static QStringList loadedIds(const PlayersPager& pager) {
        QStringList ids;
        for (const auto& document : pager.documents())
            ids << QString::fromStdString(document.id);
        return ids;
    }

    // Loads pages until no more exist; answers how many reads it took.
    int loadAll(PlayersPager& pager) {
        int reads = 0;
        // The cap of 100 reads stops a pager that never reports its end from hanging the test.
        while (pager.hasMore() && reads < 100) {
            await(pager.fetchNext());
            ++reads;
        }
        return reads;
    }
};

struct PagingCase {
    int players;
    int reads;
};

class PagingThroughPlayers : public PlayersDirectoryTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingThroughPlayers, ListsEveryPlayerOnceNewestFirst) {
    const auto& param = GetParam();
    for (int i = 0; i < param.players; ++i)
        addPlayer(i);
    // A player of another gym is stored so the check can show the pager leaves it out.
    addPlayer(99, QStringLiteral("gym-2"));

    PlayersPager pager(kGym);
    // Trace: 45 players take pages of 20, 20 and 5, so 3 reads. A full page of 20 leaves hasMore
    // true, so 20 players need a second, empty read, and 0 or 7 players need one.
    EXPECT_EQ(loadAll(pager), param.reads);
    EXPECT_EQ(loadedIds(pager), newestFirst(param.players));
    EXPECT_FALSE(pager.hasMore());
    EXPECT_FALSE(pager.isLoading());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PagingThroughPlayers,
                         ::testing::Values(PagingCase{0, 1}, PagingCase{7, 1}, PagingCase{20, 2},
                                           PagingCase{45, 3}));

// The card's goal reads in the user's language: English alone in English, the written choice in Arabic.
TEST_F(PlayersDirectoryTest, GoalsReadInTheUsersLanguageOnly) {
    struct Case {
        const char* stored;
        const char* english;
        const char* arabic;
    };
    const Case cases[] = {
        {"تضخيم (Bulking)", "Bulking", "تضخيم (Bulking)"},
        {"  تنشيف  (Cutting) ", "Cutting", "تنشيف (Cutting)"},
        {"لياقة (Fitness)", "Fitness", "لياقة (Fitness)"},
        {"علاج طبيعي", "Physiotherapy", "علاج طبيعي"},
    };
    torvel::PlayerListModel model;
    QList<torvel::models::PlayerModel> players;
    for (const Case& c : cases) {
        torvel::models::PlayerModel player;
        player.name = QStringLiteral("Player");
        player.goal = QString::fromUtf8(c.stored);
        players << player;
    }
    // Each card subtitle is read below under both locales, so one model serves both.
    model.setPlayers(players, false);
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        // The row bound keeps cases[row] in range even if the model shows more rows than there are
        // cases.
        for (int row = 0; row < model.rowCount() && row < int(std::size(cases)); ++row) {
            const QString subtitle = model.data(model.index(row), torvel::kit::CardSubtitleRole).toString();
            const bool english = QString::fromLatin1(locale) == QLatin1String("en");
            const QString goal = QString::fromUtf8(english ? cases[row].english : cases[row].arabic);
            EXPECT_TRUE(subtitle.contains(goal)) << locale << " " << subtitle.toStdString();
            if (english)
                EXPECT_FALSE(std::any_of(subtitle.begin(), subtitle.end(), [](QChar ch) {
                    return ch.unicode() >= 0x0600 && ch.unicode() <= 0x06FF;
                })) << subtitle.toStdString();
        }
    }
}

// The pager holds two pages when a newer player is added.
TEST_F(PlayersDirectoryTest, RefreshAfterAChangeStartsFromTheTop) {
    for (int i = 0; i < 45; ++i)
        addPlayer(i);
    PlayersPager pager(kGym);
    await(pager.fetchNext());
    await(pager.fetchNext());
    ASSERT_EQ(pager.documents().size(), 40);

    addPlayer(45);
    // The refresh keeps only the first page, which now starts with player 45; later reads carry on
    // to all 46.
    await(pager.refresh());
    EXPECT_EQ(pager.documents().size(), 20);
    EXPECT_EQ(loadedIds(pager), newestFirst(46).mid(0, 20));

    loadAll(pager);
    EXPECT_EQ(loadedIds(pager), newestFirst(46));
}

TEST_F(PlayersDirectoryTest, APageAskedForBeforeARefreshIsDropped) {
    for (int i = 0; i < 45; ++i)
        addPlayer(i);
    PlayersPager pager(kGym);
    await(pager.fetchNext());

    // The second page is requested but not awaited, so the refresh starts while that read is still
    // in flight.
    auto late = pager.fetchNext();  // the second page, still under way
    await(pager.refresh());
    await(std::move(late));
    // The late page's result is thrown away, leaving only the refreshed first page.
    EXPECT_EQ(loadedIds(pager), newestFirst(45).mid(0, 20));

    loadAll(pager);
    const QStringList ids = loadedIds(pager);
    EXPECT_EQ(ids, newestFirst(45));
    // Comparing set size with list size shows that no player was loaded twice.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

TEST_F(PlayersDirectoryTest, FreezingWritesIsActiveFalseAndReloadsFromTheTop) {
    for (int i = 0; i < 45; ++i)
        addPlayer(i);
    PlayersPager pager(kGym);
    loadAll(pager);
    ASSERT_EQ(pager.documents().size(), 45);

    // toggleStatus answers true once the write lands; the stored document and the pager's reload
    // to its first page are both checked.
    EXPECT_TRUE(await(pager.toggleStatus(playerId(3), false)));
    const auto stored = await(cloud::Store::instance().doc("players/" + playerId(3).toStdString()).get());
    EXPECT_FALSE(torvel::models::PlayerModel::fromMap(stored.data, QString()).isActive);
    EXPECT_EQ(loadedIds(pager), newestFirst(45).mid(0, 20));
}

TEST_F(PlayersDirectoryTest, ScreenFreezesTheChosenPlayer) {
    for (int i = 0; i < 25; ++i)
        addPlayer(i);
    auto* screen = new PlayersListScreen(kGym, QStringLiteral("Players"));
    m_navigator->push(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->shownPlayers().size() == 20; }));
    // Of 25 players the newest, player 24, is the first card.
    EXPECT_EQ(screen->shownPlayers().front().id, playerId(24));

    screen->selectPlayer(0);
    auto* freeze = screen->findChild<QPushButton*>(QStringLiteral("freezeButton"));
    ASSERT_NE(freeze, nullptr);
    ASSERT_TRUE(freeze->isEnabled());
    freeze->click();
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !screen->shownPlayers().isEmpty() && !screen->shownPlayers().front().isActive; }));
    const auto stored = await(cloud::Store::instance().doc("players/" + playerId(24).toStdString()).get());
    EXPECT_FALSE(torvel::models::PlayerModel::fromMap(stored.data, QString()).isActive);
}

// The directory closed while it waits on the store: for its first page, or for a freeze. Whether the store
// then answers or fails, nothing is shown for it and the screen under it stays; an answered freeze is
// still written.
TEST_F(PlayersDirectoryTest, ClosedWhileItWaitsShowsNothingAndAFreezeStillLands) {
    for (int i = 0; i < 25; ++i)
        addPlayer(i);
    const struct {
        const char* name;
        bool freeze;  // else the first page
        bool answered;
    } cases[] = {
        {"first page answered", false, true},
        {"first page failed", false, false},
        {"freeze answered", true, true},
        {"freeze failed", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain widget under the directory is the screen that must remain current after the
        // directory closes.
        auto* base = new QWidget;
        m_navigator->push(base);
        m_navigator->finishTransitions();
        // HeldCalls keeps store calls from being answered until answer or fail is called; the
        // callback it receives replaces the store plugin with a new one on the host side.
        auto hold = [this] {
            return std::make_unique<HeldCalls>(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
                std::erase_if(m_plugins, [](const auto& plugin) {
                    return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
                });
                m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(
                    &m_messenger->hostSide(), m_backend));
            });
        };
        std::unique_ptr<HeldCalls> held;
        // For the first-page cases the hold starts before the screen opens, so its first read
        // waits; for the freeze cases it starts after the first page is shown, so only the freeze
        // waits.
        if (!c.freeze)
            held = hold();
        QPointer<PlayersListScreen> screen = new PlayersListScreen(kGym, QStringLiteral("Players"));
        m_navigator->push(screen);
        if (c.freeze) {
            ASSERT_TRUE(testsupport::waitFor([&] { return screen->shownPlayers().size() == 20; }));
            screen->selectPlayer(0);
            held = hold();
            screen->findChild<QPushButton*>(QStringLiteral("freezeButton"))->click();
        }
        // Fails the case if no store call was caught, since then nothing was waiting when the
        // screen closed.
        ASSERT_TRUE(testsupport::waitFor([&] { return held->count() > 0; })) << "nothing waited on the store";

        m_navigator->pop();
        m_navigator->finishTransitions();
        // The QPointer goes null once the screen is destroyed, so the store answers only after the
        // screen is gone.
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.isNull(); }));
        if (c.answered)
            held->answer();
        else
            held->fail();
        // Leaves time for any late reaction to the answer to show before the checks run.
        QTest::qWait(400);

        EXPECT_EQ(current(), base);
        EXPECT_EQ(messageText(), QString());
        const auto stored =
            await(cloud::Store::instance().doc("players/" + playerId(24).toStdString()).get());
        // Player 24 ends up inactive only when the freeze was answered.
        EXPECT_EQ(torvel::models::PlayerModel::fromMap(stored.data, QString()).isActive,
                  !(c.freeze && c.answered));
        held.reset();
        addPlayer(24);  // active again for the next case
        // Pops the base widget, so the next case starts from the same stack.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(PlayersDirectoryTest, ProfileButtonOpensTheStaffProfileReadOnly) {
    addPlayer(0);
    auto* screen = new PlayersListScreen(kGym, QStringLiteral("Players"));
    m_navigator->push(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->shownPlayers().size() == 1; }));
    screen->selectPlayer(0);
    auto* profile = screen->findChild<QPushButton*>(QStringLiteral("profileButton"));
    ASSERT_NE(profile, nullptr);
    profile->click();
    // The profile opens at once as the current screen, with no store wait in between.
    auto* page = qobject_cast<torvel::PlayerProfileScreen*>(current());
    ASSERT_NE(page, nullptr);
    // Read-only: no deletion, no progress tools, the histories only.
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("deletePlayerButton")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("progressSection")), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("dietLogButton")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("assignDietButton")), nullptr);
}

// Scrolling to the end brings the next page: its cards are inserted after the others (no reset of the
// list), in order, and the trailing "loading more" row goes once the last page is in.
TEST_F(PlayersDirectoryTest, LaterPagesAppendTheirCards) {
    for (int i = 0; i < 45; ++i)
        addPlayer(i);
    auto* screen = new PlayersListScreen(kGym, QStringLiteral("Players"));
    m_navigator->push(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->shownPlayers().size() == 20; }));
    auto* model = screen->findChild<torvel::PlayerListModel*>();
    auto* list = screen->findChild<QListView*>();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(list, nullptr);
    int resets = 0;
    int inserted = 0;
    // A model reset would mean the list was rebuilt instead of extended.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    // Scrolls to the bottom on every poll until 40 and then 45 players are shown, so each scroll
    // can trigger the next page.
    for (int shown : {40, 45}) {
        ASSERT_TRUE(testsupport::waitFor([&] {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return screen->shownPlayers().size() == shown;
        })) << shown;
    }
    EXPECT_EQ(resets, 0);
    // The later pages add 20 and then 5 rows, 25 in all.
    EXPECT_EQ(inserted, 25);
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row).data(torvel::kit::CardIdRole).toString();
    EXPECT_EQ(ids, newestFirst(45)) << "no trailing row once everything is in";
}

struct CardCase {
    bool isActive;
    // The stored weight; weightText is how the weight chip must show it.
    double weight;
    double height;
    QString weightText;
    QString heightText;
    // Translation key expected on the status button: active players offer freeze, inactive ones
    // activate.
    const char* statusKey;
};

class ExpandedPlayerCard : public PlayersDirectoryTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(ExpandedPlayerCard, ShowsStoredMeasuresAndTheStatusAction) {
    const CardCase& param = GetParam();
    torvel::models::PlayerModel player;
    player.name = QStringLiteral("Hadi");
    player.tenantId = kGym;
    player.joinedAt = kFirstJoined;
    player.isActive = param.isActive;
    player.weight = param.weight;
    player.height = param.height;
    setDocument("players/hadi", player.toMap());
    auto* screen = new PlayersListScreen(kGym, QStringLiteral("Players"));
    m_navigator->push(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->shownPlayers().size() == 1; }));

    screen->selectPlayer(0);
    auto text = [&](const char* name) {
        // The chips and the button are read through their text property, so any widget type that
        // exposes text will do.
        return screen->findChild<QWidget*>(name)->property("text").toString();
    };
    EXPECT_TRUE(screen->findChild<QWidget*>("playerActions")->isVisible());
    EXPECT_EQ(text("weightChip"), platform::toolkit::tr(QStringLiteral("label_weight_kg"),
                                                        {{QStringLiteral("weight"), param.weightText}}));
    EXPECT_EQ(text("heightChip"), platform::toolkit::tr(QStringLiteral("label_height_cm"),
                                                        {{QStringLiteral("height"), param.heightText}}));
    EXPECT_EQ(text("freezeButton"), platform::toolkit::tr(QString::fromLatin1(param.statusKey)));

    // Selecting -1 collapses the card and hides its actions.
    screen->selectPlayer(-1);
    EXPECT_FALSE(screen->findChild<QWidget*>("playerActions")->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Players, ExpandedPlayerCard,
                         ::testing::Values(CardCase{true, 70, 180, QStringLiteral("70.0"),
                                                    QStringLiteral("180.0"), "btn_freeze"},
                                           CardCase{false, 82.5, 175.25, QStringLiteral("82.5"),
                                                    QStringLiteral("175.25"), "btn_activate"}));

}  // namespace
