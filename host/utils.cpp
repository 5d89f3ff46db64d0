/*
 * Helpers for the entry point: a console of the program's own, with the C and C++ streams pointed
 * at it, and the command line split into UTF-8 words for the engine.
 */
#include "host/utils.h"

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "platform/engine/embedding/embedding.h"
#include "platform/win32/win32.h"

void OpenDebugConsole() {
    // When no console could be made there is nothing to route, so the streams stay as they are.
    if (::AllocConsole() == 0)
        return;
    FILE* unused = nullptr;
    // CONOUT$ names the console's output. If reopening fails, descriptor 1 is duplicated from
    // stdout's descriptor instead.
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    // Keeps the C++ streams in step with the reopened C streams.
    std::ios::sync_with_stdio();
    platform::engine::embedding::resyncOutputStreams();
}

std::vector<std::string> CollectEngineArguments() {
    int argc = 0;
    // The array comes from the system and is released with LocalFree once every word is converted.
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr)
        return std::vector<std::string>();

    std::vector<std::string> command_line_arguments;
    // Skip the first word: it is the program's own name.
    for (int i = 1; i < argc; i++) {
        command_line_arguments.push_back(WideToUtf8(argv[i]));
    }
    ::LocalFree(argv);
    return command_line_arguments;
}

std::string WideToUtf8(const wchar_t* utf16_string) {
    if (utf16_string == nullptr)
        return std::string();
    // With a length of -1 the call reports the size including the terminator, so L"ab" gives 3 and
    // the target length becomes 2.
    int target_length =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, -1, nullptr, 0, nullptr,
                              nullptr) -
        1;  // the terminator is not part of the text
    int input_length = static_cast<int>(std::wcslen(utf16_string));
    std::string utf8_string;
    if (target_length <= 0 || static_cast<size_t>(target_length) > utf8_string.max_size()) {
        return utf8_string;
    }
    utf8_string.resize(target_length);
    // The exact input length is passed, so no terminator is written; WC_ERR_INVALID_CHARS makes
    // invalid UTF-16 return 0, which gives the empty result.
    int converted_length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                                                 utf8_string.data(), target_length, nullptr, nullptr);
    if (converted_length == 0)
        return std::string();
    return utf8_string;
}
