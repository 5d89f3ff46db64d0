// Windows, their classes, the message loop, monitors, console, registry and window attributes,
// implemented over Qt. Window coordinates are physical pixels, as on Windows; Qt's geometry is in
// device-independent pixels, so every crossing divides or multiplies by the screen's pixel ratio.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/first_frame_probe.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

// The record behind a window handle: the handle is this record's address, and liveWindows owns it.
// The widget pointer goes null by itself if the widget is deleted, so every use checks it.
struct HWND__ {
    QPointer<QWidget> widget;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    bool ownsWidget = false;  // created by CreateWindowExW (deleted on destruction) or only wrapped
    // darkTitleBar holds the last value DwmSetWindowAttribute stored. hasDarkTitleBar records that
    // a value was ever stored; until then DwmGetWindowAttribute answers E_FAIL rather than a
    // default.
    bool darkTitleBar = false;
    bool hasDarkTitleBar = false;
    // Taken from a counter in adoptWidget that starts at 1. The widget's destroyed handler erases
    // the map entry only when the entry's serial still equals the one captured for that widget.
    std::uint64_t serial = 0;  // tells this handle apart from a later one at the same address
    // A copy of the name given to CreateWindowExW. GetWindowTextW reads only this copy, so
    // retitling the widget through Qt does not change what it returns.
    std::wstring title;
};

namespace {

using win32::detail::lastError;

// A registered class. The copy of the caller's WNDCLASSW has its class-name pointer cleared, so it
// keeps no pointer into the caller's storage; name owns that text instead.
struct WindowClass {
    WNDCLASSW fields{};
    std::wstring name;
};

// Function-local statics are built on first use, so a class can be registered before any other
// state here exists. Lookups go by exact class name.
std::map<std::wstring, WindowClass>& classes() {
    static std::map<std::wstring, WindowClass> registry;
    return registry;
}

// Owns every window record. A handle is live exactly while it is a key here. DestroyWindow erases
// the entry, and so does the widget's destroyed handler.
std::map<HWND, std::unique_ptr<HWND__>>& liveWindows() {
    static std::map<HWND, std::unique_ptr<HWND__>> windows;
    return windows;
}

// A linear scan over all live windows, used to map a Qt widget back to its handle. It returns null
// when no handle wraps the widget.
HWND findHandle(const QWidget* widget) {
    for (auto& [handle, data] : liveWindows()) {
        if (data->widget == widget)
            return handle;
    }
    return nullptr;
}

// Every call that takes a handle checks this before dereferencing it. A destroyed or unknown
// handle is therefore rejected, never followed.
bool isLive(HWND window) {
    return window != nullptr && liveWindows().count(window) != 0;
}

// Posted messages in first-in, first-out order. PostMessageW appends to it and GetMessageW takes
// from the front.
std::deque<MSG>& messageQueue() {
    static std::deque<MSG> queue;
    return queue;
}
// The nested Qt loop that GetMessageW is blocked in, if any. PostMessageW quits it so that
// GetMessageW wakes and returns the new message.
QPointer<QEventLoop> waitingLoop;

// Returned by GetCommandLineW as a pointer into its buffer, so that pointer lasts only until
// InitializeProcess or SetCommandLine assigns a new value.
std::wstring commandLine;
// While this is empty, RegGetValueW asks desktopRegistryValue instead.
win32::RegistrySource registrySource;

// Each screen's logical geometry is scaled by that screen's own ratio, and the first screen
// containing the point wins. Example: a screen at logical (1920,0), 1280x720, ratio 1.5 covers
// physical (2880,0), 1920x1080, so point (3000,100) gives 1.5. Points on no screen get the primary
// screen's ratio, or 1.0 when there is no screen.
qreal pixelRatioAt(const QPoint& physical) {
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect g = screen->geometry();
        qreal r = screen->devicePixelRatio();
        QRect phys(QPoint(std::lround(g.x() * r), std::lround(g.y() * r)),
                   QSize(std::lround(g.width() * r), std::lround(g.height() * r)));
        if (phys.contains(physical))
            return r;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

qreal pixelRatioOf(const QWidget* widget) {
    return widget ? widget->devicePixelRatioF() : 1.0;
}

// Rounds to the nearest pixel, so a round trip can drift by one. At ratio 1.5, physical 301
// becomes logical 201, and 201 becomes physical 302 again.
int toLogical(int physical, qreal ratio) {
    return static_cast<int>(std::lround(physical / ratio));
}
int toPhysical(int logical, qreal ratio) {
    return static_cast<int>(std::lround(logical * ratio));
}

// A direct, synchronous call into the window procedure. A dead handle, or one without a procedure,
// yields 0. The procedure may destroy the window, so callers check isLive again afterwards.
LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!isLive(window) || window->procedure == nullptr)
        return 0;
    return window->procedure(window, message, wparam, lparam);
}

