// The indexed lookups give, for every query, the answer of a plain scan of the parsed document in
// file order: generated tables full of duplicates, empty and missing members, wrong types and
// bytes that are not UTF-8, against queries that include text the 8-bit conversion replaces.
#include "Platform/Win32/Win32.h"

#include "TempFiles.h"
#include "action_table/ActionIndex.h"
#include "action_table/ActionKey.h"
#include "action_table/ActionTable.h"
#include "kelvo/StringUtil.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {

// The index's slot tables, for the checks of their rules.
struct ActionIndexTestAccess {
    static const std::vector<ActionIndex::Item>& Items(const ActionIndex& index) { return index.m_items.Entries(); }
    static const std::vector<ActionIndex::Remap>& Remaps(const ActionIndex& index) { return index.m_remaps.Entries(); }
    static const std::vector<std::uint32_t>& ItemSlots(const ActionIndex& index) { return index.m_items.m_slots; }
    static const std::vector<std::uint32_t>& RemapSlots(const ActionIndex& index) { return index.m_remaps.m_slots; }
    static ActionIndex::Text TextAt(std::size_t offset, std::size_t length) { return ActionIndex::TextAt(offset, length); }
};

namespace {

using kelvo::StringUtil;
using Access = ActionIndexTestAccess;

// Texts as the file holds them (8-bit, some not UTF-8, "ab"/"c" against "a"/"bc").
const std::vector<std::string> kFileTexts = {
    "", "a", "b", "ab", "c", "bc", "Open", "caf\xC3\xA9", "\xEF\xBF\xBD", "a\xC3", "\xFF", "a#b", std::string("n\0l", 3),
};

// The plain scan: the first entry in file order whose members read as text (absent or null: empty)
// and as a whole number from 0 to 2^64-1 (absent or null: 0), and whose key bytes equal the
// caller's converted text.
bool ReadText(const Json::Value& entry, const char* key, std::string& out)
{
    const Json::Value& member = entry[key];
    if (member.isNull()) {
        out.clear();
        return true;
    }
    if (!member.isString()) return false;
    out = member.asString();
    return true;
}

bool ReadCode(const Json::Value& entry, uint64_t& out)
{
    const Json::Value& member = entry["code"];
    if (member.isNull()) {
        out = 0;
        return true;
    }
    if (!member.isUInt64()) return false;
    out = member.asUInt64();
    return true;
}

const Json::Value* List(const Json::Value& root, const char* key)
{
    if (!root.isObject() || !root[key].isArray()) return nullptr;
    return &root[key];
}

std::optional<uint64_t> ScanFnCode(const Json::Value& root, const std::wstring& name, const std::wstring& group)
{
    const Json::Value* items = List(root, "items");
    if (!items) return std::nullopt;
    const std::string wantedName = StringUtil::ToString(name);
    const std::string wantedGroup = StringUtil::ToString(group);
    for (const Json::Value& entry : *items) {
        std::string entryName;
        std::string entryGroup;
        uint64_t code = 0;
        if (!entry.isObject() || !ReadText(entry, "name", entryName) || !ReadText(entry, "group", entryGroup) ||
            !ReadCode(entry, code))
            continue;
        if (entryName == wantedName && entryGroup == wantedGroup) return code;
    }
    return std::nullopt;
}

struct Remap {
    uint64_t code;
    std::wstring name;
    std::wstring group;
};

std::optional<Remap> ScanRemap(const Json::Value& root, const std::wstring& internalName)
{
    const Json::Value* items = List(root, "remap_items");
    if (!items) return std::nullopt;
    const std::string wanted = StringUtil::ToString(internalName);
    for (const Json::Value& entry : *items) {
        std::string entryKey;
        std::string name;
        std::string group;
        uint64_t code = 0;
        if (!entry.isObject() || !ReadText(entry, "internal_name", entryKey) || !ReadCode(entry, code) ||
            !ReadText(entry, "name", name) || !ReadText(entry, "group", group))
            continue;
        if (entryKey == wanted) return Remap{code, StringUtil::ToWString(name), StringUtil::ToWString(group)};
    }
    return std::nullopt;
}

// A random table as JSON text, strings written with their raw bytes.
class TableWriter {
public:
    explicit TableWriter(unsigned seed) : m_random(seed) {}

