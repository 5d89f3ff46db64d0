// Each gym screen closed while one of its awaits is still pending: the continuation finds its screen gone
// and touches nothing of it; the page below stays shown and what was started in the store still ends.

#include <QComboBox>

#include "app/screens/gym/branch_cards.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/gym/reports_screen.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

using torvel::BranchHomeScreen;
using torvel::GymDashboardScreen;
using torvel::ReportsScreen;

class CloseWhilePending : public GymFixture {
  protected:
    void SetUp() override {
        GymFixture::SetUp();
        if (HasFatalFailure())
            return;
        seedGym();
        seedCoach("c1", "North", {{"name", "Nadia"}});
        seedCoach("c2", "North", {{"name", "Nabil"}});
        std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
        for (int i = 0; i < 30; ++i)
            documents.push_back({"players/p" + std::to_string(i),
                                 {{"tenantId", kGym},
                                  {"coachId", i % 2 == 0 ? "c1" : "c2"},
                                  {"name", "P" + std::to_string(i)},
                                  {"joinedAt", "2026-01-01T10:00:00.000"}}});
        setDocuments(documents);
        m_below = new QWidget;
        m_navigator->push(m_below);
    }

    // Pops the screen on top, lets every pending answer arrive, and checks the page below is shown.
    void closeAndSettle(const char* what) {
        m_navigator->pop();
        QTest::qWait(400);
        EXPECT_EQ(current(), m_below) << what;
    }

    QWidget* m_below = nullptr;
};

TEST_F(CloseWhilePending, Dashboard) {
    // At once (the gym query), once the gym is there (the people counts), and on its reports tab.
    for (int delay : {0, 5, 30}) {
        auto* screen = new GymDashboardScreen;
        m_navigator->push(screen);
        QTest::qWait(delay);
        closeAndSettle("dashboard");
    }
    auto* screen = new GymDashboardScreen;
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->page() == GymDashboardScreen::Page::Normal; }));
    screen->selectTab(0);  // asks for the counts anew
    screen->selectTab(2);  // the reports read the gym and its coaches
    closeAndSettle("dashboard with counts and reports pending");
}

TEST_F(CloseWhilePending, BranchHome) {
    for (int tab : {0, 1, 2}) {
        auto* screen =
            new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
        m_navigator->push(screen);
        screen->selectTab(tab);
        closeAndSettle("branch home");
    }
    // The delete button reads the candidates before the dialog opens.
    auto* screen = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(screen);
    screen->selectTab(1);
    torvel::BranchCoachCard* card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = screen->findChild<torvel::BranchCoachCard*>()) != nullptr; }));
    QTest::mouseClick(card->findChild<QToolButton*>("deleteCoachButton"), Qt::LeftButton);
    closeAndSettle("branch home with the transfer dialog pending");
    EXPECT_EQ(m_navigator->findChild<torvel::TransferDeleteDialog*>(), nullptr);
}

TEST_F(CloseWhilePending, Reports) {
    auto* screen = new ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(screen);
    closeAndSettle("reports while their gym and coaches load");

    screen = new ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->initialDataLoaded(); }));
    screen->setDateRange(QDateTime(QDate(2025, 12, 1), QTime(0, 0)),
                         QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    screen->search();
    ASSERT_TRUE(screen->isLoading());
    closeAndSettle("reports while a page loads");

    QTemporaryDir documents;
    platform::plugins::PlatformFolders::setDocumentsFolder(documents.path());
    QList<QUrl> opened;
    platform::plugins::UrlLauncher::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    screen = new ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->initialDataLoaded(); }));
    screen->setDateRange(QDateTime(QDate(2025, 12, 1), QTime(0, 0)),
                         QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    QTest::mouseClick(find<QPushButton>(screen, "pdfButton"), Qt::LeftButton);
    ASSERT_TRUE(screen->isMakingPdf());
    closeAndSettle("reports while the summary is made");
    QTest::qWait(2000);
    EXPECT_EQ(current(), m_below);
    platform::plugins::UrlLauncher::setOpener({});
    platform::plugins::PlatformFolders::setDocumentsFolder(QString());
}

}  // namespace
