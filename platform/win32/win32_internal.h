#pragma once
// Shared between the files of the Qt implementation of the Win32 layer; not part of its interface.

#include <string>

#include "platform/win32/win32.h"

namespace win32::detail {

extern thread_local DWORD lastError;

bool utf8ToUtf16(const char* text, size_t length, bool strict, std::wstring& out);
std::wstring quoteArgument(const std::wstring& argument);

}  // namespace win32::detail
