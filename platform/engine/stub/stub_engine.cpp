// A stand-in for the engine in the Windows cross build, where the engine itself (written over the Qt
// toolkit) is not built. It loads no module and runs nothing of the application: its view is a plain child
// window that says so, its registrars only remember the names they were asked for, and it reports a
// frame on the next turn of the message loop, so the host's window opens, shows and closes as it would
// around the real engine.

#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/embedding/embedding.h"

namespace platform::engine::embedding {

namespace {

constexpr const wchar_t kViewClassName[] = L"TORVEL_ENGINE_STAND_IN_VIEW";
constexpr const wchar_t kViewText[] = L"Torvel: this build carries a stand-in for the engine.";

// Posted to the view to produce the next frame.
constexpr UINT kPresentFrameMessage = WM_APP + 1;

class StubRegistrar : public PluginRegistrar {
  public:
    explicit StubRegistrar(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const override { return m_name; }

  private:
    std::string m_name;
};

class StubView : public View {
  public:
    StubView(int width, int height);
    ~StubView() override;

    HWND nativeWindow() override { return m_window; }

    // Runs `callback` once, after the view's next frame.
    void requestFrame(std::function<void()> callback);

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static const wchar_t* windowClass();

    HWND m_window = nullptr;
    std::function<void()> m_nextFrame;
};

class StubEngine : public Engine {
  public:
    explicit StubEngine(StubView* view) : m_view(view) {}

    PluginRegistrar* registrarForPlugin(const std::string& name) override {
        auto& registrar = m_registrars[name];
        if (!registrar) {
            registrar = std::make_unique<StubRegistrar>(name);
            std::cout << "engine stand-in: registrar for " << name << std::endl;
        }
        return registrar.get();
    }

    void setNextFrameCallback(std::function<void()> callback) override {
        m_view->requestFrame(std::move(callback));
    }

    void reloadSystemFonts() override {}

  private:
    StubView* m_view;
    std::map<std::string, std::unique_ptr<StubRegistrar>> m_registrars;
};

class StubViewController : public ViewController {
  public:
    StubViewController(int width, int height)
        : m_view(std::make_unique<StubView>(width, height)),
          m_engine(m_view->nativeWindow() ? std::make_unique<StubEngine>(m_view.get()) : nullptr) {}

    ~StubViewController() override {
        // The engine goes first, then the view it drew into.
        m_engine.reset();
        m_view.reset();
    }

    Engine* engine() const override { return m_engine.get(); }
    View* view() const override { return m_engine ? m_view.get() : nullptr; }

    void forceRedraw() override {
        if (m_view->nativeWindow())
            InvalidateRect(m_view->nativeWindow(), nullptr, TRUE);
    }

    std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override {
        return std::nullopt;
    }

  private:
    std::unique_ptr<StubView> m_view;
    std::unique_ptr<StubEngine> m_engine;
};

StubView::StubView(int width, int height) {
    // Created under the message-only parent; the host makes it a child of its own window.
    m_window =
        CreateWindowExW(0, windowClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, width > 0 ? width : 1,
                        height > 0 ? height : 1, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window)
        std::cerr << "engine stand-in: the view window cannot be created (error " << GetLastError() << ")"
                  << std::endl;
}

StubView::~StubView() {
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void StubView::requestFrame(std::function<void()> callback) {
    m_nextFrame = std::move(callback);
    PostMessageW(m_window, kPresentFrameMessage, 0, 0);
}

const wchar_t* StubView::windowClass() {
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        window_class.lpszClassName = kViewClassName;
        return RegisterClassW(&window_class) != 0;
    }();
    (void)registered;
    return kViewClassName;
}

LRESULT CALLBACK StubView::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* view = reinterpret_cast<StubView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC context = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            FillRect(context, &area, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
            DrawTextW(context, kViewText, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(window, &paint);
            return 0;
        }
        case kPresentFrameMessage:
            if (view && view->m_nextFrame) {
                auto callback = std::move(view->m_nextFrame);
                view->m_nextFrame = nullptr;
                callback();
            }
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject& project) {
    return std::make_unique<StubViewController>(width, height);
}

UINT dpiForMonitor(HMONITOR monitor) {
    UINT x = 96;
    UINT y = 96;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) != S_OK)
        return 96;
    return x;
}

void resyncOutputStreams() {
    std::cout.clear();
    std::cerr.clear();
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace platform::engine::embedding
