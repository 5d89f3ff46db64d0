// The program's module opened by the host's window, as the program opens it: the module and the application
// as built (or a copy of the module beside a broken application in a scratch program folder), the real
// assets, the real plug-ins, and settings and data under a scratch home.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>

#include "host/orvix_window.h"
#include "tests/app/startup/program_window.h"

namespace {

using namespace torvel::testing;

bool mapped(const QString& path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// What the process had loaded when a widget of the given name first painted with its window shown.
class FirstPaintWatch : public QObject {
  public:
    FirstPaintWatch(QString objectName, QString library) : m_name(std::move(objectName)), m_library(library) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint && watched->objectName() == m_name &&
            static_cast<QWidget*>(watched)->window()->isVisible()) {
            painted = true;
            libraryLoaded = mapped(m_library);
        }
        return false;
    }

    bool painted = false;
    bool libraryLoaded = false;

  private:
    QString m_name;
    QString m_library;
};

class ModuleEntryTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_program.isValid()); }

    QString modulePath() const { return m_program.filePath(QStringLiteral("data/app.so")); }
    QString applicationPath() const { return m_program.filePath(QStringLiteral("data/app_main.so")); }

    // The project of the program, with the module at `module`.
    static platform::engine::EngineProject project(const QString& module) {
        return programProject(module, QStringLiteral(ASSETS_PATH));
    }

    QTemporaryDir m_program;
    ScratchHome m_home;
};

}  // namespace

// The window shows the splash's first frame before the application, and every library it needs, is loaded;
// the application then takes over on the splash and goes on to the sign-in of a user nobody has signed in.
TEST_F(ModuleEntryTest, TheSplashShowsBeforeTheApplicationLoadsAndSignInFollows) {
    const QString application = QStringLiteral(APPLICATION_PATH);
    ASSERT_FALSE(mapped(application));
    FirstPaintWatch firstFrame(QStringLiteral("splashFirstFrame"), application);
    OrvixWindow window(project(QStringLiteral(APP_MODULE_PATH)));
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    EXPECT_FALSE(mapped(application)) << "loaded before the window's first frame";

    ASSERT_TRUE(spinUntil([&] { return firstFrame.painted; }));
    EXPECT_FALSE(firstFrame.libraryLoaded) << "the application was loaded before the splash's first frame";
    ASSERT_TRUE(spinUntil([&] { return shows(window, "splashScreen"); }));
    EXPECT_TRUE(mapped(application));
    EXPECT_FALSE(shows(window, "splashFirstFrame"));
    // After the splash's wait of three seconds.
    EXPECT_TRUE(spinUntil([&] { return shows(window, "loginScreen") && !shows(window, "splashScreen"); }));
}

// Runs the operator's command line on the scratch home's installation; answers whether it succeeded.
bool runOperatorTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral(KORVANE_CLOUD_PATH), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    const bool finished = tool.waitForFinished(std::chrono::milliseconds(testsupport::kPatience).count());
    EXPECT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                  << tool.readAllStandardError().toStdString();
    return finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The super administrator signs in and closes the window on his dashboard, whose lists follow the store
// live: the screens go before the channels and plug-ins they use, and the window closes cleanly.
TEST_F(ModuleEntryTest, ClosingTheWindowOnALiveDashboardEndsCleanly) {
    const QString admin = QStringLiteral("admin@torvel.test");
    ASSERT_TRUE(runOperatorTool(
        {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("superAdminEmail"), admin}));
    ASSERT_TRUE(runOperatorTool(
        {QStringLiteral("accounts"), QStringLiteral("add"), admin, QStringLiteral("--password-stdin")},
        "secret-123\n"));
    OrvixWindow window(project(QStringLiteral(APP_MODULE_PATH)));
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    QWidget* login = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (login = shownPage(window, "loginScreen")) != nullptr; }));
    auto* email = login->findChild<QLineEdit*>(QStringLiteral("emailField"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    auto* submit = login->findChild<QPushButton*>(QStringLiteral("loginButton"));
    ASSERT_TRUE(email != nullptr && password != nullptr && submit != nullptr);
    QTest::keyClicks(email, admin);
    QTest::keyClicks(password, QStringLiteral("secret-123"));
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shows(window, "dashboardScreen"); }));
    // Its first answers arrive, so that its live queries are running when the window closes.
    spinUntil([] { return false; }, std::chrono::milliseconds(500));

    // A screen that outlived the channels ended the program here as it stopped its live queries.
    windowOf(window)->close();
    ASSERT_TRUE(spinUntil([&] { return window.GetHandle() == nullptr; }));
    EXPECT_EQ(window.engine(), nullptr);
}

struct BrokenApplication {
    const char* name;
    // Puts the broken application in place; empty for none at all.
    std::function<void(const QString& path)> install;
    // What the page must say beyond the file's name: the reason it could not run.
    const char* reason;
};

void PrintTo(const BrokenApplication& application, std::ostream* out) {
    *out << application.name;
}

// A copy of the module in a scratch program folder, with the application beside it as the case makes it.
class ModuleEntryRefuses : public ModuleEntryTest, public ::testing::WithParamInterface<BrokenApplication> {
  protected:
    void SetUp() override {
        ModuleEntryTest::SetUp();
        ASSERT_TRUE(QDir(m_program.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QFile::copy(APP_MODULE_PATH, modulePath()));
    }
};

// Without the application there is no window, as without the module. One that is there but cannot run
// leaves the window on a page that says so and why, never an empty or a black window.
TEST_P(ModuleEntryRefuses, AnApplicationThatCannotRun) {
    const BrokenApplication& broken = GetParam();
    if (broken.install)
        broken.install(applicationPath());
    OrvixWindow window(project(modulePath()));
    const bool opened = window.Open(L"Torvel", {10, 10}, {1280, 720});
    if (!broken.install) {
        EXPECT_FALSE(opened);
        QWidget* top = windowOf(window);
        EXPECT_TRUE(top == nullptr || !top->isVisible());
        return;
    }
    ASSERT_TRUE(opened);
    QLabel* details = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        details = windowOf(window)->findChild<QLabel*>(QStringLiteral("startupFailureDetails"));
        return details != nullptr && details->isVisible();
    }));
    EXPECT_TRUE(windowOf(window)->isVisible());
    EXPECT_TRUE(details->text().contains(QStringLiteral("app_main.so"))) << details->text().toStdString();
    EXPECT_TRUE(details->text().contains(QString::fromLatin1(broken.reason)))
        << details->text().toStdString();
    auto* title = windowOf(window)->findChild<QLabel*>(QStringLiteral("startupFailureTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("تعذّر تشغيل التطبيق"));
}

INSTANTIATE_TEST_SUITE_P(Applications, ModuleEntryRefuses,
                         ::testing::Values(BrokenApplication{"Missing", nullptr, nullptr},
                                           BrokenApplication{"NotALibrary",
                                                             [](const QString& path) {
                                                                 QFile file(path);
                                                                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                                                 file.write(
                                                                     "\x7f"
                                                                     "ELF this is not a library");
                                                             },
                                                             "file too short"},
                                           BrokenApplication{"NoStartUpRoutine",
                                                             [](const QString& path) {
                                                                 ASSERT_TRUE(
                                                                     QFile::copy(NO_ENTRY_MODULE_PATH, path));
                                                             },
                                                             "torvel_app_main"}),
                         [](const auto& info) { return std::string(info.param.name); });