// The top-level widget of a window made by CreateWindowExW: turns Qt's events into window messages.
class TopLevelWidget : public QWidget {
  public:
    // Set by CreateWindowExW right after adoptWidget. Until then m_handle is null, and send drops
    // every message because isLive rejects null.
    void setHandle(HWND handle) { m_handle = handle; }

    // The native QWindow exists only once the widget is shown, so this runs on Show. m_watching
    // makes the connection happen only once, and the DPI seen at that moment becomes the baseline
    // for dpiMayHaveChanged.
    void watchScreen() {
        if (m_watching || windowHandle() == nullptr)
            return;
        m_watching = true;
        m_dpi = currentDpi();
        QObject::connect(windowHandle(), &QWindow::screenChanged, this,
                         [this](QScreen*) { dpiMayHaveChanged(); });
    }

  protected:
    // Each event becomes a message first; Qt's own handling then runs for every event except
    // Close, which returns early.
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                event->ignore();  // the window procedure decides; its default destroys the window
                send(m_handle, WM_CLOSE, 0, 0);
                return true;
            case QEvent::Resize: {
                // WM_SIZE carries the physical client size, width in the low word and height in
                // the high word, each cut to 16 bits. Example: logical 800x600 at ratio 1.25 is
                // 1000x750, which gives lparam 0x02EE03E8.
                qreal r = pixelRatioOf(this);
                send(m_handle, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(toPhysical(width(), r), toPhysical(height(), r)));
                break;
            }
            case QEvent::WindowActivate:
                send(m_handle, WM_ACTIVATE, WA_ACTIVE, 0);
                break;
            case QEvent::WindowDeactivate:
                send(m_handle, WM_ACTIVATE, WA_INACTIVE, 0);
                break;
            case QEvent::ApplicationFontChange:
                send(m_handle, WM_FONTCHANGE, 0, 0);
                break;
            // The same message that BroadcastThemeChange sends.
            case QEvent::ThemeChange:
                send(m_handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
                break;
            case QEvent::Show:
                watchScreen();
                break;
            default:
                break;
        }
        return QWidget::event(event);
    }

  private:
    // 96 DPI per unit of pixel ratio, so a ratio of 1.5 gives 144.
    UINT currentDpi() const { return static_cast<UINT>(std::lround(96.0 * pixelRatioOf(this))); }

    // Windows suggests a rectangle that keeps the window's size in device-independent pixels.
    void dpiMayHaveChanged() {
        // WM_DPICHANGED is sent only when the DPI really changed. Example: geometry (100,50)
        // 800x600 at a new 144 DPI gives r 1.5 and the suggestion {150,75,1350,975}. That RECT
        // lives on this stack frame, so it is valid only during the call.
        UINT dpi = currentDpi();
        if (dpi == m_dpi)
            return;
        m_dpi = dpi;
        qreal r = dpi / 96.0;
        QRect g = geometry();
        RECT suggested{toPhysical(g.x(), r), toPhysical(g.y(), r), toPhysical(g.x() + g.width(), r),
                       toPhysical(g.y() + g.height(), r)};
        // The same DPI goes in both words of wparam, x in the low word and y in the high word.
        send(m_handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }

    HWND m_handle = nullptr;
    // Stays at 96 until watchScreen records the real value.
    UINT m_dpi = 96;
    bool m_watching = false;
};

