#include "Platform/Win32/Win32.h"

#include "ActionTable.h"

#include "ActionTableFile.h"
#include "LibraryInternals.h"

#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelk {
namespace {

// A table is outside input. These readers never let JsonCpp throw or assert: a member of the
// wrong type makes its entry unusable, and the entry is passed over as if it were not there.

// The members an entry is read by, found in one walk over its members; null when absent.
struct Members {
    const Json::Value* name = nullptr;
    const Json::Value* group = nullptr;
    const Json::Value* code = nullptr;
    const Json::Value* internalName = nullptr;
};

Members MembersOf(const Json::Value& entry)
{
    Members members;
    const auto end = entry.end();
    for (auto it = entry.begin(); it != end; ++it) {
        const char* keyEnd = nullptr;
        const char* begin = it.memberName(&keyEnd);
        const std::string_view key(begin, static_cast<std::size_t>(keyEnd - begin));
        if (key == "name") {
            members.name = &*it;
        } else if (key == "group") {
            members.group = &*it;
        } else if (key == "code") {
            members.code = &*it;
        } else if (key == "internal_name") {
            members.internalName = &*it;
        }
    }
    return members;
}

// A text member's bytes, as a view of the document: absent (or null) reads as empty; anything
// but a string makes the entry unusable.
bool ReadText(const Json::Value* member, std::string_view& out)
{
    if (!member || member->isNull()) {
        out = {};
        return true;
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!member->getString(&begin, &end)) return false;
    out = std::string_view(begin, static_cast<std::size_t>(end - begin));
    return true;
}

// "code": absent reads as 0; it must otherwise be a whole number from 0 to 2^64-1.
bool ReadCode(const Json::Value* member, uint64_t& out)
{
    if (!member || member->isNull()) {
        out = 0;
        return true;
    }
    if (!member->isUInt64()) return false;
    out = member->asUInt64();
    return true;
}

// The array named key of a document whose top level is an object; null otherwise.
const Json::Value* ListOf(const Json::Value& root, const char* key)
{
    if (!root.isObject()) return nullptr;
    const Json::Value& list = root[key];
    return list.isArray() ? &list : nullptr;
}

// Lookups compare the caller's text, converted to UTF-8, with the entry's bytes. The index holds
// the entries as wide text instead, so that a lookup converts nothing: UTF-8 and wide text
// correspond one to one, as long as both sides hold only characters.

// A key of the index: one text (remaps) or two (items), with its hash worked out once.
struct Key {
    std::wstring_view name;
    std::wstring_view group;
    std::size_t hash;
    // Both parts compared on their own: ("ab", "c") is not ("a", "bc").
    bool operator==(const Key& other) const { return name == other.name && group == other.group; }
};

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

using detail::ScanText;
using detail::TextScan;

// Name and group scanned apart (the two run side by side), then combined and mixed.
Key MakeKey(std::wstring_view name, const TextScan& nameScan, std::wstring_view group, const TextScan& groupScan)
{
    std::uint64_t hash = nameScan.hash ^ (groupScan.hash * 0xff51afd7ed558ccdull);
    hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return Key{name, group, static_cast<std::size_t>(hash ^ (hash >> 33))};
}

Key MakeKey(std::wstring_view name, std::wstring_view group)
{
    return MakeKey(name, ScanText(name), group, ScanText(group));
}

// The key of texts that the 8-bit conversion changes: of their round trip, kept in the scratch
// strings. Out of line: the usual text never comes here.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
Key RoundTripKey(std::wstring_view name, std::wstring_view group, std::wstring& nameScratch, std::wstring& groupScratch)
{
    nameScratch = kelvo::StringUtil::ToWString(kelvo::StringUtil::ToString(std::wstring(name)));
    groupScratch = kelvo::StringUtil::ToWString(kelvo::StringUtil::ToString(std::wstring(group)));
    return MakeKey(nameScratch, groupScratch);
}

// Whether the caller's texts need the round trip: units below the first surrogate are all
// characters, so the usual text needs no second look.
bool NeedsRoundTrip(std::wstring_view name, const TextScan& nameScan, std::wstring_view group,
                    const TextScan& groupScan)
{
    return (nameScan.units | groupScan.units) >= 0xD800u && (HasNonCharacters(name) || HasNonCharacters(group));
}

using detail::IsUtf8;
using detail::SameText;

}  // namespace

struct ActionTable::Index {
    // A text of the pool, by position: the pool may grow while the index is built.
    struct Text {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Item {
        Text name;
        Text group;
        uint64_t code;
        std::size_t hash;
    };
    struct Remap {
        Text internalName;
        Text name;
        Text group;
        uint64_t code;
        std::size_t hash;
    };

