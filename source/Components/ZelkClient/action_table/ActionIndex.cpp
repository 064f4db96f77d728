#include "Platform/Win32/Win32.h"

#include "ActionIndex.h"

#include "ActionTableFile.h"
#include "LibraryInternals.h"

#include "kelvo/StringUtil.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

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

[[maybe_unused]] bool IsPowerOfTwo(std::size_t count) { return count != 0 && (count & (count - 1)) == 0; }

// Invariants 1 and 2: at least twice the entries, a power of two.
std::size_t SlotCount(std::size_t entries)
{
    std::size_t count = 16;
    while (count < 2 * entries) count *= 2;
    return count;
}

// The slot that holds the entry whose texts match, or the free slot where it would go
// (invariant 4); matches compares the texts of an entry whose hash is the one sought.
template <class Slots, class Entry, class Matches>
auto& SlotOf(Slots& slots, const std::vector<Entry>& entries, std::size_t hash, Matches matches)
{
    assert(IsPowerOfTwo(slots.size()));
    assert(2 * entries.size() <= slots.size());
    const std::size_t mask = slots.size() - 1;
    [[maybe_unused]] std::size_t probes = 0;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        assert(++probes <= slots.size());
        auto& slot = slots[i];
        assert(slot <= entries.size());
        if (!slot) return slot;
        const Entry& entry = entries[slot - 1];
        // Invariant 5: texts that match have the same hash.
        assert(entry.hash == hash || !matches(entry));
        if (entry.hash == hash && matches(entry)) return slot;
    }
}

constexpr std::size_t kReservedUnitsPerEntry = 16;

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

// Here rather than beside Load: the hit path, key to entry, is compiled as one.
bool ActionTable::Lookup(const Key& key, Found& found) const
{
    if (!m_loaded) return false;
    if (!key.m_remap) {
        const ActionIndex::Item* item = m_index->FindItem(key);
        if (!item) return false;
        found = Found{item->code, key.m_name, key.m_group};
        return true;
    }
    const ActionIndex::Remap* remap = m_index->FindRemap(key);
    if (!remap) return false;
    found = Found{remap->code, m_index->View(remap->name), m_index->View(remap->group)};
    return true;
}

const ActionIndex::Item* ActionIndex::FindItem(const ActionTable::Key& key) const
{
    return FindItem(key.m_hash, key.m_matchName, key.m_matchGroup);
}

const ActionIndex::Remap* ActionIndex::FindRemap(const ActionTable::Key& key) const
{
    return FindRemap(key.m_hash, key.m_matchName);
}

const ActionIndex::Item* ActionIndex::FindItem(std::size_t hash, std::wstring_view name, std::wstring_view group) const
{
    if (m_itemSlots.empty()) return nullptr;
    const std::uint32_t slot = SlotOf(m_itemSlots, m_items, hash, [&](const Item& item) {
        return View(item.name) == name && View(item.group) == group;
    });
    return slot ? &m_items[slot - 1] : nullptr;
}

const ActionIndex::Remap* ActionIndex::FindRemap(std::size_t hash, std::wstring_view internalName) const
{
    if (m_remapSlots.empty()) return nullptr;
    const std::uint32_t slot =
        SlotOf(m_remapSlots, m_remaps, hash, [&](const Remap& remap) { return View(remap.internalName) == internalName; });
    return slot ? &m_remaps[slot - 1] : nullptr;
}

