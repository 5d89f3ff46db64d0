#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "host/orvix_window.h"
#include "host/plugin_registrant.h"
#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"
#include "platform/win32/win32.h"
#include "tests/support/spin_until.h"

using platform::engine::EngineProject;
using testsupport::spinUntil;

namespace {

EngineProject fakeProject() {
    EngineProject project;
    project.module_path = QString(FAKE_MODULE_PATH).toStdWString();
    return project;
}

// The engine behind the window, as the engine itself sees it.
platform::engine::Engine* engineOf(const OrvixWindow& window) {
    // Turns the window's engine() back into the concrete Engine to reach its frame and font
    // counters, registrars and messenger.
    return static_cast<platform::engine::Engine*>(window.engine());
}

QWidget* widgetOf(HWND window) {
    return win32::WidgetForHandle(window);
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qunsetenv("TORVEL_FAKE_MODULE_REFUSE");
        win32::SetRegistrySource([](const wchar_t*, const wchar_t*) { return std::optional<DWORD>(); });
    }
    void TearDown() override { win32::SetRegistrySource(nullptr); }
};

}  // namespace

TEST_F(MainWindowTest, OpensHiddenAtScaledPlaceAndShowsWithTheFirstFrame) {
    OrvixWindow window(fakeProject());
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    QWidget* top = widgetOf(window.GetHandle());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->windowTitle(), QStringLiteral("Torvel"));
    EXPECT_EQ(top->geometry(), QRect(10, 10, 1280, 720));
    EXPECT_FALSE(top->isVisible()) << "never shown before the module's first frame";
    auto* view = top->findChild<platform::engine::View*>();
    ASSERT_NE(view, nullptr);
    // The module recorded at entry whether the window was visible, so false here shows the module
    // ran before the window was shown.
    EXPECT_FALSE(view->property("windowVisibleAtEntry").toBool());

    // The window shows only after a frame is presented, which the frame count checked next
    // confirms.
    ASSERT_TRUE(spinUntil([&] { return top->isVisible(); }));
    EXPECT_GE(engineOf(window)->framesPresented(), 1);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 1280, 720)) << "the view fills the client area";

    // Resizing the top widget must carry the view along once pending events are processed.
    top->resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->geometry(), QRect(0, 0, 900, 500)) << "and follows it when resized";
}

TEST_F(MainWindowTest, ModuleThatCannotStartFailsOpenAndNeverShows) {
    EngineProject project;
    project.module_path = L"/nonexistent/app.so";
    OrvixWindow window(project);
    // Open fails when the module file cannot be loaded; a handle may or may not exist then, so
    // visibility is checked only when a widget is found.
    EXPECT_FALSE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    HWND handle = window.GetHandle();
    if (QWidget* top = widgetOf(handle))
        EXPECT_FALSE(top->isVisible());
}

TEST_F(MainWindowTest, RegistersTheTenPluginsInOrderEachAnsweringClearly) {
    OrvixWindow window(fakeProject());
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    const std::vector<std::string> expected = {"AudioPlayerPlugin", "CloudStorePlugin",  "FileSelectorPlugin",
                                               "CloudAuthPlugin",   "CloudCorePlugin",   "CloudStoragePlugin",
                                               "WebViewPlugin",     "PermissionsPlugin", "PrintingPlugin",
                                               "UrlLauncherPlugin"};
    // The engine's registrars and the host's own list must hold the same ten names in the same
    // order.
    EXPECT_EQ(engineOf(window)->registrarNames(), expected);
    EXPECT_EQ(RegisteredPluginNames(), expected);

    // The registered halves answer over their channels: printing refuses what is not a PDF file, an
    // unknown method is named as such.
    struct Call {
        const char* channel;
        const char* method;
        const char* code;
    };
    for (const Call& c : {Call{"torvel/printing", "printPdf", "not-a-pdf"},
                          Call{"torvel/printing", "print", "not-implemented"},
                          Call{"torvel/permissions", "request", "unknown-permission"},
                          Call{"torvel/web_view", "close", "not-implemented"}}) {
        // Each call uses a fresh channel on the module's messenger with empty arguments. The reply
        // comes through the callback, so the test waits for response to be filled before checking
        // its error code.
        std::optional<platform::engine::MethodResponse> response;
        platform::engine::MethodChannel(engineOf(window)->moduleMessenger(), c.channel)
            .invokeMethod(c.method, {}, [&](platform::engine::MethodResponse r) { response = r; });
        ASSERT_TRUE(spinUntil([&] { return response.has_value(); })) << c.channel;
        EXPECT_FALSE(response->ok) << c.channel;
        EXPECT_EQ(response->code, c.code) << c.channel << " " << c.method;
    }
}

