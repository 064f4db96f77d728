#include "Platform/Win32/Win32.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace zelk::test {
namespace {

// The 32-bit byte count that precedes the characters.
uint32_t Prefix(BSTR text)
{
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(Bstr, StoresItsLengthBeforeTheCharactersAndANulAfterThem)
{
    const wchar_t withNul[] = {L'a', L'b', L'\0', L'c', L'd', L'\0'};
    const struct {
        const char* name;
        BSTR text;
        std::wstring expected;
    } cases[] = {
        {"SysAllocString", SysAllocString(L"abc"), L"abc"},
        {"SysAllocString stops at the first NUL", SysAllocString(withNul), L"ab"},
        {"SysAllocStringLen keeps embedded NULs", SysAllocStringLen(withNul, 5), std::wstring(withNul, 5)},
        {"SysAllocStringLen of nothing", SysAllocStringLen(L"", 0), L""},
        {"non-ASCII", SysAllocString(L"\u00E9\U0001F600"), L"\u00E9\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.text);
        EXPECT_EQ(c.expected.size(), SysStringLen(c.text));
        EXPECT_EQ(c.expected.size() * sizeof(OLECHAR), SysStringByteLen(c.text));
        EXPECT_EQ(c.expected.size() * sizeof(OLECHAR), Prefix(c.text));
        EXPECT_EQ(c.expected, std::wstring(c.text, SysStringLen(c.text)));
        EXPECT_EQ(L'\0', c.text[c.expected.size()]);
        SysFreeString(c.text);
    }
}

TEST(Bstr, NullIsTheEmptyString)
{
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(0u, SysStringByteLen(nullptr));
    SysFreeString(nullptr);
}

TEST(Variant, ClearReleasesWhatTheVariantOwnsAndEmptiesIt)
{
    CountingUnknown object;
    IUnknown* borrowed = &object;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(VT_EMPTY, v.vt);

    object.AddRef();
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    EXPECT_HR(S_OK, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_EQ(1, object.Refs());

    // By reference the variant owns nothing.
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.byref = &borrowed;
    EXPECT_HR(S_OK, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_EQ(1, object.Refs());

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"text");
    EXPECT_HR(S_OK, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);

    v.vt = VT_I4;
    v.lVal = 42;
    EXPECT_HR(S_OK, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);
}

}  // namespace
}  // namespace zelk::test
