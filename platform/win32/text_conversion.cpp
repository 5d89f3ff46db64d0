// UTF-16 <-> UTF-8 conversion and command-line splitting with the rules Windows applies.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

namespace {

// These are the numeric values of the Windows codes for a buffer too small and a failed Unicode
// translation, reported through GetLastError.
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorNoUnicodeTranslation = 1113;
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Encodes one code point in one to four bytes depending on its range. Callers pass only values up
// to 0x10FFFF. For example, U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts UTF-16 units (one per wchar_t) to UTF-8. Returns false on an invalid sequence when strict.
bool utf16ToUtf8(const wchar_t* wide, size_t length, bool strict, std::string& out) {
    for (size_t i = 0; i < length; ++i) {
        auto unit = static_cast<char32_t>(wide[i]);
        // A high surrogate followed by a low one is combined. D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(static_cast<char32_t>(wide[i + 1]))) {
            auto low = static_cast<char32_t>(wide[++i]);
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit) || unit > 0x10FFFF) {
            if (strict)
                return false;
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return true;
}

// Code points at or above 0x10000 are split into a surrogate pair. Smaller ones, including lone
// surrogates decoded from UTF-8, are written as a single unit.
void appendUtf16(std::wstring& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

}  // namespace

namespace win32::detail {

// Each thread keeps its own last error. It is set only on failure, so a successful call leaves the
// previous value in place.
thread_local DWORD lastError = 0;

// Decodes UTF-8 into UTF-16 units. Three-byte encodings of surrogates (as some systems write lone
// surrogates into file names and arguments) come back as those lone units; other malformed bytes become
// U+FFFD, or fail when strict.
bool utf8ToUtf16(const char* text, size_t length, bool strict, std::wstring& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char lead = bytes[i];
        // The lead byte gives the number of continuation bytes. A stray continuation byte
        // (10xxxxxx) or a byte of the form 11111xxx yields -1, which marks it invalid.
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        // A sequence cut off by the end of the input is invalid.
        bool valid = extra >= 0 && i + extra < length;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        char32_t cp = extra <= 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; valid && k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (bytes[i + k] & 0x3F);
            }
        }
        if (valid) {
            // This rejects overlong forms, such as C0 80, which decodes to 0 but needs at least
            // 0x80, and values above 0x10FFFF.
            static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
            valid = cp >= kMinimum[extra] && cp <= 0x10FFFF;
        }
        // Only the lead byte is consumed, so the bytes after it are retried as new leads. E2 82 41
        // gives U+FFFD, then U+FFFD for 82, then 'A'.
        if (!valid) {
            if (strict)
                return false;
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        appendUtf16(out, cp);
        i += extra + 1;
    }
    return true;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument) {
    // A non-empty argument with no blank, tab, newline, vertical tab or quote is returned bare. An
    // empty argument becomes "" so that it still splits out as a word.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // The loop walks runs of backslashes. A run before a quote is doubled plus one, a run before
    // the closing quote is doubled, and any other run is kept as is. For example, a\"b becomes
    // "a\\\"b".
    for (auto it = argument.begin();; ++it) {
        size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted += *it;
    }
    quoted += L'"';
    return quoted;
}

}  // namespace win32::detail

using win32::detail::lastError;

DWORD GetLastError() {
    return lastError;
}

