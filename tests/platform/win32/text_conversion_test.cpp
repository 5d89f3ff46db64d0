/*
 * Pins down how the Windows text conversion calls behave: the two-call pattern that sizes the
 * output first and then fills it, strict and lenient handling of unpaired surrogates, the count
 * for null-terminated input, the result for a buffer that is too small, and freeing
 * CommandLineToArgvW's result with one LocalFree.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

// The first call passes a null buffer to get the needed byte count. The second call converts into
// a string of exactly that size. A count of 0 means failure and gives an empty string. When result
// is given, it receives the first call's count.
std::string toUtf8(const std::wstring& wide, DWORD flags, int* result = nullptr) {
    int size = WideCharToMultiByte(CP_UTF8, flags, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
    if (result)
        *result = size;
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, flags, wide.c_str(), static_cast<int>(wide.size()), out.data(), size,
                            nullptr, nullptr);
    }
    return out;
}

}  // namespace

TEST(WideCharToMultiByte, StrictConversionFailsOnUnpairedSurrogates) {
    int size = -1;
    // 0xDBFF is a high surrogate with no low surrogate after it.
    toUtf8(std::wstring{L'a', wchar_t(0xDBFF)}, WC_ERR_INVALID_CHARS, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(GetLastError(), 1113u);
}

TEST(WideCharToMultiByte, LenientConversionReplacesUnpairedSurrogates) {
    // With no flags, the lone low surrogate is replaced by one three-byte sequence instead of
    // failing the conversion.
    EXPECT_EQ(toUtf8(std::wstring{L'a', wchar_t(0xDC00)}, 0), "a\xEF\xBF\xBD");
}

TEST(WideCharToMultiByte, TerminatedInputCountsTheTerminator) {
    // A length of -1 marks the input as null-terminated, so the count includes the terminator: 3
    // letters + 1 = 4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, nullptr, 0, nullptr, nullptr), 4);
}

TEST(WideCharToMultiByte, TooSmallBufferFails) {
    char out[2];
    // Three bytes are needed but only two are given, so the call returns 0.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 122u);
}

TEST(MultiByteToWideChar, RoundTripsThroughUtf16) {
    const std::string text = "نادي 💪";
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    // Four Arabic letters, plus one space, plus the emoji as a surrogate pair (2 units) make 7.
    EXPECT_EQ(wide.size(), 7u) << "the emoji takes two UTF-16 units";
    EXPECT_EQ(toUtf8(wide, WC_ERR_INVALID_CHARS), text);
}

TEST(CommandLineToArgvW, FreesAsOneBlock) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(L"prog a \"b c\"", &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::wstring(argv[2]), L"b c");
    // The array ends with a null pointer after the last argument.
    EXPECT_EQ(argv[3], nullptr);
    // LocalFree returns null on success, so this one call frees the pointer array and its strings
    // together.
    EXPECT_EQ(LocalFree(argv), nullptr);
}
