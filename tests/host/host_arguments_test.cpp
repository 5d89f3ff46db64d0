/*
 * Checks how the host turns a Windows command line into the engine's arguments, converts wide text
 * to UTF-8 and scales window sizes by a monitor's DPI. Each parameterized command-line case
 * installs its line through win32::SetCommandLine and reads it back with CollectEngineArguments.
 * The line is reset to empty afterwards, so no case sees another's line.
 */
#include <gtest/gtest.h>

#include "host/utils.h"
#include "host/win32_window.h"
#include "platform/win32/win32.h"

namespace {

// One command line and the words CollectEngineArguments must give for it; name becomes the
// generated test's suffix.
struct ArgumentsCase {
    const char* name;
    std::wstring command_line;
    std::vector<std::string> expected;
};

class EngineArguments : public ::testing::TestWithParam<ArgumentsCase> {
  protected:
    // Runs after each case so the command line a test installed does not carry into later tests.
    void TearDown() override { win32::SetCommandLine(L""); }
};

}  // namespace

TEST_P(EngineArguments, AreTheWordsAfterTheProgramName) {
    win32::SetCommandLine(GetParam().command_line.c_str());
    EXPECT_EQ(CollectEngineArguments(), GetParam().expected);
}

// The program name is dropped in every case, quoted or not. In BackslashesAndQuotes, three
// backslashes then a quote give one backslash and a literal quote. Two backslashes then a quote
// give one backslash and end the quoted part, so the quoted c word ends in one backslash. An empty
// quote pair inside d and e vanishes, leaving de. A word holding a lone surrogate comes out empty
// but keeps its position.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, EngineArguments,
    ::testing::Values(
        ArgumentsCase{"NoArguments", L"korvane", {}},
        ArgumentsCase{"QuotedProgramName", L"\"C:\\Program Files\\korvane.exe\"", {}},
        ArgumentsCase{"QuotedWordWithBlank", L"korvane \"two words\" plain", {"two words", "plain"}},
        ArgumentsCase{"UnpairedSurrogateKeepsItsPlace",
                      std::wstring(L"korvane first ") + wchar_t(0xD800) + L"x last",
                      {"first", "", "last"}},
        ArgumentsCase{"PairedSurrogatesConvert",
                      std::wstring(L"korvane ") + wchar_t(0xD83D) + wchar_t(0xDE00),
                      {"\xF0\x9F\x98\x80"}},
        ArgumentsCase{
            "ArabicWord", L"korvane \x0639\x0631\x0628\x064A", {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"}},
        ArgumentsCase{
            "BackslashesAndQuotes", L"korvane a\\\\\\\"b \"c\\\\\" d\"\"e", {"a\\\"b", "c\\", "de"}},
        ArgumentsCase{"EmptyQuotedWord", L"korvane \"\" x", {"", "x"}},
        ArgumentsCase{"ExtraBlanks", L"korvane   a\t\tb  ", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST gets no TearDown, so it clears the command line itself at the end.
// InitializeProcess builds the command line from argv, and every element after argv[0] must come
// back unchanged, including the empty one and the trailing backslash.
TEST(EngineArguments, ProcessArgumentsSurviveTheCommandLineRoundTrip) {
    const char* argv[] = {"/usr/bin/korvane", "with blank", "quote\"inside", "trailing\\", "", "عربي"};
    win32::InitializeProcess(6, const_cast<char**>(argv));
    EXPECT_EQ(CollectEngineArguments(),
              (std::vector<std::string>{"with blank", "quote\"inside", "trailing\\", "", "عربي"}));
    win32::SetCommandLine(L"");
}

struct WideCase {
    const char* name;
    std::wstring input;
    std::string expected;
};

class WideToUtf8Conversion : public ::testing::TestWithParam<WideCase> {};

// Invalid UTF-16 empties the whole result rather than replacing the bad unit: a lone high or low
// surrogate, or a pair in reversed order. LoneHigh therefore loses its valid a and b too.
TEST_P(WideToUtf8Conversion, ConvertsValidTextAndEmptiesInvalid) {
    EXPECT_EQ(WideToUtf8(GetParam().input.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WideToUtf8Conversion,
    ::testing::Values(WideCase{"Empty", L"", ""}, WideCase{"Ascii", L"Torvel", "Torvel"},
                      WideCase{"Arabic", L"\x0646\x0627\x062F\x064A", "\xD9\x86\xD8\xA7\xD8\xAF\xD9\x8A"},
                      WideCase{"SurrogatePair", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)},
                               "\xF0\x9F\x98\x80"},
                      WideCase{"LoneHigh", std::wstring{L'a', wchar_t(0xD800), L'b'}, ""},
                      WideCase{"LoneLow", std::wstring{wchar_t(0xDC00)}, ""},
                      WideCase{"ReversedPair", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideToUtf8Conversion, NullGivesEmpty) {
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

struct DpiCase {
    unsigned dpi;
    int x, y, width, height;
};

class WindowScaling : public ::testing::TestWithParam<DpiCase> {};

// Scale truncates: at 120 DPI the factor is 1.25, so 10 gives 12.5 and then 12, while 1280 gives
// exactly 1600. At 144 DPI the factor 1.5 gives 15 and 1920 with nothing to drop.
TEST_P(WindowScaling, TruncatesTowardZero) {
    double scale = GetParam().dpi / 96.0;
    EXPECT_EQ(Scale(10, scale), GetParam().x);
    EXPECT_EQ(Scale(10, scale), GetParam().y);
    EXPECT_EQ(Scale(1280, scale), GetParam().width);
    EXPECT_EQ(Scale(720, scale), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Monitors, WindowScaling,
                         ::testing::Values(DpiCase{96, 10, 10, 1280, 720}, DpiCase{120, 12, 12, 1600, 900},
                                           DpiCase{144, 15, 15, 1920, 1080}),
                         [](const auto& info) { return "Dpi" + std::to_string(info.param.dpi); });
