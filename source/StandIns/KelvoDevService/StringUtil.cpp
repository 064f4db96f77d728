#include "Platform/Win32/Win32.h"

#include "kelvo/StringUtil.h"

#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kelvo {
namespace {

constexpr std::uint32_t s_replacement = 0xFFFD;

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
// Read only where wchar_t holds UTF-16 units.
[[maybe_unused]] bool IsLeadSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
[[maybe_unused]] bool IsTrailSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsAscii(std::uint32_t unit) { return unit < 0x80; }

}  // namespace

std::string StringUtil::ToString(const std::wstring& text)
{
    // utfcpp's own UTF-16/32 readers throw on bad input; reading the units here lets every
    // value that is no character become U+FFFD instead.
    // Most texts are ASCII: each unit is its own byte.
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return IsAscii(static_cast<std::uint32_t>(c)); }))
        return std::string(text.begin(), text.end());
    std::string result;
    result.reserve(text.size());
    auto out = std::back_inserter(result);
    for (std::wstring::size_type i = 0; i < text.size(); ++i) {
        std::uint32_t codePoint = 0;
        if constexpr (sizeof(wchar_t) == 2) {
            const std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
            const std::uint32_t next = i + 1 < text.size() ? static_cast<std::uint16_t>(text[i + 1]) : 0;
            if (IsLeadSurrogate(unit) && IsTrailSurrogate(next)) {
                codePoint = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                codePoint = IsSurrogate(unit) ? s_replacement : unit;
            }
        } else {
            codePoint = static_cast<std::uint32_t>(text[i]);
            if (codePoint > 0x10FFFF || IsSurrogate(codePoint)) codePoint = s_replacement;
        }
        out = utf8::unchecked::append(codePoint, out);
    }
    return result;
}

std::wstring StringUtil::ToWString(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return IsAscii(static_cast<unsigned char>(c)); }))
        return std::wstring(text.begin(), text.end());

    // Invalid sequences replaced first (only when there are any), so the unchecked decoders below
    // only ever see valid UTF-8. utfcpp's U+FFFD stands for an invalid sequence with every trail
    // byte after it: the overlong "\xE0\x80\xAF" gives one. The Win32 stand-in's
    // MultiByteToWideChar gives two there, as Wine does: it stands in for the system's conversion,
    // held to Wine's, while this one stands in for the platform library's own, whose count of
    // replacements no caller relies on.
    std::string replaced;
    const bool valid = utf8::find_invalid(text.begin(), text.end()) == text.end();
    if (!valid) {
        replaced.reserve(text.size());
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(replaced), s_replacement);
    }
    const std::string& source = valid ? text : replaced;

    std::wstring result;
    result.reserve(source.size());
    if constexpr (sizeof(wchar_t) == 2) {
        utf8::unchecked::utf8to16(source.begin(), source.end(), std::back_inserter(result));
    } else {
        utf8::unchecked::utf8to32(source.begin(), source.end(), std::back_inserter(result));
    }
    return result;
}

void StringUtil::ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    if (from.empty()) return;
    // Built aside: linear time, the replacement is never rescanned, and text is left as it was
    // if an allocation fails.
    std::wstring result;
    std::wstring::size_type pos = 0;
    for (;;) {
        const std::wstring::size_type hit = text.find(from, pos);
        if (hit == std::wstring::npos) break;
        result.append(text, pos, hit - pos);
        result.append(to);
        pos = hit + from.size();
    }
    if (pos == 0) return;
    result.append(text, pos, std::wstring::npos);
    text.swap(result);
}

}  // namespace kelvo
