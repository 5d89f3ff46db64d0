/*
 * Drives the super-admin DashboardScreen over the embedded backend. It covers the live tenant list
 * with its ordering, search, count and per-row updates; the card delegate's parts (copy email,
 * open details, edit, delete after confirmation); and the tab bodies that are built when shown and
 * destroyed when left. It also covers the language flip, the add button's corner, and the live
 * statistics from PlatformStatsView and ValidityTally. DashboardTest starts each test in Arabic
 * and pushes a new DashboardScreen onto the fixture's navigator. DialogScript and PickerScript
 * objects held in a test's scope answer the screen's dialogs, and HeldCalls pauses the cloud store
 * channel so a deletion can be caught midway.
 */
#include "app/screens/admin/dashboard_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <functional>

#include "app/models/iso_date.h"
#include "app/screens/admin/add_tenant_screen.h"
#include "app/screens/admin/manage_ads_screen.h"
#include "app/screens/admin/platform_stats_view.h"
#include "app/screens/admin/tenant_list_model.h"
#include "app/screens/common/login_screen.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/admin/home/admin_fixture.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

namespace {

using torvel::DashboardScreen;
using torvel::TenantCardDelegate;
namespace toolkit = platform::toolkit;

class DashboardTest : public AdminFixture {
  protected:
    void SetUp() override {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Starting in Arabic makes the placeholder title and dialog texts Arabic and the layout
        // right to left. The language and corner tests start from there.
        m_localization->setLocale(QStringLiteral("ar"));
    }

    DashboardScreen* openHome() {
        auto* home = new DashboardScreen();
        m_navigator->push(home);
        return home;
    }

    // Four gyms, of which only three are listed: "undated" has no createdAt. "old" has no
    // brandName, so businessName becomes its title, and it is inactive. "nameless" has neither
    // name, so it shows the placeholder title.
    void seedGyms() {
        setDocuments({
            {"tenants/iron",
             {{"brandName", "Iron Paradise"},
              {"email", "owner@iron.test"},
              {"ownerName", "Sami"},
              {"createdAt", "2024-03-01T10:00:00.000"},
              {"branches", cloud::EncodableList{"Karrada", "Mansour"}}}},
            {"tenants/old",
             {{"businessName", "old iron works"},
              {"isActive", false},
              {"type", "trainer"},
              {"createdAt", "2024-02-01T10:00:00.000"},
              {"branches", cloud::EncodableList{"Main"}}}},
            {"tenants/nameless", {{"createdAt", "2024-01-01T10:00:00.000"}}},
            {"tenants/undated", {{"brandName", "Iron Undated"}}},
        });
    }

    void showTab(DashboardScreen* home, int tab) {
        QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("navItem%1").arg(tab)),
                          Qt::LeftButton);
    }

    // Polls up to ten seconds for the list model to reach the given row count.
    bool waitForRows(DashboardScreen* home, int rows) {
        return QTest::qWaitFor([&] { return home->tenantList()->rowCount() == rows; }, 10000);
    }

    // Clicks the named part of the card in `row`.
    void clickCard(DashboardScreen* home, int row, TenantCardDelegate::Part part) {
        auto* list = home->findChild<QListView*>(QStringLiteral("tenantList"));
        auto* delegate = static_cast<TenantCardDelegate*>(list->itemDelegate());
        const QRect rect = list->visualRect(home->tenantList()->index(row));
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const QPoint point(x, rect.center().y() + (part == TenantCardDelegate::Part::Email ? -2 : 0));
            for (int dy : {0, -8, 8, -14, 14}) {
                const QPoint probe = point + QPoint(0, dy);
                if (delegate->partAt(rect, probe, list->layoutDirection()) == part) {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, probe);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no such part on the card";
    }

    QString listCount(DashboardScreen* home) {
        return home->findChild<QLabel*>(QStringLiteral("listCount"))->text();
    }
};

