#include "Platform/Win32/Win32.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zelk::test {
namespace {

// Converts with an explicit length, so no terminator is added; empty on failure.
std::wstring ToWide(const std::string& utf8, DWORD flags = 0)
{
    const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int written =
        MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
    return written == size ? wide : std::wstring();
}

std::string ToUtf8(const std::wstring& wide, DWORD flags = 0)
{
    const int size = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), &utf8[0],
                                            size, nullptr, nullptr);
    return written == size ? utf8 : std::string();
}

// A character beyond the BMP is a surrogate pair where wchar_t has 2 bytes, one unit where it has 4.
constexpr int kUnitsPerSupplementary = sizeof(wchar_t) == 2 ? 2 : 1;

TEST(CodePage, SizesAndRoundTrips)
{
    const struct {
        const char* name;
        std::string utf8;
        std::wstring wide;
        int wideUnits;
    } cases[] = {
        {"ASCII", "hello", L"hello", 5},
        {"non-ASCII", "h\xC3\xA9llo \xE2\x82\xAC", L"h\u00E9llo \u20AC", 7},
        {"supplementary", "a\xF0\x9F\x98\x80z", L"a\U0001F600z", 2 + kUnitsPerSupplementary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Length -1 takes the terminator along and counts it.
        EXPECT_EQ(c.wideUnits + 1, MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, nullptr, 0));
        EXPECT_EQ(c.wideUnits,
                  MultiByteToWideChar(CP_UTF8, 0, c.utf8.data(), static_cast<int>(c.utf8.size()), nullptr, 0));
        std::vector<wchar_t> wide(static_cast<size_t>(c.wideUnits) + 1, L'#');
        EXPECT_EQ(c.wideUnits + 1, MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, wide.data(), c.wideUnits + 1));
        EXPECT_EQ(c.wide, std::wstring(wide.data()));

        const int bytes = static_cast<int>(c.utf8.size());
        EXPECT_EQ(bytes + 1, WideCharToMultiByte(CP_UTF8, 0, c.wide.c_str(), -1, nullptr, 0, nullptr, nullptr));
        std::vector<char> utf8(c.utf8.size() + 1, '#');
        EXPECT_EQ(bytes + 1,
                  WideCharToMultiByte(CP_UTF8, 0, c.wide.c_str(), -1, utf8.data(), bytes + 1, nullptr, nullptr));
        EXPECT_EQ(c.utf8, std::string(utf8.data()));

        EXPECT_EQ(c.utf8, ToUtf8(ToWide(c.utf8)));
    }
}

// One U+FFFD for each run that the conversion gives up on: a lead byte with the trail bytes read
// before the value showed the sequence invalid (as Wine reads them; Windows would stop one trail
// byte earlier for the surrogate, overlong three-byte and too-large cases).
TEST(CodePage, InvalidUtf8BecomesReplacementCharacters)
{
    const struct {
        const char* name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"lone continuation byte", "a\x80z", L"a\uFFFDz"},
        {"byte that never occurs", "a\xFFz", L"a\uFFFDz"},
        {"sequence cut short", "a\xE2\x82z", L"a\uFFFDz"},
        {"sequence cut short at the end", "a\xF0\x9F\x98", L"a\uFFFD"},
        {"overlong encoding", "a\xC0\xAFz", L"a\uFFFD\uFFFDz"},
        {"encoded surrogate", "a\xED\xA0\x80z", L"a\uFFFD\uFFFDz"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80z", L"a\uFFFD\uFFFD\uFFFDz"},
        {"overlong three-byte form", "a\xE0\x80\xAFz", L"a\uFFFD\uFFFDz"},
        {"lead byte past U+10FFFF", "a\xF5\x80\x80\x80z", L"a\uFFFD\uFFFD\uFFFD\uFFFDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.wide, ToWide(c.utf8));
        SetLastError(0);
        EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(),
                                         static_cast<int>(c.utf8.size()), nullptr, 0));
        EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    }
}

// UTF-8 can encode every character: a default character is never used, and asking for one is
// no error.
TEST(CodePage, Utf8NeverUsesTheDefaultCharacter)
{
    char bytes[8] = {};
    BOOL usedDefault = TRUE;
    EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, bytes, 8, "?", nullptr));
    EXPECT_STREQ("abc", bytes);
    EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, bytes, 8, nullptr, &usedDefault));
    EXPECT_FALSE(usedDefault);
}