// Creates the QApplication on first need, for callers that never ran InitializeProcess. argc and
// argv are static because QApplication keeps references to them for its whole life.
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "korvane";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Registers a record for the widget and returns its address as the handle. The serial guards
// against address reuse. Example: DestroyWindow erases record A (serial 6) while the widget's
// deletion is still pending; a new window then gets the same address with serial 7; when the old
// widget is finally destroyed, 6 does not match 7, so the new entry stays.
HWND adoptWidget(QWidget* widget, WNDPROC procedure, bool owns) {
    static std::uint64_t nextSerial = 1;
    auto data = std::make_unique<HWND__>();
    HWND handle = data.get();
    std::uint64_t serial = nextSerial++;
    data->widget = widget;
    data->procedure = procedure;
    data->ownsWidget = owns;
    data->serial = serial;
    liveWindows().emplace(handle, std::move(data));
    QObject::connect(widget, &QObject::destroyed, [handle, serial] {
        auto found = liveWindows().find(handle);
        if (found != liveWindows().end() && found->second->serial == serial)
            liveWindows().erase(found);
    });
    return handle;
}

// The only sub-key that desktopRegistryValue answers for.
const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The freedesktop appearance portal: 1 prefers dark, 2 prefers light, 0 has no preference.
std::optional<DWORD> desktopRegistryValue(const wchar_t* sub_key, const wchar_t* value) {
    // An exact, case-sensitive match on both the sub-key and the value name. Anything else is
    // reported as absent.
    if (std::wcscmp(sub_key, kPersonalizeKey) != 0 || std::wcscmp(value, L"AppsUseLightTheme") != 0) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or a registered portal, the value counts as absent, and RegGetValueW
    // returns ERROR_FILE_NOT_FOUND.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        return std::nullopt;
    }
    QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                          QStringLiteral("/org/freedesktop/portal/desktop"),
                          QStringLiteral("org.freedesktop.portal.Settings"), bus);
    // A 500 ms timeout keeps this blocking call from stalling the caller for long.
    portal.setTimeout(500);
    QDBusReply<QDBusVariant> reply = portal.call(
        QStringLiteral("Read"), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    if (!reply.isValid())
        return std::nullopt;
    QVariant scheme = reply.value().variant();
    // The reply can hold the scheme inside one more variant layer, so that layer is opened when
    // present.
    if (scheme.canConvert<QDBusVariant>())
        scheme = scheme.value<QDBusVariant>().variant();
    // Maps to the registry meaning, where 1 means light: portal 1 (dark) gives 0, and portal 2
    // (light) gives 1. No preference, or a value that is not a number (toUInt gives 0), counts as
    // absent.
    switch (scheme.toUInt()) {
        case 1:
            return 0u;
        case 2:
            return 1u;
        default:
            return std::nullopt;
    }
}

}  // namespace

// ---- Window classes and windows ----

