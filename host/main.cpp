// The program's entry: console, engine project, arguments, main window, message loop, exit code.

#include "host/orvix_window.h"
#include "host/utils.h"
#include "platform/engine/embedding/engine_project.h"
#include "platform/win32/win32.h"

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE prev, wchar_t* command_line, int show_command) {
    // Output goes to the console of whoever started the program, or to a new one under a debugger.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        OpenDebugConsole();
    }

#ifdef _WIN32
    // Plug-ins may use COM from this thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif

    platform::engine::EngineProject project;
#ifdef _WIN32
    project.assets_path = L"data\\orvix_assets";
    project.icu_data_path = L"data\\icudtl.dat";
    project.module_path = L"data\\app.so";
#else
    project.assets_path = L"data/orvix_assets";
    project.icu_data_path = L"data/icudtl.dat";
    project.module_path = L"data/app.so";
#endif

    std::vector<std::string> command_line_arguments = CollectEngineArguments();
    project.entry_point_arguments = std::move(command_line_arguments);

    int exit_code = 0;
    {
        OrvixWindow window(project);
        Win32Window::Point origin(10, 10);
        Win32Window::Size size(1280, 720);
        if (!window.Open(L"Torvel", origin, size)) {
            exit_code = 1;
        } else {
            window.SetExitOnClose(true);

            ::MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
#ifdef _WIN32
            ::CoUninitialize();
#endif
        }
    }
    return exit_code;
}

#ifndef _WIN32
int main(int argc, char** argv) {
    win32::InitializeProcess(argc, argv);
    return wWinMain(nullptr, nullptr, ::GetCommandLineW(), SW_SHOWDEFAULT);
}
#endif