// A key that is not valid UTF-8 is never the conversion of any caller's text, so its entry could
// never match and is left out. Each entry is freed once read, while it is still in the cache,
// rather than in a second walk over the whole tree.
ActionIndex::ActionIndex(Json::Value& root)
{
    // Groups repeat from entry to entry, mostly in runs: each distinct one is kept once.
    std::unordered_map<std::string, Text> groups;
    std::string lastGroup;
    Text lastGroupText{0, 0};
    bool hasLastGroup = false;
    const auto keepGroup = [&](std::string_view group) {
        if (hasLastGroup && group == lastGroup) return lastGroupText;
        lastGroup.assign(group);
        const auto found = groups.find(lastGroup);
        if (found != groups.end()) {
            lastGroupText = found->second;
        } else {
            lastGroupText = Keep(group);
            groups.emplace(lastGroup, lastGroupText);
        }
        hasLastGroup = true;
        return lastGroupText;
    };

    TableEntry values;
    if (Json::Value* list = TableList(root, "items")) {
        m_items.reserve(list->size());
        m_itemSlots.assign(SlotCount(list->size()), 0);
        // Room for names of a usual length, so that the pool seldom moves while it fills.
        m_pool.reserve(list->size() * kReservedUnitsPerEntry);
        const auto indexItem = [&](const Json::Value& entry) {
            if (ReadItem(entry, values) != EntryFault::None || !detail::IsUtf8(values.name) ||
                !detail::IsUtf8(values.group))
                return;
            const std::size_t poolSize = m_pool.size();
            const Text nameText = Keep(values.name);
            const Text groupText = keepGroup(values.group);
            const std::wstring_view name = View(nameText);
            const std::wstring_view group = View(groupText);
            const std::size_t hash = Combine(ScanText(name), ScanText(group));
            std::uint32_t& slot = SlotOf(m_itemSlots, m_items, hash, [&](const Item& item) {
                return View(item.name) == name && View(item.group) == group;
            });
            if (slot) {
                // A later duplicate: its name (its group is kept already) goes again.
                m_pool.resize(poolSize);
                return;
            }
            assert(2 * (m_items.size() + 1) <= m_itemSlots.size());
            m_items.push_back(Item{nameText, groupText, values.code, hash});
            slot = static_cast<std::uint32_t>(m_items.size());
        };
        for (Json::Value& entry : *list) {
            indexItem(entry);
            entry = Json::Value();
        }
    }
    if (Json::Value* list = TableList(root, "remap_items")) {
        m_remaps.reserve(list->size());
        m_remapSlots.assign(SlotCount(list->size()), 0);
        const auto indexRemap = [&](const Json::Value& entry) {
            if (ReadRemap(entry, values) != EntryFault::None || !detail::IsUtf8(values.internalName)) return;
            const std::size_t poolSize = m_pool.size();
            const Text keyText = Keep(values.internalName);
            const std::wstring_view internalName = View(keyText);
            const std::size_t hash = Combine(ScanText(internalName), ScanText({}));
            std::uint32_t& slot = SlotOf(m_remapSlots, m_remaps, hash,
                                         [&](const Remap& remap) { return View(remap.internalName) == internalName; });
            if (slot) {
                m_pool.resize(poolSize);
                return;
            }
            assert(2 * (m_remaps.size() + 1) <= m_remapSlots.size());
            // A group that holds a line feed is kept apart: the groups shared with "items" keep
            // theirs, which no caller's text can match.
            const Text nameText = KeepRecorded(values.name);
            const Text groupText = values.group.find('\n') == std::string_view::npos ? keepGroup(values.group)
                                                                                      : KeepRecorded(values.group);
            m_remaps.push_back(Remap{keyText, nameText, groupText, values.code, hash});
            slot = static_cast<std::uint32_t>(m_remaps.size());
        };
        for (Json::Value& entry : *list) {
            indexRemap(entry);
            entry = Json::Value();
        }
    }
    // Given back when a good part of the room stayed unused.
    if (m_pool.capacity() - m_pool.size() > m_pool.size() / 4) m_pool.shrink_to_fit();
    assert(EveryEntryFindsItself());
}

bool ActionIndex::EveryEntryFindsItself() const
{
    for (const Item& item : m_items) {
        const std::wstring_view name = View(item.name);
        const std::wstring_view group = View(item.group);
        if (item.hash != Combine(ScanText(name), ScanText(group)) || FindItem(item.hash, name, group) != &item)
            return false;
    }
    for (const Remap& remap : m_remaps) {
        const std::wstring_view internalName = View(remap.internalName);
        if (remap.hash != Combine(ScanText(internalName), ScanText({})) || FindRemap(remap.hash, internalName) != &remap)
            return false;
    }
    return true;
}

// The wide form of an 8-bit text, added to the pool: ASCII, the usual text, widened in place,
// anything else through the platform's conversion. Offsets are 32-bit: a table whose texts do
// not fit is too large to load.
ActionIndex::Text ActionIndex::Keep(std::string_view text)
{
    const std::size_t offset = m_pool.size();
    const auto checkRoom = [&](std::size_t length) {
        if (offset + length > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("table");
    };
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    if (high < 0x80) {
        checkRoom(text.size());
        m_pool.resize(offset + text.size());
        for (std::size_t i = 0; i < text.size(); ++i) m_pool[offset + i] = static_cast<wchar_t>(text[i]);
    } else {
        const std::wstring wide = kelvo::StringUtil::ToWString(std::string(text));
        checkRoom(wide.size());
        m_pool += wide;
    }
    return Text{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(m_pool.size() - offset)};
}

// A text as an action is recorded under it: kept, and normalised in place (a line feed and its
// "#" are one unit each).
ActionIndex::Text ActionIndex::KeepRecorded(std::string_view text)
{
    const Text kept = Keep(text);
    std::wstring scratch;
    const std::wstring_view recorded = detail::NormaliseNewlines(View(kept), scratch);
    if (recorded.data() == scratch.data()) std::copy(recorded.begin(), recorded.end(), m_pool.begin() + kept.offset);
    return kept;
}

}  // namespace zelk