ATOM RegisterClassW(const WNDCLASSW* window_class) {
    // Failures leave their reason in lastError, which GetLastError reports.
    if (window_class == nullptr || window_class->lpszClassName == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    ensureApplication();
    std::wstring name = window_class->lpszClassName;
    // A second registration under the same name fails and keeps the first class.
    if (classes().count(name)) {
        lastError = 1410;  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    WindowClass entry{*window_class, name};
    entry.fields.lpszClassName = nullptr;
    classes().emplace(name, entry);
    // Derived from the number of registered classes, so the first class gets 0xC001. Lookups in
    // this file always go by name, never by this value.
    return static_cast<ATOM>(0xC000 + classes().size());
}

// erase returns 1 only if the class existed. The instance is ignored.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
    return class_name != nullptr && classes().erase(class_name) == 1 ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // A null class name is treated as an unknown class.
    auto found = class_name ? classes().find(class_name) : classes().end();
    if (found == classes().end()) {
        lastError = 1407;  // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    ensureApplication();
    const WNDCLASSW& fields = found->second.fields;
    QWidget* widget = nullptr;
    HWND handle = nullptr;
    // A child widget is made only for WS_CHILD with a live parent. Every other case becomes a
    // top-level window, and the parent is not used.
    if (isLive(parent) && (style & WS_CHILD)) {
        // A plain QWidget: unlike a top-level window, no Qt events are turned into messages for
        // it.
        widget = new QWidget(parent->widget);
        handle = adoptWidget(widget, fields.lpfnWndProc, true);
    } else {
        auto* topLevel = new TopLevelWidget();
        widget = topLevel;
        handle = adoptWidget(widget, fields.lpfnWndProc, true);
        topLevel->setHandle(handle);
    }
    handle->title = window_name ? window_name : L"";
    std::string utf8;
    if (!handle->title.empty()) {
        // Two passes: measure with length -1 so the size includes the terminator, fill the buffer,
        // then drop that terminator. Example: L"Main" measures 5, fills "Main\0" and keeps "Main".
        int size = WideCharToMultiByte(CP_UTF8, 0, handle->title.c_str(), -1, nullptr, 0, nullptr, nullptr);
        utf8.resize(size > 0 ? size : 0);
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, handle->title.c_str(), -1, utf8.data(), size, nullptr, nullptr);
        if (!utf8.empty() && utf8.back() == '\0')
            utf8.pop_back();
    }
    widget->setWindowTitle(QString::fromStdString(utf8));
    // A top-level window takes the ratio of the screen under its physical origin; a child uses its
    // own widget's ratio.
    qreal ratio = widget->isWindow() ? pixelRatioAt(QPoint(x, y)) : pixelRatioOf(widget);
    widget->setGeometry(toLogical(x, ratio), toLogical(y, ratio), toLogical(width, ratio),
                        toLogical(height, ratio));

    // The fields follow CREATESTRUCTW's declared order, so cy comes before cx and y before x.
    CREATESTRUCTW create{
        param,       instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    // A zero answer to WM_NCCREATE aborts creation. DefWindowProcW answers TRUE. The window still
    // receives WM_DESTROY and WM_NCDESTROY through DestroyWindow.
    if (send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
        DestroyWindow(handle);
        lastError = 1400;  // ERROR_INVALID_WINDOW_HANDLE
        return nullptr;
    }
    // Answering -1 to WM_CREATE also aborts; any other value keeps the window.
    if (send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // Without WS_VISIBLE the window stays hidden until ShowWindow or SetParent shows it.
    if (style & WS_VISIBLE)
        widget->show();
    return handle;
}

// Both messages go out while the handle is still live, so the procedure can still read its user
// data.
BOOL DestroyWindow(HWND window) {
    if (!isLive(window)) {
        lastError = 1400;
        return FALSE;
    }
    send(window, WM_DESTROY, 0, 0);
    send(window, WM_NCDESTROY, 0, 0);
    if (!isLive(window))
        return TRUE;  // the window procedure already let the widget go
    // Copied first, because erase frees the record they live in.
    QPointer<QWidget> widget = window->widget;
    bool owns = window->ownsWidget;
    liveWindows().erase(window);
    if (widget) {
        // A wrapped widget, not owned here, is only hidden and stays alive with its creator.
        widget->hide();
        // The widget may be in the middle of its own event (a close request), so it goes on the next turn.
        if (owns)
            widget->deleteLater();
    }
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return isLive(window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    return isLive(window) && window->widget && window->widget->isVisible();
}

// Returns the visibility before the call. Every command except SW_HIDE shows the window, and
// top-level windows are restored to normal size.
BOOL ShowWindow(HWND window, int command) {
    if (!isLive(window) || !window->widget)
        return FALSE;
    BOOL wasVisible = window->widget->isVisible() ? TRUE : FALSE;
    if (command == SW_HIDE) {
        window->widget->hide();
    } else if (window->widget->isWindow()) {
        window->widget->showNormal();
    } else {
        window->widget->show();
    }
    return wasVisible;
}

// insert_after and the z-order and activation flags are ignored. For a child, x and y are relative
// to its parent widget.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    if (!isLive(window) || !window->widget)
        return FALSE;
    QWidget* widget = window->widget;
    qreal ratio = pixelRatioOf(widget);
    if (!(flags & SWP_NOMOVE))
        widget->move(toLogical(x, ratio), toLogical(y, ratio));
    if (!(flags & SWP_NOSIZE))
        widget->resize(toLogical(cx, ratio), toLogical(cy, ratio));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    if (!isLive(window) || !window->widget)
        return FALSE;
    qreal ratio = pixelRatioOf(window->widget);
    window->widget->setGeometry(toLogical(x, ratio), toLogical(y, ratio), toLogical(width, ratio),
                                toLogical(height, ratio));
    if (repaint)
        window->widget->update();
    return TRUE;
}

HWND SetParent(HWND child, HWND new_parent) {
    if (!isLive(child) || !child->widget || (new_parent != nullptr && !isLive(new_parent)))
        return nullptr;
    QWidget* widget = child->widget;
    // Null when the previous parent widget has no handle.
    HWND previous = findHandle(widget->parentWidget());
    // QWidget::setParent leaves the widget hidden, hence the show below. A null new_parent makes
    // it a top-level window.
    widget->setParent(new_parent ? new_parent->widget.data() : nullptr);
    widget->show();  // child windows are visible with their parent
    return previous;
}

HWND GetParent(HWND window) {
    if (!isLive(window) || !window->widget)
        return nullptr;
    return findHandle(window->widget->parentWidget());
}

HWND SetFocus(HWND window) {
    HWND previous = GetFocus();
    if (isLive(window) && window->widget)
        window->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

// Walks up from Qt's focus widget to the nearest ancestor that has a handle, so focus inside an
// engine's view reports the view's handle.
HWND GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (HWND handle = findHandle(w))
            return handle;
    }
    return nullptr;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!isLive(window) || !window->widget || rect == nullptr)
        return FALSE;
    qreal ratio = pixelRatioOf(window->widget);
    *rect =
        RECT{0, 0, toPhysical(window->widget->width(), ratio), toPhysical(window->widget->height(), ratio)};
    return TRUE;
}

// A top-level window uses its frame position. A child is mapped to global screen coordinates.
// Example: at ratio 2, logical origin (10,20) with size 300x200 gives {20,40,620,440}.
BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!isLive(window) || !window->widget || rect == nullptr)
        return FALSE;
    QWidget* widget = window->widget;
    qreal ratio = pixelRatioOf(widget);
    QPoint origin = widget->isWindow() ? widget->pos() : widget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{toPhysical(origin.x(), ratio), toPhysical(origin.y(), ratio),
                 toPhysical(origin.x() + widget->width(), ratio),
                 toPhysical(origin.y() + widget->height(), ratio)};
    return TRUE;
}

