/*
 * A process-wide registry registers the window class on the first Open and unregisters it once no
 * window object is left, counted by open_window_count. Open scales the requested place and size by
 * the nearest monitor's DPI and creates the window with the object's pointer as creation data. It
 * then applies the theme and runs OnOpened. WindowProcedure stores that pointer on WM_NCCREATE and
 * routes later messages to the object's HandleMessage, whose unhandled cases fall to
 * DefWindowProc. Close runs OnClosing before destroying the window.
 */
#include "host/win32_window.h"

#include "platform/engine/embedding/embedding.h"

#ifndef _WIN32
#define __stdcall
#endif

namespace {

constexpr const wchar_t kWindowClassName[] = L"ORVIX_RUNNER_WIN32_WINDOW";

// The per-user value that says whether apps should use the light theme; 0 means dark.
constexpr const wchar_t kGetPreferredBrightnessRegKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kGetPreferredBrightnessRegValue[] = L"AppsUseLightTheme";

constexpr int kApplicationIconResource = 101;

// The number of live Win32Window objects.
int open_window_count = 0;

using EnableNonClientDpiScaling = BOOL __stdcall(HWND hwnd);

// Scales the title bar and other non-client parts with the monitor's DPI where the system offers it.
void EnableFullDpiSupportIfAvailable(HWND hwnd) {
    // The export is looked up by name at run time, so a User32 without it only skips the call.
    HMODULE user32_module = LoadLibraryA("User32.dll");
    if (!user32_module)
        return;
    // Through the generic function pointer type, which converts to any other without a warning.
    auto enable_non_client_dpi_scaling = reinterpret_cast<EnableNonClientDpiScaling*>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32_module, "EnableNonClientDpiScaling")));
    if (enable_non_client_dpi_scaling != nullptr) {
        enable_non_client_dpi_scaling(hwnd);
    }
    // Balances the reference taken by LoadLibraryA.
    FreeLibrary(user32_module);
}

}  // namespace

// The result is truncated. At 144 DPI the factor is 1.5, so 1280 becomes 1920 and 10 becomes 15.
// At 120 DPI it is 1.25, so 720 becomes 900.
int Scale(int source, double scale_factor) {
    return static_cast<int>(source * scale_factor);
}

// Registers the window class on first use and unregisters it when no window object is left.
class WindowClassRegistry {
  public:
    ~WindowClassRegistry() = default;

    // Created on the first call and kept for the rest of the process.
    static WindowClassRegistry* GetInstance() {
        if (!instance_)
            instance_ = new WindowClassRegistry();
        return instance_;
    }

    const wchar_t* GetWindowClass();
    void UnregisterWindowClass();

  private:
    WindowClassRegistry() = default;

    static WindowClassRegistry* instance_;
    // Reset by UnregisterWindowClass, so a later Open registers the class again.
    bool class_registered_ = false;
};

WindowClassRegistry* WindowClassRegistry::instance_ = nullptr;

const wchar_t* WindowClassRegistry::GetWindowClass() {
    if (!class_registered_) {
        WNDCLASSW window_class{};
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = kWindowClassName;
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.cbClsExtra = 0;
        window_class.cbWndExtra = 0;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kApplicationIconResource));
        // With no brush the default erase paints nothing; the embedded child covers the client
        // area.
        window_class.hbrBackground = nullptr;
        window_class.lpszMenuName = nullptr;
        // Every window of this class sends its messages through the static procedure, which finds
        // the object by its stored pointer.
        window_class.lpfnWndProc = Win32Window::WindowProcedure;
        RegisterClassW(&window_class);
        class_registered_ = true;
    }
    return kWindowClassName;
}

void WindowClassRegistry::UnregisterWindowClass() {
    UnregisterClassW(kWindowClassName, nullptr);
    class_registered_ = false;
}

Win32Window::Win32Window() {
    ++open_window_count;
}

Win32Window::~Win32Window() {
    // Decremented before Close, so that when the last object goes, Close sees zero and unregisters
    // the class.
    --open_window_count;
    Close();
}