TEST(CodePage, UnpairedSurrogateBecomesReplacementCharacter)
{
    for (const wchar_t surrogate : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDC00)}) {
        SCOPED_TRACE(static_cast<int>(surrogate));
        const std::wstring wide = {L'a', surrogate, L'z'};
        EXPECT_EQ("a\xEF\xBF\xBDz", ToUtf8(wide));
        SetLastError(0);
        EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    }
}

// Wine reports the U+FFFD put in place of a lone surrogate as the default character used, and
// clears the flag before a conversion that refuses it.
TEST(CodePage, ALoneSurrogateCountsAsTheDefaultCharacterUsed)
{
    const std::wstring wide = {L'a', static_cast<wchar_t>(0xD800), L'z'};
    char bytes[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, wide.data(), 3, bytes, 8, nullptr, &usedDefault));
    EXPECT_EQ("a\xEF\xBF\xBDz", std::string(bytes, 5));
    EXPECT_TRUE(usedDefault);

    usedDefault = TRUE;
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), 3, bytes, 8, nullptr, &usedDefault));
    EXPECT_FALSE(usedDefault);
}

// Windows takes no flag but the error flag with UTF-8; Wine takes these as well and ignores them.
TEST(CodePage, Utf8TakesTheFlagsThatDoNotApplyToIt)
{
    const std::string utf8 = "e\xCC\x81 \xC3\xA9 \xE2\x82\xAC";
    const std::wstring wide = ToWide(utf8);
    ASSERT_FALSE(wide.empty());
    for (const DWORD flag : std::initializer_list<DWORD>{MB_PRECOMPOSED, MB_COMPOSITE, MB_USEGLYPHCHARS}) {
        SCOPED_TRACE(testing::Message() << "MultiByteToWideChar flag " << flag);
        EXPECT_EQ(wide, ToWide(utf8, flag));
    }
    for (const DWORD flag :
         std::initializer_list<DWORD>{WC_NO_BEST_FIT_CHARS, WC_COMPOSITECHECK, WC_DEFAULTCHAR, WC_DISCARDNS}) {
        SCOPED_TRACE(testing::Message() << "WideCharToMultiByte flag " << flag);
        EXPECT_EQ(utf8, ToUtf8(wide, flag));
    }
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0x10, "a", 1, nullptr, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_FLAGS), GetLastError());
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0x100, L"a", 1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_FLAGS), GetLastError());
}

// A buffer too small for UTF-8 takes whole characters up to the first that does not fit, never
// the first bytes of one; one too small for UTF-16 takes units, the first half of a pair too.
TEST(CodePage, ABufferTooSmallTakesWholeUtf8CharactersAndWideUnits)
{
    char bytes[4] = {'#', '#', '#', '#'};
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, L"h\u20ACl", 3, bytes, 3, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ("h###", std::string(bytes, 4));

    // One unit short of the supplementary character, wherever it takes one unit or two.
    wchar_t wide[4] = {L'#', L'#', L'#', L'#'};
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80z", 6, wide, kUnitsPerSupplementary));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    const wchar_t afterA = kUnitsPerSupplementary == 2 ? static_cast<wchar_t>(0xD83D) : L'#';
    EXPECT_EQ((std::wstring{L'a', afterA, L'#', L'#'}), std::wstring(wide, 4));
}

TEST(CodePage, BadArgumentsAndSmallBuffersFailWithTheirError)
{
    wchar_t wide[8];
    char bytes[8];
    const struct {
        const char* name;
        std::function<int()> call;
        DWORD error;
    } cases[] = {
        {"to wide: null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8); },
         ERROR_INVALID_PARAMETER},
        {"to wide: zero input length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8); },
         ERROR_INVALID_PARAMETER},
        {"to wide: null output with a size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"to wide: buffer too small", [&] { return MultiByteToWideChar(CP_UTF8, 0, "hello", -1, wide, 5); },
         ERROR_INSUFFICIENT_BUFFER},
        {"to UTF-8: null input",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, bytes, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"to UTF-8: zero input length",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 0, bytes, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"to UTF-8: null output with a size",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, nullptr, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"to UTF-8: buffer too small",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9llo", -1, bytes, 6, nullptr, nullptr); },
         ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(0, c.call());
        EXPECT_EQ(c.error, GetLastError());
    }
}

}  // namespace
}  // namespace zelk::test
