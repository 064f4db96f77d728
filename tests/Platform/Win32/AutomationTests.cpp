/*
 * Checks BSTR and VARIANT handling by what a caller can observe: string lengths and the raw length
 * prefix, and for variants the type left behind plus a reference count. The strings are allocated
 * while their table is built, then checked and freed one row at a time. One variant test refills a
 * single VARIANT after each clear, while the other zeroes a new one for each row.
 */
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
    // A BSTR points at its first character, so the count sits four bytes lower. The text must not
    // be null, since nothing here checks it.
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(Bstr, StoresItsLengthBeforeTheCharactersAndANulAfterThem)
{
    // SysAllocString sees only "ab" here, while an explicit length of 5 also takes the inner NUL
    // and "cd".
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
        // Lengths count code units, not characters: the last row has 2 units where wchar_t has 4
        // bytes and 3 where it has 2, because the emoji then needs a surrogate pair.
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

    // This reference is the variant's own: the count goes to 2 here and VariantClear must bring it
    // back to 1.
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

// Which types VariantClear takes, as Wine checks them; a refused variant keeps its type.
TEST(Variant, ClearTakesTheTypesAVariantMayHoldAndRefusesTheRest)
{
    const struct {
        const char* name;
        VARTYPE vt;
        HRESULT expected;
    } cases[] = {
        {"VT_VARIANT", VT_VARIANT, S_OK},
        {"VT_DECIMAL", VT_DECIMAL, S_OK},
        {"VT_RECORD without record", VT_RECORD, S_OK},
        {"VT_ARRAY | VT_I4 without array", VT_ARRAY | VT_I4, S_OK},
        {"VT_BYREF | VT_I4", VT_BYREF | VT_I4, S_OK},
        {"VT_BYREF | VT_EMPTY", VT_BYREF | VT_EMPTY, DISP_E_BADVARTYPE},
        {"VT_ARRAY | VT_NULL", VT_ARRAY | VT_NULL, DISP_E_BADVARTYPE},
        {"15, a gap in the types", 15, DISP_E_BADVARTYPE},
        {"VT_VECTOR | VT_I4", VT_VECTOR | VT_I4, DISP_E_BADVARTYPE},
        {"0x7FFF", 0x7FFF, DISP_E_BADVARTYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT v;
        // Zeroed first so that the accepted array and record rows hold null pointers, leaving
        // VariantClear nothing to free.
        std::memset(&v, 0, sizeof v);
        v.vt = c.vt;
        EXPECT_HR(c.expected, VariantClear(&v));
        EXPECT_EQ(c.expected == S_OK ? VARTYPE(VT_EMPTY) : c.vt, v.vt);
    }
}

}  // namespace
}  // namespace zelk::test
