// How actions are found: the index that the table builds of the file's entries at load. How a
// lookup is keyed: ActionKey.h. Not exported.
//
// IMPLEMENTATION DETAILS
//
// The layout. One ActionIndex per loaded table:
//   pool        every kept text back to back, wide; an entry refers to its texts by 32-bit offset
//               and length, so the pool may grow while the index is built;
//   items       the first usable entry of each (name, group) of "items", in file order;
//   remaps      the same for the internal names of "remap_items"; a remap's name and group are
//               kept as an action is recorded under them, line feeds as "#".
// Each list is a SlotTable (SlotTable.h, with the rules of its slots): an entry is found by its
// hash, worked out once at load, and a comparison of its key texts (KeyName, KeyGroup) only when
// the hashes agree. The index adds one rule of its own, asserted at the end of a load:
//   The hash kept at load is the hash a key of the same texts gets at a lookup: both are Combine
//   of ScanText, of the very texts compared.
#pragma once

#include "action_table/ActionTable.h"
#include "action_table/SlotTable.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class ActionIndex {
public:
    // A text of the pool, by position.
    struct Text {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Item {
        Text name;
        Text group;
        uint64_t code;
        std::size_t hash;

        // The texts it is found by.
        Text KeyName() const { return name; }
        Text KeyGroup() const { return group; }
    };
    struct Remap {
        Text internalName;
        Text name;
        Text group;
        uint64_t code;
        std::size_t hash;

        // A remap is found by its internal name alone.
        Text KeyName() const { return internalName; }
        Text KeyGroup() const { return Text{0, 0}; }
    };

    // Walks both lists of the document in file order and keeps the first usable entry of each
    // key. The document is used up: each entry is freed once read.
    explicit ActionIndex(Json::Value& root);

    // The entry of key, or null.
    const Item* FindItem(const ActionTable::Key& key) const { return Find(m_items, key); }
    const Remap* FindRemap(const ActionTable::Key& key) const { return Find(m_remaps, key); }

    std::wstring_view View(Text text) const { return std::wstring_view(m_pool).substr(text.offset, text.length); }

private:
    // The tests' way to the layout below, defined in the tests alone.
    friend struct ActionIndexTestAccess;

    // Whether an entry's key texts are these.
    template <class Entry>
    auto KeyIs(std::wstring_view name, std::wstring_view group) const
    {
        return [this, name, group](const Entry& entry) {
            return View(entry.KeyName()) == name && View(entry.KeyGroup()) == group;
        };
    }
    template <class Entry>
    const Entry* Find(const SlotTable<Entry>& list, std::size_t hash, std::wstring_view name,
                      std::wstring_view group) const
    {
        return list.Find(hash, KeyIs<Entry>(name, group));
    }
    template <class Entry>
    const Entry* Find(const SlotTable<Entry>& list, const ActionTable::Key& key) const
    {
        return Find(list, key.m_hash, key.m_matchName, key.m_matchGroup);
    }
    // Adds the entry that make(hash) builds, keyed by the texts name and group just kept, unless
    // an earlier entry has that key; the texts kept since poolSize then go again.
    template <class Entry, class Make>
    void KeepFirst(SlotTable<Entry>& list, std::size_t poolSize, Text name, Text group, Make make);
    // Every rule of the index and of its lists, for the debug assertion at the end of the load.
    bool EveryRuleHolds() const;
    template <class Entry>
    bool EveryRuleHolds(const SlotTable<Entry>& list) const;
    // The text of the pool at offset, length units long. Offsets are 32-bit: a text that would
    // end beyond their reach throws std::length_error, which a load reports as the table not
    // usable. A file within kTableFileBound never comes near; only bytes given to LoadBytes can.
    static Text TextAt(std::size_t offset, std::size_t length);
    Text Keep(std::string_view text);
    Text KeepRecorded(std::string_view text);

    std::wstring m_pool;
    SlotTable<Item> m_items;
    SlotTable<Remap> m_remaps;
};

}  // namespace zelk