TEST_F(DashboardTest, ListsDatedGymsNewestFirstAndSearchesTheirNames) {
    seedGyms();
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    // The three dated gyms are listed newest createdAt first: March, then February, then January.
    ASSERT_TRUE(waitForRows(home, 3));
    auto* model = home->tenantList();
    EXPECT_EQ(model->row(0).title, QStringLiteral("Iron Paradise"));
    EXPECT_EQ(model->row(1).title, QStringLiteral("old iron works"));
    EXPECT_FALSE(model->row(1).record.isActive);
    EXPECT_EQ(model->row(2).title, QStringLiteral("بدون اسم"));

    struct SearchCase {
        QString text;
        QStringList titles;
    };
    // The match ignores case, since "IRON" finds both iron titles. The search text is not trimmed:
    // " iron" with its space finds only "old iron works". "بدون" finds nothing, so the placeholder
    // title is not searched. Empty text lists all three again.
    const std::vector<SearchCase> cases{
        {QStringLiteral("IRON"), {QStringLiteral("Iron Paradise"), QStringLiteral("old iron works")}},
        {QStringLiteral("works"), {QStringLiteral("old iron works")}},
        {QStringLiteral(" iron"), {QStringLiteral("old iron works")}},
        {QStringLiteral("بدون"), {}},
        {QString(),
         {QStringLiteral("Iron Paradise"), QStringLiteral("old iron works"), QStringLiteral("بدون اسم")}},
    };
    auto* search = home->findChild<QLineEdit*>(QStringLiteral("searchField"));
    for (const auto& c : cases) {
        search->setText(c.text);
        QStringList titles;
        for (int i = 0; i < model->rowCount(); ++i)
            titles << model->row(i).title;
        EXPECT_EQ(titles, c.titles) << c.text.toStdString();
        // listCount shows the number of rows left by the search, and noResults is visible only
        // when none are left.
        EXPECT_EQ(listCount(home), QString::number(c.titles.size()));
        EXPECT_EQ(home->findChild<QWidget*>(QStringLiteral("noResults"))->isVisible(), c.titles.isEmpty());
    }

    // The statistics count every gym whatever the search holds.
    search->setText(QStringLiteral("works"));
    // Figures are StatFigure pairs and are taken over the whole collection, not the filtered rows.
    EXPECT_EQ(home->statistics()->figure(torvel::PlatformStatsView::Gyms), (torvel::StatFigure{2, 1}));
    EXPECT_EQ(home->statistics()->figure(torvel::PlatformStatsView::Branches), (torvel::StatFigure{2, 1}));
}