// Copies at most max_count-1 units, then always terminates. Example: title L"Editor" with
// max_count 4 writes L"Edi" and returns 3.
int GetWindowTextW(HWND window, LPWSTR text, int max_count) {
    if (!isLive(window) || text == nullptr || max_count <= 0)
        return 0;
    size_t count = std::min(window->title.size(), static_cast<size_t>(max_count - 1));
    std::wmemcpy(text, window->title.c_str(), count);
    text[count] = L'\0';
    return static_cast<int>(count);
}

BOOL UpdateWindow(HWND window) {
    if (!isLive(window) || !window->widget)
        return FALSE;
    window->widget->update();
    return TRUE;
}

// Every message not listed gets 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return send(window, message, wparam, lparam);
}

// Only GWLP_USERDATA is stored. Any other index is neither stored nor read and gives 0.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    if (!isLive(window) || index != GWLP_USERDATA)
        return 0;
    LONG_PTR previous = window->userData;
    window->userData = value;
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    if (!isLive(window) || index != GWLP_USERDATA)
        return 0;
    return window->userData;
}

// Nothing is loaded: the name pointer itself, or the integer inside a MAKEINTRESOURCEW value,
// becomes the handle.
HICON LoadIconW(HINSTANCE, LPCWSTR name) {
    return reinterpret_cast<HICON>(const_cast<wchar_t*>(name));
}
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
}
// The same non-null address for every module name.
HMODULE GetModuleHandleW(LPCWSTR) {
    static char self;
    return reinterpret_cast<HMODULE>(&self);
}

// ---- The message loop ----

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A null window is allowed, as for WM_QUIT. A dead window is refused, and nothing is queued.
    if (window != nullptr && !isLive(window))
        return FALSE;
    messageQueue().push_back(MSG{window, message, wparam, lparam, 0, {0, 0}});
    // Wakes a GetMessageW that is waiting in its nested loop.
    if (waitingLoop)
        waitingLoop->quit();
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    // Goes through the queue, so messages posted earlier are still delivered first.
    PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}

