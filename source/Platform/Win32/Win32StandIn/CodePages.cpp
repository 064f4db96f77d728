// UTF-8 to and from wchar_t, with the conventions of the Windows calls (lengths, -1, size
// queries, last errors). CP_ACP is UTF-8 here. utfcpp finds and decodes the valid runs; how
// much of an invalid run each U+FFFD stands for follows Wine, which utfcpp cannot.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <utf8.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

using win32standin::Call;
using win32standin::internal::TakeInjectedFailure;

constexpr char32_t kReplacement = 0xFFFD;

bool IsValidCodePoint(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// How many bytes from p one U+FFFD stands for, as Wine's conversion (the real one these
// calls are held to) decides it: a lead byte takes each following trail byte until the value
// read so far rules the sequence out (overlong, a surrogate, past U+10FFFF); the trail byte
// that shows a sequence too large is left for the next round.
size_t InvalidRunLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = *p;
    const auto isTrail = [&](size_t at) { return p + at < end && (p[at] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) return isTrail(1) ? 2 : 1;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!isTrail(1)) return 1;
        const unsigned value = ((lead & 0x0Fu) << 6) | (p[1] & 0x3Fu);
        if (value < 0x20 || (value >= 0x360 && value <= 0x37F)) return 2;
        return isTrail(2) ? 3 : 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!isTrail(1)) return 1;
        const unsigned value = ((lead & 0x07u) << 6) | (p[1] & 0x3Fu);
        if (value < 0x10 || !isTrail(2)) return 2;
        if (((value << 6) | (p[2] & 0x3Fu)) >= 0x4400) return 2;
        return isTrail(3) ? 4 : 3;
    }
    return 1;
}

// Calls put(code point) for each character of [p, end); false at the first invalid sequence when
// strict, else that sequence becomes U+FFFD.
template <class Put>
bool DecodeUtf8(const char* p, const char* end, bool strict, Put&& put)
{
    while (p != end) {
        const char* invalid = utf8::find_invalid(p, end);
        while (p != invalid) put(static_cast<char32_t>(utf8::unchecked::next(p)));
        if (p == end) break;
        if (strict) return false;
        put(kReplacement);
        p += InvalidRunLength(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
    }
    return true;
}

// The same for wide text: UTF-16 where wchar_t has 2 bytes, UTF-32 where it has 4. *replaced
// tells whether a unit became U+FFFD.
template <class Put>
bool DecodeWide(const wchar_t* p, const wchar_t* end, bool strict, Put&& put, bool* replaced = nullptr)
{
    while (p != end) {
        char32_t c = static_cast<char32_t>(*p++);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && p != end) {
                const char32_t next = static_cast<char32_t>(*p) & 0xFFFF;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                    ++p;
                }
            }
        }
        if (!IsValidCodePoint(c)) {
            if (strict) return false;
            c = kReplacement;
            if (replaced) *replaced = true;
        }
        put(c);
    }
    return true;
}

// Counts the units of the output and writes what fits. As with Wine, a buffer too small for
// UTF-8 takes whole characters only; one too small for UTF-16 takes units, so the first half of
// a surrogate pair may be the last unit written.
template <class Unit>
struct Output {
    Unit* buffer;
    size_t capacity;
    size_t count = 0;

    void Add(const Unit* units, size_t n)
    {
        if (buffer && count + n <= capacity) {
            for (size_t i = 0; i < n; ++i) buffer[count + i] = units[i];
        }
        count += n;
    }
};

void PutWide(Output<wchar_t>& out, char32_t c)
{
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
        const wchar_t high = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        const wchar_t low = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        out.Add(&high, 1);
        out.Add(&low, 1);
    } else {
        const wchar_t unit = static_cast<wchar_t>(c);
        out.Add(&unit, 1);
    }
}

void PutUtf8(Output<char>& out, char32_t c)
{
    char bytes[4];
    const char* const end = utf8::unchecked::append(static_cast<uint32_t>(c), bytes);
    out.Add(bytes, static_cast<size_t>(end - bytes));
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// The result of a conversion whose output is `out`, for an output size of `size` units.
template <class Unit>
int Finish(const Output<Unit>& out, int size)
{
    if (out.count > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (size != 0 && out.count > static_cast<size_t>(size)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(out.count);
}

bool IsUtf8CodePage(UINT codePage)
{
    return codePage == CP_UTF8 || codePage == CP_ACP;
}

}  // namespace

extern "C" {

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    long injected = 0;
    if (TakeInjectedFailure(Call::MultiByteToWideChar, &injected)) return Fail(static_cast<DWORD>(injected));
    if (!IsUtf8CodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (!lpWideCharStr && cchWideChar != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Windows takes no other flag with UTF-8; Wine takes these and ignores them.
    if (dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) {
        return Fail(ERROR_INVALID_FLAGS);
    }

    // Any negative length means "up to and including the terminator", as on Windows.
    const size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    Output<wchar_t> out{cchWideChar > 0 ? lpWideCharStr : nullptr, static_cast<size_t>(cchWideChar)};
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    if (!DecodeUtf8(lpMultiByteStr, lpMultiByteStr + length, strict, [&](char32_t c) { PutWide(out, c); })) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Finish(out, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    long injected = 0;
    if (TakeInjectedFailure(Call::WideCharToMultiByte, &injected)) return Fail(static_cast<DWORD>(injected));
    if (!IsUtf8CodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 can encode everything but a lone surrogate, so no default character is ever put in
    // and, as with Wine, asking for one is no error.
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (!lpMultiByteStr && cbMultiByte != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    (void)lpDefaultChar;
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    // Windows takes no other flag with UTF-8; Wine takes these and ignores them.
    if (dwFlags & ~static_cast<DWORD>(WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                                      WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS)) {
        return Fail(ERROR_INVALID_FLAGS);
    }

    const size_t length = cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    Output<char> out{cbMultiByte > 0 ? lpMultiByteStr : nullptr, static_cast<size_t>(cbMultiByte)};
    const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    bool replaced = false;
    if (!DecodeWide(lpWideCharStr, lpWideCharStr + length, strict, [&](char32_t c) { PutUtf8(out, c); }, &replaced)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    // Wine counts a U+FFFD put in place of a lone surrogate as the default character used.
    if (lpUsedDefaultChar && replaced) *lpUsedDefaultChar = TRUE;
    return Finish(out, cbMultiByte);
}

}  // extern "C"

namespace win32standin::internal {

std::wstring WideFromUtf8(const char* text, size_t length)
{
    std::wstring result;
    Output<wchar_t> counter{nullptr, 0};
    DecodeUtf8(text, text + length, false, [&](char32_t c) { PutWide(counter, c); });
    result.resize(counter.count);
    Output<wchar_t> out{result.data(), result.size()};
    DecodeUtf8(text, text + length, false, [&](char32_t c) { PutWide(out, c); });
    return result;
}

std::string Utf8FromWide(const wchar_t* text, size_t length)
{
    std::string result;
    Output<char> counter{nullptr, 0};
    DecodeWide(text, text + length, false, [&](char32_t c) { PutUtf8(counter, c); });
    result.resize(counter.count);
    Output<char> out{result.data(), result.size()};
    DecodeWide(text, text + length, false, [&](char32_t c) { PutUtf8(out, c); });
    return result;
}

}  // namespace win32standin::internal