// A thousand gyms: when one changes, comes or goes, only its own row is touched, and the list stays where
// the administrator scrolled it.
TEST_F(DashboardTest, AChangedGymTouchesOnlyItsOwnRow) {
    constexpr int kGyms = 1000;
    // Gym i is created i days after 2020-01-01, so gym 999 is the newest and gym i sits on row 999
    // - i.
    auto gym = [](int i, const std::string& name) {
        const QString created =
            QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate) + QStringLiteral("T10:00:00.000");
        return std::pair<std::string, cloud::EncodableMap>{
            "tenants/gym" + std::to_string(i),
            {{"brandName", name},
             {"email", "owner" + std::to_string(i) + "@gym.test"},
             {"createdAt", created.toStdString()}}};
    };
    std::vector<std::pair<std::string, cloud::EncodableMap>> gyms;
    for (int i = 0; i < kGyms; ++i)
        gyms.push_back(gym(i, "Gym " + std::to_string(i)));
    setDocuments(gyms);
    m_navigator->resize(1000, 1000);
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    ASSERT_TRUE(waitForRows(home, kGyms));
    auto* model = home->tenantList();
    auto* list = home->findChild<QListView*>(QStringLiteral("tenantList"));
    QScrollBar* scroll = list->verticalScrollBar();
    // The scroll position is read back after each change below; a reset model would have sent it
    // back to the top.
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    ASSERT_GT(scrolled, 0);

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    using Rows = std::vector<std::pair<int, int>>;
    // The first and last row each signal names: indexes for dataChanged, numbers after the parent otherwise.
    auto changedRows = [](const QSignalSpy& spy) {
        Rows rows;
        for (const auto& signal : spy)
            rows.emplace_back(signal.at(0).value<QModelIndex>().row(),
                              signal.at(1).value<QModelIndex>().row());
        return rows;
    };
    auto movedRows = [](const QSignalSpy& spy) {
        Rows rows;
        for (const auto& signal : spy)
            rows.emplace_back(signal.at(1).toInt(), signal.at(2).toInt());
        return rows;
    };

    // Newest first: gym i sits on row kGyms - 1 - i.
    const auto renamed = gym(500, "Renamed Gym");
    setDocument(renamed.first, renamed.second);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return model->row(kGyms - 1 - 500).title == QStringLiteral("Renamed Gym"); }));
    EXPECT_EQ(changedRows(changes), (Rows{{kGyms - 1 - 500, kGyms - 1 - 500}}));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserts.size() + removals.size(), 0);
    EXPECT_EQ(scroll->value(), scrolled);

    changes.clear();
    // Gym 1000 is newer than all, so it is inserted at row 0 and the renamed gym moves down to row
    // 500.
    const auto newest = gym(kGyms, "Newest Gym");
    setDocument(newest.first, newest.second);
    ASSERT_TRUE(waitForRows(home, kGyms + 1));
    EXPECT_EQ(model->row(0).title, QStringLiteral("Newest Gym"));
    EXPECT_EQ(movedRows(inserts), (Rows{{0, 0}}));
    EXPECT_EQ(model->row(kGyms - 500).title, QStringLiteral("Renamed Gym"));

    // gym0 is the oldest, so it is the last of 1001 rows, row 1000. Once it is removed, Gym 1 is
    // last. changes was cleared before the insert, so neither the insert nor the removal sent a
    // dataChanged.
    await(cloud::Store::instance().doc("tenants/gym0").remove());
    ASSERT_TRUE(waitForRows(home, kGyms));
    EXPECT_EQ(movedRows(removals), (Rows{{kGyms, kGyms}}));
    EXPECT_EQ(model->row(kGyms - 1).title, QStringLiteral("Gym 1"));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(listCount(home), QString::number(kGyms));
}

TEST_F(DashboardTest, NoResultsReadsInTheUsersLanguage) {
    seedGyms();
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    ASSERT_TRUE(waitForRows(home, 3));
    // "zzz" matches nothing, so the no-results text stays shown while the locale changes
    // underneath it.
    home->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("zzz"));
    auto* text = home->findChild<QLabel*>(QStringLiteral("noResultsText"));
    for (const auto& [locale, shown] : {std::pair{"ar", "لا توجد نتائج"}, std::pair{"en", "No results"}}) {
        // The locale changes with the search left as it is, so the text must retranslate live.
        m_localization->setLocale(QString::fromLatin1(locale));
        EXPECT_EQ(text->text(), QString::fromUtf8(shown)) << locale;
    }
}

