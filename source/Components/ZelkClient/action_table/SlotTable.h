// One list of the action index: its entries, in the order they were added, and open addressing
// over them, so that an entry is found by its hash and one comparison of its texts. The index
// keeps one for "items" and one for "remap_items". Not exported.
//
// An Entry has a member hash; what matches an entry (the texts it is found by) is the caller's
// to say, by a callable that takes an entry and tells whether it matches.
//
// The invariants (each asserted in debug builds where it can break: at every find and insert,
// and over the whole table by Holds, which the index runs at the end of a load):
//   1. The slot count is a power of two, at least 16, so hash & (count - 1) is a slot; or there
//      are no slots (a list the file lacks), no entries, and every find misses at once.
//   2. At most half the slots are used (2 * entries <= slots): probes stay short, and there is
//      always a free slot.
//   3. A slot holds 0 (free) or an entry number from 1 to the number of entries, each number
//      once: every entry is in exactly one slot.
//   4. The probe sequence is linear: hash & mask, then the next slot, wrapping at the end. An
//      entry lies on the sequence of its hash before any free slot; a find stops at the entry or
//      at the first free slot, which invariant 2 guarantees, so it always ends.
//   5. Whatever matches an entry has the entry's hash: a probe compares texts only when the
//      hashes agree, and finds every entry that matches.
// Insertion keeps the first entry of each key: a later one that matches an entry is not added.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelk {

struct ActionIndexTestAccess;

template <class Entry>
class SlotTable {
public:
    // No slots (invariant 1): nothing is found and nothing may be added.
    SlotTable() = default;
    // Free slots for up to most entries.
    explicit SlotTable(std::size_t most) : m_slots(SlotCountFor(most), 0) { m_entries.reserve(most); }

    // In the order they were added.
    const std::vector<Entry>& Entries() const { return m_entries; }

    // The entry of this hash that matches, or null.
    template <class Matches>
    const Entry* Find(std::size_t hash, const Matches& matches) const
    {
        if (m_slots.empty()) return nullptr;
        const std::uint32_t number = m_slots[SlotOf(hash, matches)];
        return number ? &m_entries[number - 1] : nullptr;
    }

    // Adds the entry make() returns (of this hash) unless an entry of this hash matches already;
    // whether it was added. make is called only to add, and may not change the entries that
    // matches reads. At most the number of entries the table was made for may be added.
    template <class Matches, class Make>
    bool InsertFirst(std::size_t hash, const Matches& matches, Make make)
    {
        assert(!m_slots.empty());
        std::uint32_t& slot = m_slots[SlotOf(hash, matches)];
        if (slot) return false;
        // 2: room for one more, with a free slot left.
        assert(2 * (m_entries.size() + 1) <= m_slots.size());
        // 3: the free slot takes the new entry's number, above every number held, which must fit
        // in a slot.
        assert(m_entries.size() < std::numeric_limits<std::uint32_t>::max());
        m_entries.push_back(make());
        assert(m_entries.back().hash == hash);
        slot = static_cast<std::uint32_t>(m_entries.size());
        return true;
    }

    // Invariants 1 to 4 over the whole table.
    bool Holds() const
    {
        if (m_slots.empty()) return m_entries.empty();
        if (m_slots.size() < kFewestSlots || !IsPowerOfTwo(m_slots.size())) return false;
        if (2 * m_entries.size() > m_slots.size()) return false;
        std::vector<bool> held(m_entries.size() + 1, false);
        std::size_t used = 0;
        for (const std::uint32_t number : m_slots) {
            if (number == 0) continue;
            if (number > m_entries.size() || held[number]) return false;
            held[number] = true;
            ++used;
        }
        if (used != m_entries.size()) return false;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = 0; at < m_slots.size(); ++at) {
            if (m_slots[at] == 0) continue;
            for (std::size_t i = m_entries[m_slots[at] - 1].hash & mask; i != at; i = (i + 1) & mask) {
                if (m_slots[i] == 0) return false;
            }
        }
        return true;
    }

private:
    friend struct ActionIndexTestAccess;

    static constexpr std::size_t kFewestSlots = 16;

    static bool IsPowerOfTwo(std::size_t count) { return count != 0 && (count & (count - 1)) == 0; }

    // Invariants 1 and 2: the least power of two, at least kFewestSlots, that is at least twice
    // the entries.
    static std::size_t SlotCountFor(std::size_t entries)
    {
        std::size_t count = kFewestSlots;
        while (count < 2 * entries) count *= 2;
        return count;
    }

    // The slot that holds the entry of this hash that matches, or the free slot where it would go
    // (invariant 4).
    template <class Matches>
    std::size_t SlotOf(std::size_t hash, const Matches& matches) const
    {
        assert(m_slots.size() >= kFewestSlots && IsPowerOfTwo(m_slots.size()));
        assert(2 * m_entries.size() <= m_slots.size());
        const std::size_t mask = m_slots.size() - 1;
        [[maybe_unused]] std::size_t probes = 0;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            // 4: the sequence reaches a free slot before it comes round again.
            assert(++probes <= m_slots.size());
            const std::uint32_t number = m_slots[i];
            assert(number <= m_entries.size());
            if (!number) return i;
            const Entry& entry = m_entries[number - 1];
            assert(entry.hash == hash || !matches(entry));
            if (entry.hash == hash && matches(entry)) return i;
        }
    }

    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_slots;
};

}  // namespace zelk