    std::string Table()
    {
        std::string text = "{";
        if (Chance(9)) text += "\"items\": " + (Chance(9) ? List({"name", "group"}) : Value()) + ",";
        if (Chance(8)) text += "\"remap_items\": " + (Chance(9) ? List({"internal_name", "name", "group"}) : Value()) + ",";
        text += "\"other\": 1}";
        return text;
    }

private:
    bool Chance(unsigned inTen) { return m_random() % 10 < inTen; }
    std::size_t Pick(std::size_t count) { return m_random() % count; }

    static std::string Quoted(const std::string& bytes)
    {
        std::string text = "\"";
        for (const char c : bytes) {
            if (c == '"' || c == '\\') text += '\\';
            if (c == '\0') {
                text += "\\u0000";
                continue;
            }
            text += c;
        }
        return text + "\"";
    }

    std::string Value()
    {
        static const char* const others[] = {"null", "true", "-1", "2.5", "12.0", "18446744073709551615",
                                             "18446744073709551616", "[\"a\"]", "{\"a\": 1}", "7"};
        return others[Pick(std::size(others))];
    }

    std::string Member(const char* key)
    {
        if (std::string(key) == "code") return Chance(7) ? std::to_string(Pick(5)) : Value();
        return Chance(8) ? Quoted(kFileTexts[Pick(kFileTexts.size())]) : Value();
    }

    std::string List(std::vector<const char*> keys)
    {
        keys.push_back("code");
        std::string text = "[";
        const std::size_t count = Pick(40);
        for (std::size_t i = 0; i < count; ++i) {
            if (i) text += ",";
            if (!Chance(9)) {
                text += Value();
                continue;
            }
            text += "{";
            bool first = true;
            for (const char* key : keys) {
                if (!Chance(8)) continue;
                text += (first ? "\"" : ",\"") + std::string(key) + "\": " + Member(key);
                first = false;
            }
            text += "}";
        }
        return text + "]";
    }

    std::mt19937 m_random;
};

// The classic reader with its default features, as the table is read.
bool ParseAsTheTableIs(const std::string& text, Json::Value& root)
{
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    Json::Reader reader;
    return reader.parse(text.data(), text.data() + text.size(), root, true);
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
}

// What callers may pass: every file text that is UTF-8, and units the conversion replaces.
std::vector<std::wstring> Queries()
{
    std::vector<std::wstring> queries;
    for (const std::string& text : kFileTexts) queries.push_back(StringUtil::ToWString(text));
    queries.push_back(std::wstring(1, static_cast<wchar_t>(0xD800)));
    queries.push_back(L"a" + std::wstring(1, static_cast<wchar_t>(0xDC00)));
    if constexpr (sizeof(wchar_t) == 4) queries.push_back(std::wstring(1, static_cast<wchar_t>(0x110000)));
    return queries;
}

TEST(ActionTableIndexTest, AnswersEveryQueryAsAPlainScanInFileOrder)
{
    test::TempFolder folder;
    const std::vector<std::wstring> queries = Queries();
    for (unsigned seed = 1; seed <= 150; ++seed) {
        const std::string text = TableWriter(seed).Table();
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << text);
        Json::Value root;
        ASSERT_TRUE(ParseAsTheTableIs(text, root));
        ActionTable table;
        ASSERT_TRUE(table.Load(folder.Write("table.json", text)));

        for (const std::wstring& name : queries) {
            for (const std::wstring& group : queries) {
                uint64_t code = 777;
                const std::optional<uint64_t> expected = ScanFnCode(root, name, group);
                ASSERT_EQ(expected.has_value(), table.LookupFnCode(name, group, code))
                    << StringUtil::ToString(name) << " / " << StringUtil::ToString(group);
                ASSERT_EQ(expected.value_or(777), code);
            }
            uint64_t code = 777;
            std::wstring remappedName = L"untouched";
            std::wstring remappedGroup = L"untouched";
            const std::optional<Remap> expected = ScanRemap(root, name);
            ASSERT_EQ(expected.has_value(), table.LookupRemapItem(name, code, remappedName, remappedGroup))
                << StringUtil::ToString(name);
            ASSERT_EQ(expected ? expected->code : 777, code);
            ASSERT_EQ(expected ? expected->name : L"untouched", remappedName);
            ASSERT_EQ(expected ? expected->group : L"untouched", remappedGroup);
        }
    }
}

