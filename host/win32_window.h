#pragma once
// A generic top-level window: registers its class, opens at a DPI-scaled place and size, follows the
// desktop's light or dark preference for its title bar, keeps one embedded child sized to its client area
// and hands window messages to virtual hooks.

#include <string>

#include "platform/win32/win32.h"

// `source` (unscaled pixels) times the scale factor, truncated toward zero.
int Scale(int source, double scale_factor);

class Win32Window {
  public:
    struct Point {
        unsigned int x;
        unsigned int y;
        Point(unsigned int x, unsigned int y) : x(x), y(y) {}
    };

    struct Size {
        unsigned int width;
        unsigned int height;
        Size(unsigned int width, unsigned int height) : width(width), height(height) {}
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window hidden at `origin` with `size` (unscaled pixels), applies the theme and runs
    // OnOpened. Answers whether the window and its content exist.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);

    // Shows the window; answers whether it was visible before.
    bool Reveal();

    // Runs OnClosing and destroys the window; the class goes once no window object is left.
    void Close();

    // Embeds `content` as the child filling the client area.
    void AttachContent(HWND content);

    HWND GetHandle();

    // Posts the quit message when the window is destroyed.
    void SetExitOnClose(bool exit_on_close);

    RECT ClientArea();

    static int OpenWindowCount();

  protected:
    virtual LRESULT HandleMessage(HWND window, UINT const message, WPARAM const wparam,
                                  LPARAM const lparam) noexcept;

    // Called once the window exists; answering false fails Open.
    virtual bool OnOpened();

    // Called when the window is about to go.
    virtual void OnClosing();

  private:
    friend class WindowClassRegistry;

    static LRESULT CALLBACK WindowProcedure(HWND const window, UINT const message, WPARAM const wparam,
                                            LPARAM const lparam) noexcept;

    static Win32Window* GetThisFromHandle(HWND const window) noexcept;

    // Light or dark title bar from the user's app theme.
    static void ApplySystemTheme(HWND const window);

    bool exit_on_close = false;
    HWND window_handle = nullptr;
    HWND child_content = nullptr;
};