TEST_F(DashboardTest, DeletingAsksFirstThenRemovesTheGymFromTheList) {
    seedGyms();
    setDocuments({{"players/p1", {{"tenantId", "iron"}}}});
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    ASSERT_TRUE(waitForRows(home, 3));

    {
        toolkit::DialogScript script;
        script.answer(false);
        clickCard(home, 0, TenantCardDelegate::Part::Delete);
        ASSERT_TRUE(testsupport::waitFor([&] { return script.asked().size() == 1; }));
        EXPECT_EQ(script.asked().front().title, QStringLiteral("حذف النادي نهائياً ⚠️"));
        EXPECT_EQ(script.asked().front().confirmText, QStringLiteral("حذف الكل"));
        QTest::qWait(100);
        EXPECT_TRUE(exists("tenants/iron"));
        EXPECT_TRUE(exists("players/p1"));
    }
    {
        toolkit::DialogScript script;
        script.answer(true);
        clickCard(home, 0, TenantCardDelegate::Part::Delete);
        ASSERT_TRUE(waitForRows(home, 2));
        ASSERT_TRUE(testsupport::waitFor([&] { return !messageText().isEmpty(); }));
        EXPECT_EQ(messageText(), QStringLiteral("✅ تم الحذف والتنظيف الشامل بنجاح"));
        EXPECT_FALSE(exists("players/p1"));
        EXPECT_EQ(home->tenantList()->row(0).title, QStringLiteral("old iron works"));
    }
}

TEST_F(DashboardTest, DeletionConfirmationReadsInTheUsersLanguage) {
    seedGyms();
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    ASSERT_TRUE(waitForRows(home, 3));
    struct Case {
        const char* locale;
        const char* title;
        const char* confirm;
        const char* cancel;
    };
    // Each locale gets its own refused confirmation. The gym still exists after both rounds.
    for (const auto& c : {Case{"ar", "حذف النادي نهائياً ⚠️", "حذف الكل", "إلغاء"},
                          Case{"en", "Delete the gym for good ⚠️", "Delete all", "Cancel"}}) {
        m_localization->setLocale(QString::fromLatin1(c.locale));
        toolkit::DialogScript script;
        script.answer(false);
        clickCard(home, 0, TenantCardDelegate::Part::Delete);
        ASSERT_TRUE(testsupport::waitFor([&] { return script.asked().size() == 1; })) << c.locale;
        EXPECT_EQ(script.asked().front().title, QString::fromUtf8(c.title)) << c.locale;
        EXPECT_EQ(script.asked().front().confirmText, QString::fromUtf8(c.confirm)) << c.locale;
        EXPECT_EQ(script.asked().front().cancelText, QString::fromUtf8(c.cancel)) << c.locale;
    }
    EXPECT_TRUE(exists("tenants/iron"));
}

TEST_F(DashboardTest, CardOpensDetailsEditorAndCopiesTheEmail) {
    seedGyms();
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    ASSERT_TRUE(waitForRows(home, 3));

    // Copying the email shows a message and stays on the dashboard: routeCount is still 1.
    clickCard(home, 0, TenantCardDelegate::Part::Email);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("owner@iron.test"));
    EXPECT_EQ(messageText(), toolkit::tr(QStringLiteral("copy_email")));
    EXPECT_EQ(m_navigator->routeCount(), 1);

    struct OpenCase {
        TenantCardDelegate::Part part;
        const char* screen;
    };
    // Each part pushes its screen. Popping must return to this same dashboard object.
    for (const auto& c : {OpenCase{TenantCardDelegate::Part::Card, "tenantDetailsScreen"},
                          OpenCase{TenantCardDelegate::Part::Edit, "addTenantScreen"}}) {
        clickCard(home, 0, c.part);
        ASSERT_EQ(current()->objectName(), QString::fromLatin1(c.screen));
        m_navigator->pop();
        ASSERT_EQ(current(), home);
    }
    QTest::mouseClick(home->findChild<QPushButton*>(QStringLiteral("addGymButton")), Qt::LeftButton);
    EXPECT_EQ(current()->objectName(), QStringLiteral("addTenantScreen"));
    // The add button opens the add-tenant screen whose storedState is NotNeeded.
    EXPECT_EQ(static_cast<torvel::AddTenantScreen*>(current())->storedState(),
              torvel::AddTenantScreen::StoredState::NotNeeded);
}

// A tab index, whether the top bar and the add button show on it, and the objectName of the body
// it selects.
struct TabCase {
    int tab;
    bool topBar;
    bool addButton;
    const char* page;
};

