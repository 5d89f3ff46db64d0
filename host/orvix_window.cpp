#include "host/orvix_window.h"

#include "host/plugin_registrant.h"

OrvixWindow::OrvixWindow(const platform::engine::EngineProject& project) : engine_project(project) {}

OrvixWindow::~OrvixWindow() = default;

bool OrvixWindow::OnOpened() {
    if (!Win32Window::OnOpened()) {
        return false;
    }

    RECT frame = ClientArea();

    // The engine starts with the controller, at the client area's size.
    view_controller = platform::engine::embedding::createViewController(
        frame.right - frame.left, frame.bottom - frame.top, engine_project);
    if (!view_controller->engine() || !view_controller->view()) {
        return false;
    }
    RegisterPlugins(view_controller->engine());
    AttachContent(view_controller->view()->nativeWindow());

    // Show the window together with the module's first frame, never blank.
    view_controller->engine()->setNextFrameCallback([&]() { this->Reveal(); });

    view_controller->forceRedraw();
    return true;
}

void OrvixWindow::OnClosing() {
    if (view_controller) {
        // Clear the field before the controller goes, so nothing reaches a half-released engine.
        auto released = std::move(view_controller);
        view_controller = nullptr;
        released.reset();
    }
    Win32Window::OnClosing();
}

LRESULT OrvixWindow::HandleMessage(HWND hwnd, UINT const message, WPARAM const wparam,
                                   LPARAM const lparam) noexcept {
    // The engine has first refusal of every top-level message.
    if (view_controller) {
        std::optional<LRESULT> result =
            view_controller->handleTopLevelWindowProc(hwnd, message, wparam, lparam);
        if (result) {
            return *result;
        }
    }

    switch (message) {
        case WM_FONTCHANGE:
            if (view_controller && view_controller->engine())
                view_controller->engine()->reloadSystemFonts();
            break;
    }

    return Win32Window::HandleMessage(hwnd, message, wparam, lparam);
}
