// A new gym on the network's server, from the super administrator's gym form to its coach's home, through
// the program's own screens only. Each person works at a machine of his own: the fixture closes one
// machine's copy of the program (window, plug-ins, backend) and opens the next on another data folder and
// preferences, on the same server, so that nothing the first one made or remembered reaches the next but
// through the server.

#include <QLineEdit>

#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/admin/tenant_list_model.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/branch_cards.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/utils/app_bar.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/toolkit/localization.h"
#include "tests/app/screens/admin/gyms/gym_form_steps.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/app/screens/common/login_steps.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

const QString kOwner = QStringLiteral("owner@torvel.test");
const QString kCoach = QStringLiteral("coach@torvel.test");

class GymFormPathTest : public AppFixture {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        m_server.configureDesktop(settings);
    }

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_backend->isShared());
        addFileStore();
    }

    // The next person's machine, with nobody signed in on it.
    void moveToAnotherDesktop(const QString& name) {
        openAnotherDesktop(name);
        if (HasFatalFailure())
            return;
        addFileStore();
        ASSERT_FALSE(signedIn());
    }

    void addFileStore() {
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStoragePlugin>(&m_messenger->hostSide(), m_backend));
        await(cloud::Storage::instance().initialize());
    }

    // Signs `email` in on the sign-in screen, as the program opens it when nobody is signed in, and waits
    // for the home his role lands on; null when he lands elsewhere.
    template <typename Home>
    Home* signInAndLand(const QString& email, const QString& password) {
        QPointer<torvel::LoginScreen> login = new torvel::LoginScreen();
        m_navigator->push(login);
        EXPECT_TRUE(signInThrough(login, *m_navigator, email, password));
        if (!waitForScreen<Home>()) {
            ADD_FAILURE() << email.toStdString() << " stayed on "
                          << (current() ? current()->objectName().toStdString() : std::string("nothing"))
                          << " with the message " << messageText().toStdString();
            return nullptr;
        }
        return qobject_cast<Home*>(current());
    }

    // The title of the bar on top of `page`, where the homes show the gym's name.
    static QString barTitle(QWidget* page) {
        auto* bar = page != nullptr ? page->findChild<torvel::AppBar*>() : nullptr;
        return bar != nullptr ? bar->title() : QString();
    }

    template <typename T = QWidget>
    static T* find(QWidget* root, const char* name) {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    // Clicks the widget `name` inside `root`, as the user does.
    static void click(QWidget* root, const char* name) {
        QWidget* widget = find(root, name);
        ASSERT_NE(widget, nullptr) << name;
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kSuperAdmin.toStdString(), kPassword.toStdString()};
};

// The owner the gym form makes has his gym on the server: he signs in on his own machine, lands on his
// gym's home, adds a coach to its branch, and the coach lands on his home with the gym's name.
TEST_F(GymFormPathTest, TheGymFormsOwnerRunsHisGymAndHisCoachSignsIn) {
    // The super administrator, at his machine, adds the gym from his home's subscribers tab.
    auto* admin = signInAndLand<torvel::DashboardScreen>(kSuperAdmin, kPassword);
    ASSERT_NE(admin, nullptr);
    click(admin,
          QStringLiteral("navItem%1").arg(torvel::DashboardScreen::SubscribersTab).toLatin1().constData());
    click(admin, "addGymButton");
    ASSERT_TRUE(waitForScreen<torvel::AddTenantScreen>());
    QPointer<torvel::AddTenantScreen> form = qobject_cast<torvel::AddTenantScreen*>(current());
    fillNewGym(form, kOwner);
    ASSERT_TRUE(saveGymForm(form, *m_navigator));
    ASSERT_EQ(current(), admin) << messageText().toStdString();
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("created_success")));
    EXPECT_TRUE(testsupport::waitFor([&] { return admin->tenantList()->rowCount() == 1; }));

    // The owner, at his own machine, lands on his gym's home.
    moveToAnotherDesktop(QStringLiteral("owner-desktop"));
    ASSERT_FALSE(HasFatalFailure());
    auto* gym = signInAndLand<torvel::GymDashboardScreen>(kOwner, kNewGymPassword);
    ASSERT_NE(gym, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return gym->page() == torvel::GymDashboardScreen::Page::Normal; }))
        << "the owner's home shows page " << static_cast<int>(gym->page());
    EXPECT_EQ(barTitle(find(gym, "normalPage")), kNewGymName);

    // He opens his gym's branch and adds a coach to it.
    click(gym, "navBranches");
    click(gym, "branchCard");
    ASSERT_TRUE(waitForScreen<torvel::BranchHomeScreen>());
    auto* branch = current();
    click(branch, "navCoaches");
    click(branch, "addCoachButton");
    ASSERT_TRUE(waitForScreen<torvel::AddCoachScreen>());
    auto* coachForm = qobject_cast<torvel::AddCoachScreen*>(current());
    ASSERT_TRUE(testsupport::waitFor([&] { return !coachForm->isLoading(); }));
    find<QLineEdit>(coachForm, "nameField")->setText(QStringLiteral("Karim"));
    find<QLineEdit>(coachForm, "emailField")->setText(kCoach);
    find<QLineEdit>(coachForm, "passwordField")->setText(kPassword);
    find<QLineEdit>(coachForm, "phoneField")->setText(QStringLiteral("0770"));
    click(coachForm, "saveCoachButton");
    ASSERT_TRUE(testsupport::waitFor([&] { return current() == branch; })) << messageText().toStdString();
    // The branch lists him, read back from the server.
    EXPECT_TRUE(
        testsupport::waitFor([&] { return branch->findChildren<torvel::BranchCoachCard*>().size() == 1; }));

    // The coach, at a third machine, lands on his home under his gym's name.
    moveToAnotherDesktop(QStringLiteral("coach-desktop"));
    ASSERT_FALSE(HasFatalFailure());
    auto* coach = signInAndLand<torvel::CoachDashboardScreen>(kCoach, kPassword);
    ASSERT_NE(coach, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return coach->page() == torvel::CoachDashboardScreen::Page::Shell;
    })) << "the coach's home shows page "
        << static_cast<int>(coach->page());
    EXPECT_EQ(barTitle(coach), kNewGymName);
}

}  // namespace