class DashboardTabs : public DashboardTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(DashboardTabs, ShowTheirBodyBarAndButton) {
    seedGyms();
    auto* home = openHome();
    showTab(home, GetParam().tab);
    auto* body = home->findChild<QStackedWidget*>(QStringLiteral("adminBody"));
    ASSERT_TRUE(testsupport::waitFor([&] { return body->currentWidget()->objectName() == GetParam().page; }))
        << body->currentWidget()->objectName().toStdString();
    EXPECT_EQ(home->selectedTab(), GetParam().tab);
    EXPECT_EQ(home->findChild<QWidget*>(QStringLiteral("adminTopBar"))->isVisible(), GetParam().topBar);
    EXPECT_EQ(home->findChild<QPushButton*>(QStringLiteral("addGymButton"))->isVisible(),
              GetParam().addButton);
}

// Only the subscribers tab shows the add button, and only the ads tab hides the top bar.
INSTANTIATE_TEST_SUITE_P(Tabs, DashboardTabs,
                         ::testing::Values(TabCase{0, true, false, "platformStatsView"},
                                           TabCase{1, true, true, "subscribersPage"},
                                           TabCase{2, true, false, "billingCalculator"},
                                           TabCase{3, false, false, "manageAdsScreen"}));

// The gyms a tab's body offers, as their labels.
struct TabPageCase {
    const char* what;
    int tab;
    // Reads the gym labels from a built page. The billing page and the ads page expose them
    // differently.
    std::function<QStringList(QWidget*)> gymsOffered;
};

class DashboardTabPages : public DashboardTest, public ::testing::WithParamInterface<TabPageCase> {};