// The rules of one list's slot table (SlotTable.h), checked on the index itself; fatal at the
// first breach, since a lookup in a table that breaks them may never end.
template <class Entry>
void ExpectSlotRules(const std::vector<std::uint32_t>& slots, const std::vector<Entry>& entries)
{
    // 1: a power of two, at least 16.
    ASSERT_GE(slots.size(), 16u);
    ASSERT_EQ(0u, slots.size() & (slots.size() - 1)) << slots.size() << " slots";
    // 2: at most half full.
    ASSERT_LE(2 * entries.size(), slots.size()) << entries.size() << " entries";
    // 3: free, or an entry number from 1, each entry in exactly one slot.
    std::vector<int> held(entries.size() + 1, 0);
    for (const std::uint32_t slot : slots) {
        ASSERT_LE(slot, entries.size());
        ++held[slot];
    }
    for (std::size_t number = 1; number <= entries.size(); ++number) ASSERT_EQ(1, held[number]) << "entry " << number;
    // 4: each entry lies on the linear probe sequence of its hash, before any free slot.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t number = 1; number <= entries.size(); ++number) {
        std::size_t probes = 0;
        for (std::size_t i = entries[number - 1].hash & mask; slots[i] != number; i = (i + 1) & mask) {
            ASSERT_NE(0u, slots[i]) << "entry " << number << " lies past a free slot of its sequence";
            ASSERT_LT(++probes, slots.size());
        }
    }
}

// Lists of sizes around the points where the slot table grows, with duplicates and several
// groups: every rule holds, and every kept entry is found by a key of its own texts (the index's
// own rule: the hash kept at load is the one a lookup makes).
TEST(ActionIndexTest, KeepsEveryRuleOfItsSlotTables)
{
    for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 100u, 1000u}) {
        SCOPED_TRACE(testing::Message() << count << " entries");
        std::string text = "{\"items\": [";
        std::string remaps = "\"remap_items\": [";
        for (std::size_t i = 0; i < count; ++i) {
            // Every fifth entry repeats an earlier one, which the index leaves out.
            const std::size_t n = i % 5 == 4 ? i - 4 : i;
            const std::string comma = i ? "," : "";
            text += comma + "{\"name\": \"n" + std::to_string(n) + "\", \"group\": \"g" + std::to_string(n % 3) +
                    "\", \"code\": " + std::to_string(i) + "}";
            remaps += comma + "{\"internal_name\": \"int." + std::to_string(n) + "\", \"code\": " + std::to_string(i) + "}";
        }
        text += "], " + remaps + "]}";
        Json::Value root;
        ASSERT_TRUE(ParseAsTheTableIs(text, root));
        const ActionIndex index(root);

        ASSERT_NO_FATAL_FAILURE(ExpectSlotRules(Access::ItemSlots(index), Access::Items(index)));
        ASSERT_NO_FATAL_FAILURE(ExpectSlotRules(Access::RemapSlots(index), Access::Remaps(index)));
        EXPECT_EQ(count - count / 5, Access::Items(index).size());
        EXPECT_EQ(count - count / 5, Access::Remaps(index).size());
        for (const ActionIndex::Item& item : Access::Items(index)) {
            const ActionTable::Key key(index.View(item.name), index.View(item.group), false);
            EXPECT_EQ(&item, index.FindItem(key)) << StringUtil::ToString(std::wstring(key.Name()));
        }
        for (const ActionIndex::Remap& remap : Access::Remaps(index)) {
            const ActionTable::Key key(index.View(remap.internalName), L"any group", true);
            EXPECT_EQ(&remap, index.FindRemap(key)) << StringUtil::ToString(std::wstring(key.Name()));
        }
    }
}

// A list the file lacks has no slot table: every lookup in it misses at once.
TEST(ActionIndexTest, AListTheFileLacksHasNoSlots)
{
    Json::Value root;
    ASSERT_TRUE(ParseAsTheTableIs("{\"items\": 3}", root));
    const ActionIndex index(root);
    EXPECT_TRUE(Access::ItemSlots(index).empty());
    EXPECT_TRUE(Access::RemapSlots(index).empty());
    EXPECT_EQ(nullptr, index.FindItem(ActionTable::Key(L"", L"", false)));
    EXPECT_EQ(nullptr, index.FindRemap(ActionTable::Key(L"", L"", true)));
}

