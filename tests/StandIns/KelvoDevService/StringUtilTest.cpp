/*
 * Checks the conversion between UTF-8 and wide text in both directions and the in-place
 * ReplaceAll, each from a table of cases. The loops run each row under SCOPED_TRACE, so that a
 * failure names its row. Invalid input is no error here: the expected text holds U+FFFD in its
 * place.
 */
#include "KelvoTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kelvo::StringUtil;

// For valid text the two sides are one text in two encodings; in the invalid rows utf8 is the
// input and wide the expected result.
struct TextCase {
    const char* what;
    std::string utf8;
    std::wstring wide;
};

TEST(StringUtilTest, RoundTripsValidText)
{
    // The wide side comes from the compiler: one unit per character with a 4-byte wchar_t, a
    // surrogate pair for the supplementary character with a 2-byte one.
    const TextCase cases[] = {
        {"empty", "", L""},
        {"ASCII", "plain text 123", L"plain text 123"},
        {"two-byte sequences", "gr\xC3\xBC\xC3\x9F", L"gr\u00FC\u00DF"},
        {"three-byte sequence", "\xE2\x82\xAC 5", L"\u20AC 5"},
        {"supplementary character", "a\xF0\x9F\x98\x80z", L"a\U0001F600z"},
        {"last code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    // The NUL row gives its lengths explicitly, since a literal alone would end at the NUL; the
    // conversions have to go by size, not by terminator.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.utf8, StringUtil::ToString(c.wide));
        EXPECT_EQ(c.wide, StringUtil::ToWString(c.utf8));
    }
}

TEST(StringUtilTest, InvalidUtf8BecomesReplacementCharacter)
{
    // One U+FFFD stands for a whole rejected sequence, not for each of its bytes: F4 90 80 80
    // gives just one. A byte that does not belong to the sequence is kept, so E2 82 followed by z
    // gives U+FFFD and then z.
    const TextCase cases[] = {
        {"byte that starts nothing", "\xFF", L"\uFFFD"},
        {"stray continuation byte", "a\x80z", L"a\uFFFDz"},
        {"sequence cut at the end", "a\xE2\x82", L"a\uFFFD"},
        {"sequence cut by ASCII", "\xE2\x82z", L"\uFFFDz"},
        {"overlong form of '/'", "\xC0\xAF", L"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.wide, StringUtil::ToWString(c.utf8));
    }
}

TEST(StringUtilTest, WideValuesThatAreNoCharacterBecomeReplacementCharacter)
{
    // Which values are possible depends on the width of wchar_t: each row names its own.
    struct Case {
        const char* what;
        std::size_t wcharSize;
        std::vector<std::uint32_t> units;
        std::string utf8;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"lone lead surrogate", 2, {'a', 0xD800, 'z'}, "a" + fffd + "z"},
        {"lone trail surrogate", 2, {'a', 0xDC00, 'z'}, "a" + fffd + "z"},
        {"lead surrogate at the end", 2, {'a', 0xD83D}, "a" + fffd},
        {"pair in the wrong order", 2, {0xDE00, 0xD83D}, fffd + fffd},
        {"pair", 2, {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"beyond U+10FFFF", 4, {'a', 0x110000, 'z'}, "a" + fffd + "z"},
        {"lead surrogate value", 4, {0xD800}, fffd},
        {"trail surrogate value", 4, {0xDFFF}, fffd},
        {"all bits set", 4, {0xFFFFFFFF}, fffd},
        {"surrogate pair values", 4, {0xD83D, 0xDE00}, fffd + fffd},
    };
    // Counts the rows that ran, so that a wchar_t of a width no row names fails the test instead
    // of passing with nothing checked.
    int tried = 0;
    for (const auto& c : cases) {
        if (c.wcharSize != sizeof(wchar_t)) continue;
        SCOPED_TRACE(c.what);
        std::wstring wide;
        for (std::uint32_t unit : c.units) wide.push_back(static_cast<wchar_t>(unit));
        EXPECT_EQ(c.utf8, StringUtil::ToString(wide));
        ++tried;
    }
    EXPECT_GT(tried, 0) << "no row for a " << sizeof(wchar_t) << "-byte wchar_t";
}

TEST(StringUtilTest, ReplaceAll)
{
    struct Case {
        const char* what;
        std::wstring text;
        std::wstring from;
        std::wstring to;
        std::wstring expected;
    };
    // The search goes left to right and resumes behind the inserted text: in "aab", replacing "ab"
    // by "b" gives "ab", and this new match stays. "aaaaa" holds two pairs of "aa" and keeps its
    // last a. An empty from changes nothing, though it would match at every position.
    const Case cases[] = {
        {"several", L"a-b-c-", L"-", L"+", L"a+b+c+"},
        {"longer and shorter", L"<b>x</b>", L"b>", L"strong>", L"<strong>x</strong>"},
        {"overlapping candidates, left to right", L"aaaaa", L"aa", L"b", L"bba"},
        {"replacement contains from", L"xax", L"a", L"aa", L"xaax"},
        {"replacement makes a new match", L"aab", L"ab", L"b", L"ab"},
        {"to empty", L"a-b-c", L"-", L"", L"abc"},
        {"whole text", L"abc", L"abc", L"", L""},
        {"no match", L"abc", L"d", L"x", L"abc"},
        {"empty from", L"abc", L"", L"x", L"abc"},
        {"empty text", L"", L"a", L"b", L""},
        {"supplementary character", L"\U0001F600-\U0001F600", L"\U0001F600", L"ok", L"ok-ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring text = c.text;
        StringUtil::ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(c.expected, text);
    }
}

}  // namespace