TEST_P(DashboardTabPages, AreBuiltWhenShownAndDroppedWhenLeft) {
    const TabPageCase& c = GetParam();
    seedGyms();
    auto* home = openHome();
    auto pageOf = [&] {
        // The getters answer nullptr while a page is not built, as the check before the first
        // showTab expects.
        return c.tab == DashboardScreen::ReportsTab ? home->reportsPage() : home->adsPage();
    };
    EXPECT_EQ(pageOf(), nullptr) << "built before its tab was shown";

    showTab(home, c.tab);
    // Held in a QPointer so the page's destruction nulls the pointer instead of leaving it
    // dangling.
    QPointer<QWidget> first = pageOf();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return c.gymsOffered(first).contains(QStringLiteral("Iron Paradise")); }));

    // Leaving the tab destroys its body; a gym added meanwhile is a choice when the tab opens again.
    showTab(home, DashboardScreen::StatisticsTab);
    EXPECT_TRUE(first.isNull());
    setDocuments({{"tenants/fresh", {{"brandName", "Fresh Gym"}, {"createdAt", "2024-04-01T10:00:00.000"}}}});
    // Waits until the statistics see three active gyms (iron, nameless and fresh), so the fresh
    // gym is in the store before the tab reopens.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return home->statistics()->figure(torvel::PlatformStatsView::Gyms).green == 3; }));
    showTab(home, c.tab);
    QPointer<QWidget> second = pageOf();
    ASSERT_NE(second, nullptr);
    auto* body = home->findChild<QStackedWidget*>(QStringLiteral("adminBody"));
    EXPECT_EQ(body->currentWidget(), second.data());
    EXPECT_TRUE(testsupport::waitFor([&] {
        return c.gymsOffered(second).contains(QStringLiteral("Fresh Gym"));
    })) << c.gymsOffered(second).join(QLatin1Char(',')).toStdString();

    // The other tab's body never exists alongside.
    showTab(home,
            c.tab == DashboardScreen::ReportsTab ? DashboardScreen::AdsTab : DashboardScreen::ReportsTab);
    EXPECT_TRUE(second.isNull());
    EXPECT_NE(c.tab == DashboardScreen::ReportsTab ? home->adsPage() : home->reportsPage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DashboardTabPages,
    ::testing::Values(TabPageCase{"billing", DashboardScreen::ReportsTab,
                                  [](QWidget* page) {
                                      QStringList labels;
                                      auto* box = page->findChild<QComboBox*>(QStringLiteral("tenantBox"));
                                      for (int i = 0; i < box->count(); ++i)
                                          labels << box->itemText(i);
                                      return labels;
                                  }},
                      TabPageCase{"advertisements", DashboardScreen::AdsTab,
                                  [](QWidget* page) {
                                      QStringList labels;
                                      for (const auto& choice :
                                           static_cast<torvel::ManageAdsScreen*>(page)->gymChoices())
                                          labels << choice.label;
                                      return labels;
                                  }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DashboardTest, LanguageButtonFlipsBetweenArabicAndEnglish) {
    auto* home = openHome();
    auto* title = home->findChild<QLabel*>(QStringLiteral("adminTitle"));
    auto* language = home->findChild<QToolButton*>(QStringLiteral("languageButton"));
    struct Step {
        const char* locale;
        Qt::LayoutDirection direction;
    };
    // Opened in Arabic, the first click goes to English and left to right, and the second goes
    // back. The title is retranslated each time.
    for (const auto& step : {Step{"en", Qt::LeftToRight}, Step{"ar", Qt::RightToLeft}}) {
        QTest::mouseClick(language, Qt::LeftButton);
        EXPECT_EQ(m_localization->locale(), QString::fromLatin1(step.locale));
        EXPECT_EQ(QApplication::layoutDirection(), step.direction);
        EXPECT_EQ(title->text(), toolkit::tr(QStringLiteral("dashboard_title")));
    }
}

TEST_F(DashboardTest, AddGymButtonKeepsToTheReadingEndCornerOfTheList) {
    seedGyms();
    auto* home = openHome();
    showTab(home, DashboardScreen::SubscribersTab);
    ASSERT_TRUE(waitForRows(home, 3));
    auto* button = home->findChild<QPushButton*>(QStringLiteral("addGymButton"));
    auto* list = home->findChild<QWidget*>(QStringLiteral("subscribersPage"));
    auto* language = home->findChild<QToolButton*>(QStringLiteral("languageButton"));
    // Where the button is off its corner, in words; empty while it sits 16 (scaled) from the list's bottom
    // and reading-end edges.
    auto offCorner = [&](Qt::LayoutDirection direction) {
        const QRect area(list->mapTo(home, QPoint(0, 0)), list->size());
        const QRect shown(button->mapTo(home, QPoint(0, 0)), button->size());
        const int margin = torvel::kit::px(16, torvel::ScaleContext::of(home).scale);
        const int side =
            direction == Qt::RightToLeft ? shown.left() - area.left() : area.right() - shown.right();
        if (!button->isVisible() || !area.contains(shown) || side != margin ||
            area.bottom() - shown.bottom() != margin)
            return QStringLiteral("button %1,%2 %3x%4 in list %5,%6 %7x%8, margin %9")
                .arg(shown.x())
                .arg(shown.y())
                .arg(shown.width())
                .arg(shown.height())
                .arg(area.x())
                .arg(area.y())
                .arg(area.width())
                .arg(area.height())
                .arg(margin)
                .toStdString();
        return std::string();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        Qt::LayoutDirection direction;
    };
    // Window sizes and language flips are interleaved so the corner is checked after each kind of
    // relayout in both directions.
    const std::vector<Step> steps{
        {"opened in Arabic", [] {}, Qt::RightToLeft},
        {"wide window", [&] { m_navigator->resize(1600, 1000); }, Qt::RightToLeft},
        {"switched to English", [&] { QTest::mouseClick(language, Qt::LeftButton); }, Qt::LeftToRight},
        {"narrow window", [&] { m_navigator->resize(800, 600); }, Qt::LeftToRight},
        {"middle window", [&] { m_navigator->resize(1300, 700); }, Qt::LeftToRight},
        {"switched back to Arabic", [&] { QTest::mouseClick(language, Qt::LeftButton); }, Qt::RightToLeft},
        {"small window", [&] { m_navigator->resize(560, 640); }, Qt::RightToLeft},
    };
    for (const auto& step : steps) {
        step.act();
        // Gives resizes and the direction change time to finish laying out before measuring.
        QTest::qWait(200);
        EXPECT_EQ(offCorner(step.direction), std::string()) << step.what;
    }
}

TEST_F(DashboardTest, StatisticsFollowTheCollectionsLive) {
    auto* home = openHome();
    auto* stats = home->statistics();
    const std::string now = torvel::models::toIsoText(toolkit::Clock::now()).toStdString();
    setDocuments({{"tenants/a", {{"createdAt", "2024-01-01T10:00:00.000"}}},
                  {"users/c1", {{"role", "coach"}}},
                  {"users/c2", {{"role", "coach"}, {"isActive", false}}},
                  {"users/o1", {{"role", "owner"}}},
                  {"players/p1", {{"isActive", true}}},
                  {"programs/g1", {{"startDate", now}, {"duration", 10}}},
                  {"programs/g2", {{"startDate", "2020-01-01T00:00:00.000"}}},
                  {"diets/d1", {}},
                  {"supplements/s1", {{"startDate", now}}}});
    using View = torvel::PlatformStatsView;
    using torvel::StatFigure;
    // The first figure counts active users or current plans, the second the rest. Coaches {1, 1}
    // comes from c1 and the inactive c2; the owner is not counted. Courses {1, 1} comes from g1
    // starting now with 10 days, against g2 from 2020. Diets {0, 1}: d1 has no start and counts as
    // not current.
    const std::vector<std::pair<View::Figure, StatFigure>> expected{
        {View::Gyms, {1, 0}},    {View::Coaches, {1, 1}}, {View::Players, {1, 0}},
        {View::Courses, {1, 1}}, {View::Diets, {0, 1}},   {View::Supplements, {1, 0}}};
    auto matches = [&] {
        return std::all_of(expected.begin(), expected.end(),
                           [&](const auto& entry) { return stats->figure(entry.first) == entry.second; });
    };
    EXPECT_TRUE(testsupport::waitFor(matches));
    // An inactive player moves the second Players figure from 0 to 1.
    setDocuments({{"players/p2", {{"isActive", false}}}});
    EXPECT_TRUE(testsupport::waitFor([&] { return stats->figure(View::Players) == StatFigure{1, 1}; }));
}

TEST_F(DashboardTest, PlanValidityIsCountedAcrossPagesAndFollowsNewAndRenewedPlans) {
    using torvel::StatFigure;
    const QDateTime now = toolkit::Clock::now();
    const auto iso = [](const QDateTime& time) { return torvel::models::toIsoText(time).toStdString(); };
    // Five plans over three pages of two: two current, three expired or without a start.
    setDocuments({{"programs/a", {{"startDate", iso(now)}}},
                  {"programs/b", {{"startDate", "2020-01-01T00:00:00.000"}}},
                  {"programs/c", {{"startDate", iso(now.addDays(-2))}, {"duration", 5}}},
                  {"programs/d", {}},
                  {"programs/e", {{"startDate", "2021-01-01T00:00:00.000"}, {"duration", "90"}}}});
    std::vector<StatFigure> reports;
    // The last argument is the page size. With 2 per page, five plans span three pages, and every
    // report goes to reports.
    torvel::ValidityTally tally(
        cloud::Store::instance().collection("programs"),
        [&reports](const StatFigure& figure) { reports.push_back(figure); }, nullptr, 2);
    tally.start();
    // Earlier reports from partial pages are allowed; only the latest one must match.
    const auto reaches = [&reports](const StatFigure& figure) {
        return QTest::qWaitFor([&] { return !reports.empty() && reports.back() == figure; }, 10000);
    };
    EXPECT_TRUE(reaches({2, 3}));
    struct Step {
        const char* what;
        std::vector<std::pair<std::string, cloud::EncodableMap>> writes;
        StatFigure figure;
    };
    // Renewing b moves one plan from expired to current, {2, 3} to {3, 2}. f adds a current plan,
    // {4, 2}. g adds an expired one, {4, 3}.
    const std::vector<Step> steps{
        {"an expired plan renewed", {{"programs/b", {{"startDate", iso(now.addSecs(60))}}}}, {3, 2}},
        {"a current plan added", {{"programs/f", {{"startDate", iso(now.addSecs(120))}}}}, {4, 2}},
        {"an expired plan added", {{"programs/g", {{"startDate", "2019-05-01T00:00:00.000"}}}}, {4, 3}},
    };
    for (const Step& step : steps) {
        setDocuments(step.writes);
        EXPECT_TRUE(reaches(step.figure)) << step.what;
    }
    // Stopped, it reads nothing more.
    tally.stop();
    QTest::qWait(100);
    const std::size_t heard = reports.size();
    setDocuments({{"programs/h", {{"startDate", iso(now.addSecs(180))}}}});
    QTest::qWait(300);
    EXPECT_EQ(reports.size(), heard);
}

// The dashboard left while a confirmed deletion waits on the store (the window goes to another screen):
// answered, the deletion runs to its end; failed, the gym stays. Either way its progress goes, and
// nothing is shown for the dashboard that has gone.
TEST_F(DashboardTest, LeftWhileDeletingFinishesAndShowsNothing) {
    // Both outcomes run in one test. Each round seeds again, so an answered first round has its
    // deleted gym and player restored.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "failed");
        seedGyms();
        setDocuments({{"players/p1", {{"tenantId", "iron"}}}});
        QPointer<DashboardScreen> home = openHome();
        showTab(home, DashboardScreen::SubscribersTab);
        ASSERT_TRUE(waitForRows(home, 3));
        toolkit::DialogScript script;
        script.answer(true);
        // Holds calls on the cloud store channel. The callback given to HeldCalls replaces the
        // fixture's CloudStorePlugin with a new one on the same backend.
        HeldCalls held(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
        clickCard(home, 0, TenantCardDelegate::Part::Delete);
        // At least one store call must be held, which shows the deletion is paused midway.
        ASSERT_TRUE(testsupport::waitFor([&] { return held.count() > 0; })) << "the deletion never waited";

        auto* next = new QWidget;
        // Replaces every route with a plain widget. The dashboard is gone once the QPointer reads
        // null.
        m_navigator->pushAndRemoveAll(next);
        m_navigator->finishTransitions();
        ASSERT_TRUE(testsupport::waitFor([&] { return home.isNull(); }));
        if (answered)
            held.answer();
        else
            held.fail();
        // The player document is deleted only when the held calls are answered.
        EXPECT_TRUE(testsupport::waitFor([&] { return exists("players/p1") != answered; }));
        // Leaves time for any late message or dialog from the destroyed dashboard to appear, so
        // the checks below would catch it.
        QTest::qWait(300);

        EXPECT_EQ(exists("tenants/iron"), !answered);
        EXPECT_EQ(current(), next);
        EXPECT_EQ(messageText(), QString());
        for (auto* progress : m_navigator->window()->findChildren<toolkit::ProgressDialog*>())
            EXPECT_FALSE(progress->isVisible());
    }
}

TEST_F(DashboardTest, SignOutLeavesSignInAsTheOnlyRoute) {
    addAccount(kSuperAdmin);
    await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    auto* home = openHome();
    // Signing out must leave the sign-in screen as the only route, with no account signed in.
    QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("signOutButton")), Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
    EXPECT_FALSE(signedIn());
}

}  // namespace
