#include "Platform/Win32/Win32.h"

#include "ActionTable.h"

#include "kelvo/FileSystem.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <utf8.h>

#include <deque>
#include <exception>
#include <string_view>
#include <unordered_map>

namespace zelk {
namespace {

// A table is outside input. These readers never let JsonCpp throw or assert: a member of the
// wrong type makes its entry unusable, and the entry is passed over as if it were not there.

// A text member's bytes: absent (or null) reads as empty; anything but a string makes the entry
// unusable.
bool ReadText(const Json::Value& entry, const char* key, std::size_t keyLength, std::string& out)
{
    const Json::Value* member = entry.find(key, key + keyLength);
    if (!member || member->isNull()) {
        out.clear();
        return true;
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!member->getString(&begin, &end)) return false;
    out.assign(begin, end);
    return true;
}

template <std::size_t N>
bool ReadText(const Json::Value& entry, const char (&key)[N], std::string& out)
{
    return ReadText(entry, key, N - 1, out);
}

// "code": absent reads as 0; it must otherwise be a whole number from 0 to 2^64-1.
bool ReadCode(const Json::Value& entry, uint64_t& out)
{
    static const char key[] = "code";
    const Json::Value* member = entry.find(key, key + sizeof key - 1);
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

// True when the 8-bit conversion would replace a unit of text (a surrogate or a value beyond
// U+10FFFF; on Windows a valid pair lands here too, and the slow path gives the same answer).
bool MayHoldNonCharacters(const std::wstring& text)
{
    for (const wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) return true;
    }
    return false;
}

// The text as the table sees it: itself, or its round trip through the 8-bit conversion.
std::wstring_view AsTableSeesIt(const std::wstring& text, std::wstring& scratch)
{
    if (!MayHoldNonCharacters(text)) return text;
    scratch = kelvo::StringUtil::ToWString(kelvo::StringUtil::ToString(text));
    return scratch;
}

struct ItemKey {
    std::wstring_view name;
    std::wstring_view group;
    // Both parts compared on their own: ("ab", "c") is not ("a", "bc").
    bool operator==(const ItemKey& other) const { return name == other.name && group == other.group; }
};

struct ItemKeyHash {
    std::size_t operator()(const ItemKey& key) const
    {
        const std::size_t name = std::hash<std::wstring_view>()(key.name);
        const std::size_t group = std::hash<std::wstring_view>()(key.group);
        return name ^ (group + 0x9e3779b97f4a7c15ull + (name << 6) + (name >> 2));
    }
};

}  // namespace

struct ActionTable::Index {
    struct Remap {
        uint64_t code;
        std::wstring_view name;
        std::wstring_view group;
    };
    // The texts the maps point into; a deque never moves what it holds as it grows.
    std::deque<std::wstring> texts;
    std::unordered_map<ItemKey, uint64_t, ItemKeyHash> fnCodes;
    std::unordered_map<std::wstring_view, Remap> remaps;

    // Walks both lists in file order and keeps the first usable entry of each key, which is
    // the entry that a scan from the start would find. A key that is not valid UTF-8 is never
    // the conversion of any caller's text, so its entry could never match and is left out.
    explicit Index(const Json::Value& root)
    {
        std::string name;
        std::string group;
        std::string internalName;
        uint64_t code = 0;
        if (const Json::Value* items = ListOf(root, "items")) {
            fnCodes.reserve(items->size());
            for (const Json::Value& entry : *items) {
                if (!entry.isObject() || !ReadText(entry, "name", name) || !ReadText(entry, "group", group) ||
                    !ReadCode(entry, code) || !utf8::is_valid(name.begin(), name.end()) ||
                    !utf8::is_valid(group.begin(), group.end()))
                    continue;
                const ItemKey key{Keep(name), Keep(group)};
                if (!fnCodes.emplace(key, code).second) Forget(2);
            }
        }
        if (const Json::Value* items = ListOf(root, "remap_items")) {
            remaps.reserve(items->size());
            for (const Json::Value& entry : *items) {
                if (!entry.isObject() || !ReadText(entry, "internal_name", internalName) || !ReadCode(entry, code) ||
                    !ReadText(entry, "name", name) || !ReadText(entry, "group", group) ||
                    !utf8::is_valid(internalName.begin(), internalName.end()))
                    continue;
                if (remaps.count(Keep(internalName))) {
                    Forget(1);
                    continue;
                }
                const std::wstring_view key = texts.back();
                remaps.emplace(key, Remap{code, Keep(name), Keep(group)});
            }
        }
    }

    // The wide form of an 8-bit text, kept for the life of the index.
    std::wstring_view Keep(const std::string& text) { return texts.emplace_back(kelvo::StringUtil::ToWString(text)); }
    // Drops the last texts kept, when their entry turned out to be a later duplicate.
    void Forget(std::size_t count)
    {
        for (; count; --count) texts.pop_back();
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
        const std::string text = kelvo::FileUtility::Load(path);
        Json::Value root;
        // The classic reader with its default features (comments allowed, any top-level value).
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        Json::Reader reader;
        const bool parsed = reader.parse(text.data(), text.data() + text.size(), root, true);
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
        if (!parsed) return false;
        m_index = std::make_unique<Index>(root);
        m_loaded = true;
    } catch (const std::exception&) {
        // Too deeply nested for the parser, or too large for memory: not a usable table.
        return false;
    }
    return true;
}

bool ActionTable::LookupFnCode(const std::wstring& name, const std::wstring& group, uint64_t& fnCode) const
{
    if (!m_loaded) return false;
    std::wstring nameScratch;
    std::wstring groupScratch;
    const auto found =
        m_index->fnCodes.find(ItemKey{AsTableSeesIt(name, nameScratch), AsTableSeesIt(group, groupScratch)});
    if (found == m_index->fnCodes.end()) return false;
    fnCode = found->second;
    return true;
}

bool ActionTable::LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                                  std::wstring& group) const
{
    if (!m_loaded) return false;
    std::wstring scratch;
    const auto found = m_index->remaps.find(AsTableSeesIt(internalName, scratch));
    if (found == m_index->remaps.end()) return false;
    fnCode = found->second.code;
    name.assign(found->second.name);
    group.assign(found->second.group);
    return true;
}

}  // namespace zelk