    // Every text of the index back to back, the entries (the first usable one of each key, in
    // file order) and, for each list, an open-addressing table of entry numbers (0: free), at
    // most half full. No allocation per entry, and nothing but the pool points into texts.
    std::wstring pool;
    std::vector<Item> items;
    std::vector<Remap> remaps;
    std::vector<std::uint32_t> itemSlots;
    std::vector<std::uint32_t> remapSlots;

    std::wstring_view View(Text text) const { return std::wstring_view(pool).substr(text.offset, text.length); }

    // The slot that holds the entry matching key, or the free slot where it would go.
    template <class Slots, class Entry, class Matches>
    static auto& SlotOf(Slots& slots, const std::vector<Entry>& entries, std::size_t hash, Matches matches)
    {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            auto& slot = slots[i];
            if (!slot || (entries[slot - 1].hash == hash && matches(entries[slot - 1]))) return slot;
        }
    }

    bool Matches(const Item& item, const Key& key) const
    {
        return SameText(View(item.name), key.name) && SameText(View(item.group), key.group);
    }
    bool Matches(const Remap& remap, const Key& key) const { return SameText(View(remap.internalName), key.name); }

    template <class Entry>
    const Entry* Find(const std::vector<std::uint32_t>& slots, const std::vector<Entry>& entries, const Key& key) const
    {
        if (slots.empty()) return nullptr;
        const std::uint32_t slot =
            SlotOf(slots, entries, key.hash, [&](const Entry& entry) { return Matches(entry, key); });
        return slot ? &entries[slot - 1] : nullptr;
    }

    // Walks both lists in file order and keeps the first usable entry of each key, which is
    // the entry that a scan from the start would find. A key that is not valid UTF-8 is never
    // the conversion of any caller's text, so its entry could never match and is left out.
    // The document is used up: each entry is freed once read, while it is still in the cache,
    // rather than in a second walk over the whole tree.
    explicit Index(Json::Value& root)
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

        std::string_view name;
        std::string_view group;
        std::string_view internalName;
        uint64_t code = 0;
        if (Json::Value* list = const_cast<Json::Value*>(ListOf(root, "items"))) {
            items.reserve(list->size());
            itemSlots.assign(SlotCount(list->size()), 0);
            // Room for names of a usual length, so that the pool seldom moves while it fills.
            pool.reserve(list->size() * kReservedUnitsPerEntry);
            const auto indexItem = [&](const Json::Value& entry) {
                if (!entry.isObject()) return;
                const Members members = MembersOf(entry);
                if (!ReadText(members.name, name) || !ReadText(members.group, group) ||
                    !ReadCode(members.code, code) || !IsUtf8(name) || !IsUtf8(group))
                    return;
                const std::size_t poolSize = pool.size();
                const Text nameText = Keep(name);
                const Text groupText = keepGroup(group);
                const Key key = MakeKey(View(nameText), View(groupText));
                std::uint32_t& slot =
                    SlotOf(itemSlots, items, key.hash, [&](const Item& item) { return Matches(item, key); });
                if (slot) {
                    // A later duplicate: its name (its group is kept already) goes again.
                    pool.resize(poolSize);
                    return;
                }
                items.push_back(Item{nameText, groupText, code, key.hash});
                slot = static_cast<std::uint32_t>(items.size());
            };
            for (Json::Value& entry : *list) {
                indexItem(entry);
                entry = Json::Value();
            }
        }
        if (Json::Value* list = const_cast<Json::Value*>(ListOf(root, "remap_items"))) {
            remaps.reserve(list->size());
            remapSlots.assign(SlotCount(list->size()), 0);
            const auto indexRemap = [&](const Json::Value& entry) {
                if (!entry.isObject()) return;
                const Members members = MembersOf(entry);
                if (!ReadText(members.internalName, internalName) || !ReadCode(members.code, code) ||
                    !ReadText(members.name, name) || !ReadText(members.group, group) || !IsUtf8(internalName))
                    return;
                const std::size_t poolSize = pool.size();
                const Text keyText = Keep(internalName);
                const Key key = MakeKey(View(keyText), {});
                std::uint32_t& slot =
                    SlotOf(remapSlots, remaps, key.hash, [&](const Remap& remap) { return Matches(remap, key); });
                if (slot) {
                    pool.resize(poolSize);
                    return;
                }
                const Text nameText = Keep(name);
                remaps.push_back(Remap{keyText, nameText, keepGroup(group), code, key.hash});
                slot = static_cast<std::uint32_t>(remaps.size());
            };
            for (Json::Value& entry : *list) {
                indexRemap(entry);
                entry = Json::Value();
            }
        }
        // Given back when a good part of the room stayed unused.
        if (pool.capacity() - pool.size() > pool.size() / 4) pool.shrink_to_fit();
    }

    static constexpr std::size_t kReservedUnitsPerEntry = 16;

    // At least twice the entries, a power of two: probing stays short and always ends.
    static std::size_t SlotCount(std::size_t entries)
    {
        std::size_t count = 16;
        while (count < 2 * entries) count *= 2;
        return count;
    }

    // The wide form of an 8-bit text, added to the pool: ASCII, the usual text, widened in place,
    // anything else through the platform's conversion. Offsets are 32-bit: a table whose texts
    // do not fit is too large to load.
    Text Keep(std::string_view text)
    {
        const std::size_t offset = pool.size();
        unsigned char high = 0;
        for (const char c : text) high |= static_cast<unsigned char>(c);
        if (high < 0x80) {
            CheckPoolRoom(text.size());
            pool.resize(offset + text.size());
            for (std::size_t i = 0; i < text.size(); ++i) pool[offset + i] = static_cast<wchar_t>(text[i]);
        } else {
            const std::wstring wide = kelvo::StringUtil::ToWString(std::string(text));
            CheckPoolRoom(wide.size());
            pool += wide;
        }
        return Text{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(pool.size() - offset)};
    }

    void CheckPoolRoom(std::size_t length) const
    {
        if (pool.size() + length > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("table");
    }
};