TEST_F(MainWindowTest, MessageAnsweredByTheEngineNeverReachesTheWindow) {
    OrvixWindow window(fakeProject());
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    ASSERT_TRUE(spinUntil([&] { return IsWindowVisible(window.GetHandle()) != 0; }));
    auto* view = widgetOf(window.GetHandle())->findChild<platform::engine::View*>();
    int offered = 0;
    engineOf(window)->registrarForPlugin("test")->registerTopLevelWindowProcDelegate(
        [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_SIZE)
                return std::nullopt;
            ++offered;
            return 5;
        });
    // The view is shrunk first: if the window's own WM_SIZE handling ran, it would stretch the
    // view back to the client area, and the delegate answering 5 must prevent that.
    view->setGeometry(0, 0, 10, 10);
    // SendMessageW returns the delegate's value, and the delegate must be offered the message
    // exactly once.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_SIZE, 0, 0), 5);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 10, 10)) << "the window's own WM_SIZE handling did not run";

    // The delegate returns nullopt for anything but WM_SIZE, so WM_ACTIVATE falls through to the
    // window's own handler, which answers 0.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0)
        << "others still reach the window";
}

TEST_F(MainWindowTest, DpiChangeMovesToTheSuggestedRectangle) {
    OrvixWindow window(fakeProject());
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    // RECT holds right and bottom edges, so 40 + 800 and 50 + 600 must become a QRect at 40,50 of
    // width 800 and height 600.
    RECT suggested{40, 50, 40 + 800, 50 + 600};
    SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(widgetOf(window.GetHandle())->geometry(), QRect(40, 50, 800, 600));
}

TEST_F(MainWindowTest, FontChangeReloadsTheEnginesFonts) {
    OrvixWindow window(fakeProject());
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    // One WM_FONTCHANGE must raise the engine's font reload count by exactly one.
    int before = engineOf(window)->fontReloads();
    SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(engineOf(window)->fontReloads(), before + 1);
}

struct ThemeCase {
    const char* name;
    // The value read for AppsUseLightTheme: 0 asks for a dark title bar, 1 for a light one.
    std::optional<DWORD> appsUseLightTheme;
    std::optional<bool> darkTitleBar;  // nullopt: the attribute was never set
};

class TitleBarTheme : public MainWindowTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(TitleBarTheme, FollowsTheAppThemePreference) {
    std::optional<DWORD> value = GetParam().appsUseLightTheme;
    // The source captures value by reference, so setting value later changes what the window reads
    // on the next theme broadcast.
    win32::SetRegistrySource([&](const wchar_t* key, const wchar_t* name) -> std::optional<DWORD> {
        if (std::wstring(key) != L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize" ||
            std::wstring(name) != L"AppsUseLightTheme") {
            return std::nullopt;
        }
        return value;
    });
    OrvixWindow window(fakeProject());
    ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
    BOOL dark = FALSE;
    HRESULT read =
        DwmGetWindowAttribute(window.GetHandle(), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
    if (GetParam().darkTitleBar) {
        ASSERT_EQ(read, S_OK);
        EXPECT_EQ(dark != FALSE, *GetParam().darkTitleBar);
    } else {
        EXPECT_NE(read, S_OK) << "nothing is set when the value is absent";
    }

    // The desktop switches theme while the program runs.
    value = 0;
    // Whatever the case started with, value 0 and a broadcast must turn the dark attribute on,
    // even in Absent where it had never been set.
    win32::BroadcastThemeChange();
    ASSERT_EQ(DwmGetWindowAttribute(window.GetHandle(), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark),
              S_OK);
    EXPECT_TRUE(dark);
}

INSTANTIATE_TEST_SUITE_P(Preferences, TitleBarTheme,
                         ::testing::Values(ThemeCase{"Dark", 0u, true}, ThemeCase{"Light", 1u, false},
                                           ThemeCase{"Absent", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ClosingTheWindowEndsTheMessageLoopWithZero) {
    {
        OrvixWindow window(fakeProject());
        ASSERT_TRUE(window.Open(L"Torvel", {10, 10}, {1280, 720}));
        // With exit on close the window ends the message loop once closed. A timer closes it after
        // 50 ms so the loop below has something to end it.
        window.SetExitOnClose(true);
        QWidget* top = widgetOf(window.GetHandle());
        QTimer::singleShot(50, top, [top] { top->close(); });

        MSG msg{};
        int dispatched = 0;
        // GetMessageW returns zero only for WM_QUIT, which ends the loop. The bound of 1000
        // dispatched messages stops the test if no quit arrives.
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            DispatchMessageW(&msg);
            ASSERT_LT(++dispatched, 1000);
        }
        EXPECT_EQ(msg.message, WM_QUIT);
        // WM_QUIT's wParam carries the exit code, here 0.
        EXPECT_EQ(msg.wParam, 0u);
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(window.engine(), nullptr) << "the view controller went with the window";
        // The handle and engine are gone, yet the object still counts as open until it is
        // destroyed at the end of this scope, which the check after the block shows.
        EXPECT_EQ(Win32Window::OpenWindowCount(), 1);
    }
    EXPECT_EQ(Win32Window::OpenWindowCount(), 0);
}
