#include "Platform/Win32/Win32.h"

#include "ActionKey.h"

#include "ActionTable.h"
#include "LibraryInternals.h"

#include "kelvo/StringUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelk {

namespace {

using detail::Combine;
using detail::ScanText;
using detail::TextScan;

// Whether the 8-bit conversion would replace a unit of text (a surrogate or a value beyond
// U+10FFFF; on Windows a valid pair too, which then only takes the slower way to the same answer).
// A plain loop: names are short, and a vectorised one costs more to set up than it saves.
bool HasNonCharacters(std::wstring_view text)
{
    for (const wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit - 0xD800u < 0x800u || unit > 0x10FFFFu) return true;
    }
    return false;
}

// The text as a table could hold it: through UTF-8 and back. Out of line: the usual text never
// comes here.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
std::wstring RoundTrip(std::wstring_view text)
{
    return kelvo::StringUtil::ToWString(kelvo::StringUtil::ToString(std::wstring(text)));
}

}  // namespace

ActionTable::Key::Texts& ActionTable::Key::Own()
{
    if (!m_texts) m_texts = std::make_unique<Texts>();
    return *m_texts;
}

ActionTable::Key::Key(std::wstring_view name, std::wstring_view group, bool remap)
    : m_name(name), m_group(group), m_remap(remap)
{
    TextScan nameScan = ScanText(m_name);
    TextScan groupScan = ScanText(m_group);
    if (nameScan.lineFeed) {
        m_name = detail::NormaliseNewlines(name, Own().normalisedName);
        nameScan = ScanText(m_name);
    }
    if (groupScan.lineFeed) {
        m_group = detail::NormaliseNewlines(group, Own().normalisedGroup);
        groupScan = ScanText(m_group);
    }
    // A remap is keyed by its internal name alone.
    if (remap) groupScan = ScanText({});
    m_matchName = m_name;
    m_matchGroup = remap ? std::wstring_view() : m_group;
    if ((nameScan.units | groupScan.units) >= 0xD800u &&
        (HasNonCharacters(m_matchName) || HasNonCharacters(m_matchGroup))) {
        Texts& texts = Own();
        texts.roundTripName = RoundTrip(m_matchName);
        texts.roundTripGroup = RoundTrip(m_matchGroup);
        m_matchName = texts.roundTripName;
        m_matchGroup = texts.roundTripGroup;
        m_hash = Combine(ScanText(m_matchName), ScanText(m_matchGroup));
        return;
    }
    m_hash = Combine(nameScan, groupScan);
}

}  // namespace zelk