ActionTable::ActionTable() = default;

ActionTable::~ActionTable() = default;

ActionTable* ActionTable::GetInstance()
{
    static ActionTable table;
    return &table;
}

bool ActionTable::Load(const std::wstring& path)
{
    if (m_loaded) return true;
    try {
        Json::Value root;
        TableReadError error;
        return Indexed(ReadTableFile(path, root, error), root, error);
    } catch (const std::exception& exception) {
        // Too large for memory: not a usable table.
        m_loadError = std::string("not usable: ") + exception.what();
        return false;
    }
}

bool ActionTable::LoadBytes(const std::string& bytes)
{
    if (m_loaded) return true;
    try {
        Json::Value root;
        TableReadError error;
        return Indexed(ParseTableText(TableText(bytes), root, error), root, error);
    } catch (const std::exception& exception) {
        m_loadError = std::string("not usable: ") + exception.what();
        return false;
    }
}

bool ActionTable::Indexed(bool parsed, Json::Value& root, const TableReadError& error)
{
    if (!parsed) {
        m_loadError = error.message;
        if (error.line != 0)
            m_loadError += " (line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ")";
        return false;
    }
    m_index = std::make_unique<Index>(root);
    m_loaded = true;
    m_loadError.clear();
    return true;
}

bool ActionTable::LookupFnCode(const std::wstring& name, const std::wstring& group, uint64_t& fnCode) const
{
    return LookupFnCode(name, ScanText(name), group, ScanText(group), fnCode);
}

bool ActionTable::LookupFnCode(std::wstring_view name, const detail::TextScan& nameScan, std::wstring_view group,
                               const detail::TextScan& groupScan, uint64_t& fnCode) const
{
    if (!m_loaded) return false;
    const Index::Item* item = nullptr;
    if (!NeedsRoundTrip(name, nameScan, group, groupScan)) {
        item = m_index->Find(m_index->itemSlots, m_index->items, MakeKey(name, nameScan, group, groupScan));
    } else {
        std::wstring nameScratch;
        std::wstring groupScratch;
        item = m_index->Find(m_index->itemSlots, m_index->items, RoundTripKey(name, group, nameScratch, groupScratch));
    }
    if (!item) return false;
    fnCode = item->code;
    return true;
}

bool ActionTable::LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring_view& name,
                                  std::wstring_view& group) const
{
    if (!m_loaded) return false;
    const TextScan scan = ScanText(internalName);
    std::wstring scratch;
    std::wstring noGroup;
    const Key key = NeedsRoundTrip(internalName, scan, {}, TextScan{})
                        ? RoundTripKey(internalName, {}, scratch, noGroup)
                        : MakeKey(internalName, scan, {}, ScanText({}));
    const Index::Remap* remap = m_index->Find(m_index->remapSlots, m_index->remaps, key);
    if (!remap) return false;
    fnCode = remap->code;
    name = m_index->View(remap->name);
    group = m_index->View(remap->group);
    return true;
}

bool ActionTable::LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                                  std::wstring& group) const
{
    std::wstring_view nameView;
    std::wstring_view groupView;
    if (!LookupRemapItem(internalName, fnCode, nameView, groupView)) return false;
    name.assign(nameView);
    group.assign(groupView);
    return true;
}

}  // namespace zelk