int Win32Window::OpenWindowCount() {
    return open_window_count;
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size) {
    // Destroys any window this object opened before, so Open can be called again.
    Close();

    const wchar_t* window_class = WindowClassRegistry::GetInstance()->GetWindowClass();

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is the unscaled baseline, so the factor is 1.0 there.
    UINT dpi = platform::engine::embedding::dpiForMonitor(monitor);
    double scale_factor = dpi / 96.0;

    // Without WS_VISIBLE the window stays hidden until Reveal. `this` travels as the creation
    // parameter that WindowProcedure picks up on WM_NCCREATE.
    HWND window =
        CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale_factor),
                        Scale(origin.y, scale_factor), Scale(size.width, scale_factor),
                        Scale(size.height, scale_factor), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplySystemTheme(window);
    return OnOpened();
}

bool Win32Window::Reveal() {
    return ShowWindow(window_handle, SW_SHOWNORMAL) != 0;
}

void Win32Window::Close() {
    // The hook runs first, so a subclass can release what it embedded while the window still
    // exists.
    OnClosing();
    if (window_handle) {
        DestroyWindow(window_handle);
        window_handle = nullptr;
    }
    // The count reaches zero only after the last object's destructor has run, since each live
    // object counts one.
    if (open_window_count == 0) {
        WindowClassRegistry::GetInstance()->UnregisterWindowClass();
    }
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND const window, UINT const message, WPARAM const wparam,
                                              LPARAM const lparam) noexcept {
    // Stores the object pointer in the window's user data. Messages that arrive before this read
    // zero user data and go to DefWindowProc.
    if (message == WM_NCCREATE) {
        auto window_struct = reinterpret_cast<CREATESTRUCT*>(lparam);
        SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window_struct->lpCreateParams));

        auto that = static_cast<Win32Window*>(window_struct->lpCreateParams);
        EnableFullDpiSupportIfAvailable(window);
        that->window_handle = window;
    } else if (Win32Window* that = GetThisFromHandle(window)) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProc(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND hwnd, UINT const message, WPARAM const wparam,
                                   LPARAM const lparam) noexcept {
    switch (message) {
        // The handle is already being destroyed, so it is cleared before Close to keep Close from
        // destroying it a second time.
        case WM_DESTROY:
            window_handle = nullptr;
            Close();
            if (exit_on_close) {
                PostQuitMessage(0);
            }
            return 0;

        case WM_DPICHANGED: {
            // The system suggests this rectangle for the new DPI; adopting it resizes the window
            // for the monitor it moved to.
            auto new_rect_size = reinterpret_cast<RECT*>(lparam);
            LONG new_width = new_rect_size->right - new_rect_size->left;
            LONG new_height = new_rect_size->bottom - new_rect_size->top;
            SetWindowPos(hwnd, nullptr, new_rect_size->left, new_rect_size->top, new_width, new_height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE: {
            RECT rect = ClientArea();
            if (child_content != nullptr) {
                // Keep the content filling the whole client area.
                MoveWindow(child_content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                           TRUE);
            }
            return 0;
        }

        case WM_ACTIVATE:
            // Hands keyboard focus to the embedded content on each WM_ACTIVATE.
            if (child_content != nullptr) {
                SetFocus(child_content);
            }
            return 0;

        // Re-reads the theme preference when the desktop's colorization changes.
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplySystemTheme(hwnd);
            return 0;
    }

    return DefWindowProc(window_handle, message, wparam, lparam);
}

Win32Window* Win32Window::GetThisFromHandle(HWND const window) noexcept {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

void Win32Window::AttachContent(HWND content) {
    child_content = content;
    // Reparents before sizing, so the client-area coordinates apply to the child's new parent.
    SetParent(content, window_handle);
    RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, true);
    SetFocus(child_content);
}

RECT Win32Window::ClientArea() {
    RECT frame{};
    GetClientRect(window_handle, &frame);
    return frame;
}

HWND Win32Window::GetHandle() {
    return window_handle;
}

void Win32Window::SetExitOnClose(bool exit_on_close) {
    this->exit_on_close = exit_on_close;
}

bool Win32Window::OnOpened() {
    return true;
}

void Win32Window::OnClosing() {}

void Win32Window::ApplySystemTheme(HWND const window) {
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    // Any read failure leaves the title bar as it is; a value of 0 asks for the dark title bar.
    LSTATUS result =
        RegGetValueW(HKEY_CURRENT_USER, kGetPreferredBrightnessRegKey, kGetPreferredBrightnessRegValue,
                     RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);

    if (result == ERROR_SUCCESS) {
        BOOL enable_dark_mode = light_mode == 0;
        DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &enable_dark_mode,
                              sizeof(enable_dark_mode));
    }
}
