/*
 * Checks that ViewController builds an engine and a view only from a module that loads and whose
 * entry routine accepts; in every refusal case both accessors return null. The successful starts
 * check that entry arguments and the assets path reach the view's properties, and that a call over
 * the engine's messenger comes back from the module's echo handler. They also check that the
 * next-frame callback fires once after a frame, that relative paths resolve against the program
 * folder, and that top-level window messages pass through plug-in delegates.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/spin_until.h"
#include "platform/engine/async_method_call.h"
#include "platform/engine/view_controller.h"

using namespace platform::engine;

namespace {

using testsupport::spinUntil;

// EngineProject holds its paths as wide strings, so every QString path is converted here before it
// is stored.
std::wstring wide(const QString& text) {
    return text.toStdWString();
}

// The fixed assets path is the value that RunsTheEntryRoutineWithViewArgumentsAndMessenger later
// reads back from the view's assetsPath property.
EngineProject projectFor(const QString& modulePath) {
    EngineProject project;
    project.module_path = wide(modulePath);
    project.assets_path = wide(QStringLiteral("/tmp/assets"));
    return project;
}

}  // namespace

// name becomes the generated test name through the generator at the end of
// INSTANTIATE_TEST_SUITE_P; make builds the module path, possibly inside the per-test temporary
// directory.
struct BadModuleCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make;
};

class EngineRefuses : public ::testing::TestWithParam<BadModuleCase> {};

// The temporary directory outlives the controller, so a file that make writes is still on disk
// while the engine tries to load it.
TEST_P(EngineRefuses, ModuleThatCannotRun) {
    QTemporaryDir dir;
    ViewController controller(640, 480, projectFor(GetParam().make(dir)));
    EXPECT_EQ(controller.engine(), nullptr);
    EXPECT_EQ(controller.view(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, EngineRefuses,
    ::testing::Values(BadModuleCase{"Missing", [](const QTemporaryDir& d) { return d.filePath("app.so"); }},
                      BadModuleCase{"Broken",
                                    [](const QTemporaryDir& d) {
                                        // The file is written inside the lambda and closed when
                                        // QFile is destroyed at the return, which happens before
                                        // the controller opens it.
                                        QFile file(d.filePath("app.so"));
                                        file.open(QIODevice::WriteOnly);
                                        file.write(
                                            "\x7f"
                                            "ELF this is not a library");
                                        return file.fileName();
                                    }},
                      BadModuleCase{"NoEntryRoutine",
                                    [](const QTemporaryDir&) { return QString(NO_ENTRY_MODULE_PATH); }},
                      BadModuleCase{"EntryRefuses",
                                    [](const QTemporaryDir&) {
                                        // The variable stays set in the process after this case
                                        // ends; EngineStart::SetUp clears it so later starts are
                                        // not refused.
                                        qputenv("TORVEL_FAKE_MODULE_REFUSE", "1");
                                        return QString(FAKE_MODULE_PATH);
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

class EngineStart : public ::testing::Test {
  protected:
    // Without this, a refusal flag left by the EntryRefuses case would make every start in this
    // suite fail.
    void SetUp() override { qunsetenv("TORVEL_FAKE_MODULE_REFUSE"); }
};

TEST_F(EngineStart, RunsTheEntryRoutineWithViewArgumentsAndMessenger) {
    EngineProject project = projectFor(QString(FAKE_MODULE_PATH));
    // One argument has a blank and one is empty, so the view's list shows that each is passed as a
    // separate entry, neither split nor dropped.
    project.entry_point_arguments = {"--flag", "with blank", ""};
    ViewController controller(640, 480, project);
    ASSERT_NE(controller.engine(), nullptr);
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(controller.view()->property("entryArguments").toStringList(),
              (QStringList{"--flag", "with blank", ""}));
    EXPECT_EQ(controller.view()->property("assetsPath").toString(), QStringLiteral("/tmp/assets"));
    EXPECT_NE(controller.view()->content(), nullptr);

    // The native side reaches the module's handler over the engine's messenger.
    std::optional<MethodResponse> echo;
    // The reply arrives asynchronously, so spinUntil pumps events until the callback has stored
    // it; the non-ASCII text must come back equal after encoding in both directions.
    MethodChannel(controller.engine()->messenger(), "test/echo")
        .invokeMethod("echo", EncodableValue("مرحبا"), [&](MethodResponse r) { echo = r; });
    ASSERT_TRUE(spinUntil([&] { return echo.has_value(); }));
    EXPECT_EQ(echo->value, EncodableValue("مرحبا"));
}

TEST_F(EngineStart, NextFrameCallbackRunsOnceAfterAFrame) {
    ViewController controller(320, 200, projectFor(QString(FAKE_MODULE_PATH)));
    ASSERT_NE(controller.engine(), nullptr);
    int calls = 0;
    controller.engine()->setNextFrameCallback([&] { ++calls; });
    // Registering the callback must not run it; it runs only after a frame, when framesPresented()
    // reads 1.
    EXPECT_EQ(calls, 0) << "never inside the request";
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
    EXPECT_EQ(controller.engine()->framesPresented(), 1);
    // Changing the content and pumping events again must not call the callback a second time.
    controller.view()->setContent(new QWidget());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "one-shot";
}

TEST_F(EngineStart, RelativePathsResolveAgainstTheProgramFolder) {
    QString programFolder = QCoreApplication::applicationDirPath();
    // The module path is given relative to the program folder, and the assets path is relative
    // too; the engine must report assetsPath as the program folder joined with that relative text.
    QString relative = QDir(programFolder).relativeFilePath(QString(FAKE_MODULE_PATH));
    EngineProject project = projectFor(relative);
    project.assets_path = L"data/orvix_assets";
    ViewController controller(100, 100, project);
    ASSERT_NE(controller.engine(), nullptr);
    EXPECT_EQ(QString::fromStdString(controller.engine()->assetsPath()),
              programFolder + "/data/orvix_assets");
}

TEST_F(EngineStart, TopLevelDelegatesAnswerInOrderAndGoWithTheirRegistrar) {
    ViewController controller(100, 100, projectFor(QString(FAKE_MODULE_PATH)));
    Engine* engine = controller.engine();
    ASSERT_NE(engine, nullptr);
    // With no delegates registered the controller gives no answer.
    EXPECT_FALSE(controller.handleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0));
    auto* first = engine->registrarForPlugin("first");
    // The first delegate answers only WM_SIZE, with 7; the second answers every message with 9.
    // WM_SIZE gets 7 because the first delegate answers it, while WM_ACTIVATE gets nullopt from
    // the first and falls through to the second's 9.
    first->registerTopLevelWindowProcDelegate(
        [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_SIZE)
                return 7;
            return std::nullopt;
        });
    engine->registrarForPlugin("second")->registerTopLevelWindowProcDelegate(
        [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 9; });
    EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0), 7);
    EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_ACTIVATE, 0, 0), 9);
    EXPECT_EQ(engine->registrarForPlugin("first"), first) << "one registrar per name";
    EXPECT_EQ(engine->registrarNames(), (std::vector<std::string>{"first", "second"}));
}