// Only CP_UTF8 is accepted. A length of -1 means nul-terminated, and the terminator is then
// converted and counted. An out_size of 0 asks for the required size only. If the buffer is too
// small, nothing is written. The default-character argument is ignored, and used_default is only
// ever set to FALSE.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, LPSTR out, int out_size,
                        LPCSTR, BOOL* used_default) {
    if (used_default)
        *used_default = FALSE;
    if (code_page != CP_UTF8 || wide == nullptr || wide_length == 0 || out_size < 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // For example, L"hé" with -1 gives 3 units and 4 bytes: one for h, two for é and one for the
    // nul.
    size_t length = wide_length < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wide_length);
    std::string converted;
    if (!utf16ToUtf8(wide, length, (flags & WC_ERR_INVALID_CHARS) != 0, converted)) {
        lastError = kErrorNoUnicodeTranslation;
        return 0;
    }
    if (out_size == 0)
        return static_cast<int>(converted.size());
    if (converted.size() > static_cast<size_t>(out_size)) {
        lastError = kErrorInsufficientBuffer;
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}

// Works the same way as WideCharToMultiByte in the other direction. The count is in UTF-16 units,
// so a character outside the Basic Multilingual Plane counts as 2.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR out, int out_size) {
    if (code_page != CP_UTF8 || text == nullptr || length == 0 || out_size < 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    size_t size = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    std::wstring converted;
    constexpr DWORD kErrInvalidChars = 0x8;  // MB_ERR_INVALID_CHARS
    if (!win32::detail::utf8ToUtf16(text, size, (flags & kErrInvalidChars) != 0, converted)) {
        lastError = kErrorNoUnicodeTranslation;
        return 0;
    }
    if (out_size == 0)
        return static_cast<int>(converted.size());
    if (converted.size() > static_cast<size_t>(out_size)) {
        lastError = kErrorInsufficientBuffer;
        return 0;
    }
    std::wmemcpy(out, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}

// A null command line is treated as empty, which yields one empty program name and a count of 1.
// The block returned must be released with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count) {
    if (count == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::vector<std::wstring> words;
    const wchar_t* p = command_line ? command_line : L"";
    auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };

    // The program name: up to the first blank, quotes only group, backslashes are plain.
    std::wstring program;
    bool quoted = false;
    // In the program name, quotes only toggle grouping and backslashes are literal, so "C:\Program
    // Files\x.exe" yields C:\Program Files\x.exe.
    for (; *p && (quoted || !isBlank(*p)); ++p) {
        if (*p == L'"') {
            quoted = !quoted;
        } else {
            program += *p;
        }
    }
    words.push_back(program);

    while (true) {
        while (*p && isBlank(*p))
            ++p;
        if (!*p)
            break;
        std::wstring word;
        quoted = false;
        while (*p && (quoted || !isBlank(*p))) {
            size_t backslashes = 0;
            while (*p == L'\\') {
                ++backslashes;
                ++p;
            }
            // Before a quote, 2n backslashes give n backslashes and the quote toggles quoting;
            // 2n+1 give n backslashes and a literal quote. For example, a\\\"b yields a\"b.
            if (*p == L'"') {
                word.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word += L'"';
                    ++p;
                } else if (quoted && p[1] == L'"') {
                    word += L'"';  // a doubled quote inside quotes is a literal quote
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                // Backslashes not followed by a quote are literal. A blank outside quotes, or the
                // terminator, ends the word without being consumed.
                word.append(backslashes, L'\\');
                if (*p && (quoted || !isBlank(*p)))
                    word += *p++;
            }
        }
        words.push_back(word);
    }

    // One block: the pointer array followed by the texts, freed with LocalFree.
    size_t bytes = (words.size() + 1) * sizeof(wchar_t*);
    for (const auto& word : words)
        bytes += (word.size() + 1) * sizeof(wchar_t);
    // If allocation fails, the function answers null without touching *count or lastError.
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr)
        return nullptr;
    // The layout is words.size()+1 pointers, the last of them null, followed by each word with its
    // terminator. For "a" and "bc", that is three pointers, then a\0 b c \0.
    auto** argv = reinterpret_cast<wchar_t**>(block);
    auto* text = reinterpret_cast<wchar_t*>(block + (words.size() + 1) * sizeof(wchar_t*));
    for (size_t i = 0; i < words.size(); ++i) {
        argv[i] = text;
        std::wmemcpy(text, words[i].c_str(), words[i].size() + 1);
        text += words[i].size() + 1;
    }
    argv[words.size()] = nullptr;
    *count = static_cast<int>(words.size());
    return argv;
}

// The memory is released with std::free to match the malloc in CommandLineToArgvW, so only such
// blocks may be passed in. The function always answers null.
HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
