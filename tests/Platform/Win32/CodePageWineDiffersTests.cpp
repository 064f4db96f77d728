// Windows code-page rules that Wine 8 does not follow, so these run against the stand-in only.
#include "Platform/Win32/Win32.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::test {
namespace {

// Wine takes the lead byte and the first trail byte together before it sees that the sequence
// cannot be valid (2 and 3 replacements); a maximal subpart ends at the trail byte that rules
// it out, so each byte here stands alone.
TEST(CodePage, ReplacementEndsAtTheByteThatMakesTheSequenceInvalid)
{
    const struct {
        const char* name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"encoded surrogate", "a\xED\xA0\x80z", L"a\uFFFD\uFFFD\uFFFDz"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80z", L"a\uFFFD\uFFFD\uFFFD\uFFFDz"},
        {"overlong three-byte form", "a\xE0\x80\xAFz", L"a\uFFFD\uFFFD\uFFFDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t wide[16] = {};
        const int length = MultiByteToWideChar(CP_UTF8, 0, c.utf8.data(), static_cast<int>(c.utf8.size()), wide, 16);
        EXPECT_EQ(c.wide, std::wstring(wide, length > 0 ? static_cast<size_t>(length) : 0));
    }
}

// UTF-8 can encode every character, so Windows refuses a default character for it; Wine uses none
// and succeeds.
TEST(CodePage, Utf8TakesNoDefaultCharacter)
{
    char bytes[8];
    BOOL usedDefault = FALSE;
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, bytes, 8, "?", nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, bytes, 8, nullptr, &usedDefault));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
}  // namespace zelk::test