// A kept text must end within the reach of the pool's 32-bit offsets; one that would not makes
// the table unusable, with the reason a load reports after "not usable: ". (A table that large
// takes more than 4 GiB of texts, so the bound is tried where the index checks it.)
TEST(ActionIndexTest, RefusesATextThatEndsBeyondThe32BitOffsets)
{
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::size_t offset;
        std::size_t length;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, true},      {0, kMost, true},  {kMost, 0, true},      {kMost - 1, 1, true},
        {kMost, 1, false}, {1, kMost, false}, {0, kMost + 1, false}, {kMost + 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " units at " << c.offset);
        if (c.fits) {
            const ActionIndex::Text text = Access::TextAt(c.offset, c.length);
            EXPECT_EQ(c.offset, text.offset);
            EXPECT_EQ(c.length, text.length);
            continue;
        }
        try {
            (void)Access::TextAt(c.offset, c.length);
            ADD_FAILURE() << "kept";
        } catch (const std::length_error& error) {
            EXPECT_STREQ("the texts the index keeps of the table come to more than 4294967295 wide characters, the "
                         "most its 32-bit offsets reach",
                         error.what());
        }
    }
}

// The one pass a key makes over each text reads it a word at a time: a line feed, or a unit that
// the 8-bit conversion replaces, is seen wherever it stands, in the words and in the units left
// over, and the line feed becomes "#"; a unit that only ends in the bits of one is not one.
TEST(TextScanTest, SeesEveryLineFeedAndNonCharacterAtAnyPosition)
{
    struct Case {
        wchar_t unit;
        bool lineFeed;
        bool highUnits;  // at or above the first surrogate
    };
    const Case cases[] = {
        {L'\n', true, false},
        {static_cast<wchar_t>(0x010A), false, false},
        {static_cast<wchar_t>(0x0A0A), false, false},
        {static_cast<wchar_t>(0xD800), false, true},
        {static_cast<wchar_t>(0xDFFF), false, true},
        {static_cast<wchar_t>(0xFFFD), false, true},
        // The top bit of a unit set (above the first surrogate only where units are 32 bits).
        {static_cast<wchar_t>(sizeof(wchar_t) == 2 ? 0x8041u : 0x80000041u), false, sizeof(wchar_t) != 2},
    };
    for (std::size_t length = 0; length <= 19; ++length) {
        const std::wstring plain(length, L'a');
        const detail::TextScan scanned = detail::ScanText(plain);
        EXPECT_FALSE(scanned.lineFeed) << length;
        EXPECT_LT(scanned.units, 0xD800u) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (const Case& c : cases) {
                std::wstring text = plain;
                text[at] = c.unit;
                const detail::TextScan scan = detail::ScanText(text);
                EXPECT_EQ(c.lineFeed, scan.lineFeed) << std::hex << c.unit << std::dec << " at " << at << " of " << length;
                EXPECT_EQ(c.highUnits, scan.units >= 0xD800u) << std::hex << c.unit << std::dec << " at " << at << " of "
                                                              << length;
                // Words are read wherever the text starts: the same text one unit further on in
                // memory scans the same.
                const std::wstring shifted = L"x" + text;
                const detail::TextScan moved = detail::ScanText(std::wstring_view(shifted).substr(1));
                EXPECT_EQ(scan.hash, moved.hash) << std::hex << c.unit << std::dec << " at " << at << " of " << length;
                EXPECT_EQ(scan.units, moved.units);
                EXPECT_EQ(scan.lineFeed, moved.lineFeed);

                std::wstring recorded = text;
                if (c.lineFeed) recorded[at] = L'#';
                const ActionTable::Key key(text, text, false);
                EXPECT_EQ(recorded, key.Name()) << std::hex << c.unit << std::dec << " at " << at << " of " << length;
                EXPECT_EQ(recorded, key.Group()) << std::hex << c.unit << std::dec << " at " << at << " of " << length;
            }
        }
    }
}

}  // namespace
}  // namespace zelk
