#include "Platform/Win32/Win32.h"

#include "ActionIndex.h"

#include "ActionKey.h"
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

// The hash of an entry's key texts, as a key of the same texts makes it.
std::size_t HashOf(std::wstring_view name, std::wstring_view group) { return Combine(ScanText(name), ScanText(group)); }

// Calls index on each entry of list in file order, freeing each once read, while it is still in
// the cache, rather than in a second walk over the whole tree.
template <class Index>
void UseUp(Json::Value& list, Index index)
{
    for (Json::Value& entry : list) {
        index(entry);
        entry = Json::Value();
    }
}

constexpr std::size_t kReservedUnitsPerEntry = 16;

}  // namespace

// A key that is not valid UTF-8 is never the conversion of any caller's text, so its entry could
// never match and is left out.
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
        m_items = SlotTable<Item>(list->size());
        // Room for names of a usual length, so that the pool seldom moves while it fills.
        m_pool.reserve(list->size() * kReservedUnitsPerEntry);
        UseUp(*list, [&](const Json::Value& entry) {
            if (ReadItem(entry, values) != EntryFault::None || !detail::IsUtf8(values.name) ||
                !detail::IsUtf8(values.group))
                return;
            const std::size_t poolSize = m_pool.size();
            const Text name = Keep(values.name);
            // A later duplicate's group is kept already: only its name goes again.
            const Text group = keepGroup(values.group);
            KeepFirst(m_items, poolSize, name, group,
                      [&](std::size_t hash) { return Item{name, group, values.code, hash}; });
        });
    }
    if (Json::Value* list = TableList(root, "remap_items")) {
        m_remaps = SlotTable<Remap>(list->size());
        UseUp(*list, [&](const Json::Value& entry) {
            if (ReadRemap(entry, values) != EntryFault::None || !detail::IsUtf8(values.internalName)) return;
            const std::size_t poolSize = m_pool.size();
            const Text internalName = Keep(values.internalName);
            // Its recorded texts are kept only once it is known to be added: a group kept for a
            // duplicate would be shared with later entries, and then could not go again.
            KeepFirst(m_remaps, poolSize, internalName, Text{0, 0}, [&](std::size_t hash) {
                // A group that holds a line feed is kept apart: the groups shared with "items"
                // keep theirs, which no caller's text can match.
                const Text name = KeepRecorded(values.name);
                const Text group = values.group.find('\n') == std::string_view::npos ? keepGroup(values.group)
                                                                                     : KeepRecorded(values.group);
                return Remap{internalName, name, group, values.code, hash};
            });
        });
    }
    // Given back when a good part of the room stayed unused.
    if (m_pool.capacity() - m_pool.size() > m_pool.size() / 4) m_pool.shrink_to_fit();
    assert(EveryRuleHolds());
}

template <class Entry, class Make>
void ActionIndex::KeepFirst(SlotTable<Entry>& list, std::size_t poolSize, Text name, Text group, Make make)
{
    const std::wstring_view nameView = View(name);
    const std::wstring_view groupView = View(group);
    const std::size_t hash = HashOf(nameView, groupView);
    if (!list.InsertFirst(hash, KeyIs<Entry>(nameView, groupView), [&] { return make(hash); })) m_pool.resize(poolSize);
}

bool ActionIndex::EveryRuleHolds() const { return EveryRuleHolds(m_items) && EveryRuleHolds(m_remaps); }

template <class Entry>
bool ActionIndex::EveryRuleHolds(const SlotTable<Entry>& list) const
{
    if (!list.Holds()) return false;
    for (const Entry& entry : list.Entries()) {
        const std::wstring_view name = View(entry.KeyName());
        const std::wstring_view group = View(entry.KeyGroup());
        if (entry.hash != HashOf(name, group) || Find(list, entry.hash, name, group) != &entry) return false;
    }
    return true;
}

ActionIndex::Text ActionIndex::TextAt(std::size_t offset, std::size_t length)
{
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (offset > kMost || length > kMost - offset) {
        throw std::length_error("the texts the index keeps of the table come to more than 4294967295 wide "
                                "characters, the most its 32-bit offsets reach");
    }
    return Text{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)};
}

// The wide form of an 8-bit text, added to the pool: ASCII, the usual text, widened in place,
// anything else through the platform's conversion.
ActionIndex::Text ActionIndex::Keep(std::string_view text)
{
    const std::size_t offset = m_pool.size();
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    if (high < 0x80) {
        const Text kept = TextAt(offset, text.size());
        m_pool.resize(offset + text.size());
        for (std::size_t i = 0; i < text.size(); ++i) m_pool[offset + i] = static_cast<wchar_t>(text[i]);
        return kept;
    }
    const std::wstring wide = kelvo::StringUtil::ToWString(std::string(text));
    const Text kept = TextAt(offset, wide.size());
    m_pool += wide;
    return kept;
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
