#pragma once
// The main window: hosts the engine's view, which runs the application module.

#include <memory>

#include "host/win32_window.h"
#include "platform/engine/embedding/embedding.h"
#include "platform/engine/embedding/engine_project.h"

class OrvixWindow : public Win32Window {
  public:
    explicit OrvixWindow(const platform::engine::EngineProject& project);
    ~OrvixWindow() override;

    // The running engine, or null before opening and after closing.
    platform::engine::embedding::Engine* engine() const {
        return view_controller ? view_controller->engine() : nullptr;
    }

  protected:
    bool OnOpened() override;
    void OnClosing() override;
    LRESULT HandleMessage(HWND window, UINT const message, WPARAM const wparam,
                          LPARAM const lparam) noexcept override;

  private:
    platform::engine::EngineProject engine_project;
    std::unique_ptr<platform::engine::embedding::ViewController> view_controller;
};