// The window and range filters are ignored; messages come strictly in posting order.
BOOL GetMessageW(LPMSG msg, HWND, UINT, UINT) {
    ensureApplication();
    // The nested loop ends only when PostMessageW quits it. The check runs again in case the queue
    // is still empty.
    while (messageQueue().empty()) {
        // Qt's own loop runs until something is posted here; objects let go during it are deleted on the way.
        QEventLoop loop;
        waitingLoop = &loop;
        loop.exec();
        waitingLoop = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    *msg = messageQueue().front();
    messageQueue().pop_front();
    // FALSE for WM_QUIT ends the usual message loop, and its wParam carries the exit code.
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

// Messages posted to no window are not delivered and yield 0.
LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;
    return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- Monitors ----

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    ensureApplication();
    QScreen* nearest = nullptr;
    double best = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        qreal r = screen->devicePixelRatio();
        QRect g = screen->geometry();
        QRectF phys(g.x() * r, g.y() * r, g.width() * r, g.height() * r);
        double dx = std::max({phys.left() - point.x, 0.0, point.x - phys.right()});
        double dy = std::max({phys.top() - point.y, 0.0, point.y - phys.bottom()});
        double distance = dx * dx + dy * dy;
        if (nearest == nullptr || distance < best) {
            nearest = screen;
            best = distance;
        }
    }
    // A point on no screen gives null only for MONITOR_DEFAULTTONULL; otherwise the primary or the
    // nearest screen is returned.
    if (nearest != nullptr && best > 0 && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY && best > 0)
        nearest = QGuiApplication::primaryScreen();
    return reinterpret_cast<HMONITOR>(nearest);
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpi_x, UINT* dpi_y) {
    // A monitor handle is a QScreen pointer. It is checked against the current screen list, so a
    // removed screen gives E_INVALIDARG.
    auto* screen = reinterpret_cast<QScreen*>(monitor);
    if (screen == nullptr || !QGuiApplication::screens().contains(screen) || dpi_x == nullptr ||
        dpi_y == nullptr) {
        return E_INVALIDARG;
    }
    *dpi_x = *dpi_y = static_cast<UINT>(std::lround(96.0 * screen->devicePixelRatio()));
    return S_OK;
}

// ---- Libraries: none of Windows' exist here ----

HMODULE LoadLibraryA(LPCSTR) {
    // Every load fails, so optional entry points look absent and callers take their fallback path.
    lastError = 126;  // ERROR_MOD_NOT_FOUND
    return nullptr;
}
FARPROC GetProcAddress(HMODULE, LPCSTR) {
    return nullptr;
}
BOOL FreeLibrary(HMODULE module) {
    return module != nullptr ? TRUE : FALSE;
}

// ---- Console and process ----

// The parent's console is the terminal the program was started from.
BOOL AttachConsole(DWORD) {
    // The process id is ignored. Succeeds when stdout or stderr is a terminal.
    return (isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) ? TRUE : FALSE;
}

// A new console is the controlling terminal, when the process has one (a debugger started in a terminal).
BOOL AllocConsole() {
    // Opened only to test that a controlling terminal exists, then closed at once; no new console
    // is made.
    int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    close(fd);
    return TRUE;
}

BOOL IsDebuggerPresent() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return FALSE;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A non-zero tracer pid means another process traces this one. 10 is the length of the
        // "TracerPid:" prefix.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

int freopen_s(FILE** result, const char* path, const char* mode, FILE* stream) {
    const char* target =
        std::strcmp(path, "CONOUT$") == 0 || std::strcmp(path, "CONIN$") == 0 ? "/dev/tty" : path;
    FILE* reopened = std::freopen(target, mode, stream);
    if (result)
        *result = reopened;
    // Returns 0 on success, and otherwise errno, or EINVAL when errno is 0.
    return reopened ? 0 : (errno ? errno : EINVAL);
}

int _dup2(int from, int to) {
    // The descriptor number from dup2 is reduced to 0 for success.
    return dup2(from, to) < 0 ? -1 : 0;
}
int _fileno(FILE* stream) {
    return fileno(stream);
}

LPWSTR GetCommandLineW() {
    return commandLine.data();
}

// ---- Registry and window attributes ----

LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD data_size) {
    // Checks run in this order: key and names, existence, then type. An absent value therefore
    // reports ERROR_FILE_NOT_FOUND even when the requested type is wrong.
    if (key != HKEY_CURRENT_USER || sub_key == nullptr || value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    std::optional<DWORD> found =
        registrySource ? registrySource(sub_key, value) : desktopRegistryValue(sub_key, value);
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    if (!(flags & RRF_RT_REG_DWORD))
        return ERROR_UNSUPPORTED_TYPE;
    if (type)
        *type = REG_DWORD;
    // A null data pointer is a size query: only type and size are filled in.
    if (data != nullptr) {
        // Example: a 2-byte buffer gets ERROR_MORE_DATA, and its size is left as 2.
        if (data_size == nullptr || *data_size < sizeof(DWORD))
            return 234;  // ERROR_MORE_DATA
        std::memcpy(data, &*found, sizeof(DWORD));
    }
    if (data_size)
        *data_size = sizeof(DWORD);
    return ERROR_SUCCESS;
}

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    if (!isLive(window) || value == nullptr)
        return E_INVALIDARG;
    // Only the dark title-bar attribute is known, and its value must be exactly one BOOL.
    if (attribute != DWMWA_USE_IMMERSIVE_DARK_MODE || size != sizeof(BOOL))
        return E_INVALIDARG;
    BOOL dark = FALSE;
    std::memcpy(&dark, value, sizeof(BOOL));
    window->darkTitleBar = dark != FALSE;
    // From now on DwmGetWindowAttribute answers with the stored value instead of E_FAIL.
    window->hasDarkTitleBar = true;
    // The title bar belongs to the window manager here; the preference travels as the variant hint that
    // desktop window managers read from the window.
    if (window->widget)
        window->widget->setProperty("_torvel_dark_title_bar", window->darkTitleBar);
    return S_OK;
}

HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size) {
    if (!isLive(window) || value == nullptr || attribute != DWMWA_USE_IMMERSIVE_DARK_MODE ||
        size != sizeof(BOOL)) {
        return E_INVALIDARG;
    }
    // A window whose attribute was never set answers E_FAIL.
    if (!window->hasDarkTitleBar)
        return E_FAIL;
    BOOL dark = window->darkTitleBar ? TRUE : FALSE;
    std::memcpy(value, &dark, sizeof(BOOL));
    return S_OK;
}

// ---- The bridge ----

namespace win32 {

void InitializeProcess(int argc, char** argv) {
    std::wstring line;
    // Each argument is converted from UTF-8 leniently, quoted by quoteArgument, and joined with
    // single spaces.
    for (int i = 0; i < argc; ++i) {
        std::wstring word;
        detail::utf8ToUtf16(argv[i], std::strlen(argv[i]), false, word);
        if (i > 0)
            line += L' ';
        line += detail::quoteArgument(word);
    }
    commandLine = line;
    // The application is created only if none exists yet. storedArgc is static because
    // QApplication keeps a reference to it. installFirstFrameProbe runs only when this call
    // created the application.
    if (QCoreApplication::instance() == nullptr) {
        static int storedArgc = argc;
        new QApplication(storedArgc, argv);
        installFirstFrameProbe();
    }
}

void SetCommandLine(const wchar_t* command_line) {
    // A null command line becomes empty.
    commandLine = command_line ? command_line : L"";
}

// One widget always maps to one handle. A new handle wraps without owning, so DestroyWindow only
// hides the widget, and its messages go to DefWindowProcW.
HWND HandleForWidget(QWidget* widget) {
    if (widget == nullptr)
        return nullptr;
    if (HWND existing = findHandle(widget))
        return existing;
    return adoptWidget(widget, DefWindowProcW, false);
}

QWidget* WidgetForHandle(HWND window) {
    // Null for a dead handle, and also when the wrapped widget is already gone.
    return isLive(window) ? window->widget.data() : nullptr;
}

void SetRegistrySource(RegistrySource source) {
    registrySource = std::move(source);
}

void BroadcastThemeChange() {
    // Collects the handles first, because a window procedure may create or destroy windows and
    // change liveWindows while messages are sent. send checks again that each handle is still
    // live.
    std::vector<HWND> topLevels;
    for (auto& [handle, data] : liveWindows()) {
        if (data->widget && data->widget->isWindow())
            topLevels.push_back(handle);
    }
    for (HWND handle : topLevels)
        send(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
}

}  // namespace win32
