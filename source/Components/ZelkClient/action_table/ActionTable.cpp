#include "Platform/Win32/Win32.h"

#include "ActionTable.h"

#include "ActionTableFile.h"

#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <exception>
#include <unordered_map>

namespace zelk {
namespace {

// A table is outside input. These readers never let JsonCpp throw or assert: a member of the
// wrong type makes its entry unusable, and the entry is passed over as if it were not there.

// A text member: absent reads as empty; anything but a string makes the entry unusable.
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

// "code": absent reads as 0; it must otherwise be a whole number from 0 to 2^64-1.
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

// The array named key of a document whose top level is an object; null otherwise.
const Json::Value* ListOf(const Json::Value& root, const char* key)
{
    if (!root.isObject()) return nullptr;
    const Json::Value& list = root[key];
    return list.isArray() ? &list : nullptr;
}

// Name and group as one key; the length keeps "a" + "bc" apart from "ab" + "c".
std::string ItemKey(const std::string& name, const std::string& group)
{
    return std::to_string(name.size()) + ':' + name + group;
}

}  // namespace

struct ActionTable::Index {
    struct Remap {
        uint64_t code;
        std::wstring name;
        std::wstring group;
    };
    std::unordered_map<std::string, uint64_t> fnCodes;
    std::unordered_map<std::string, Remap> remaps;

    // Walks both lists in file order and keeps the first usable entry of each key, which is
    // the entry that a scan from the start would find.
    explicit Index(const Json::Value& root)
    {
        std::string name;
        std::string group;
        std::string internalName;
        uint64_t code = 0;
        if (const Json::Value* items = ListOf(root, "items")) {
            for (const Json::Value& entry : *items) {
                if (!entry.isObject() || !ReadText(entry, "name", name) || !ReadText(entry, "group", group) ||
                    !ReadCode(entry, code))
                    continue;
                fnCodes.emplace(ItemKey(name, group), code);
            }
        }
        if (const Json::Value* items = ListOf(root, "remap_items")) {
            for (const Json::Value& entry : *items) {
                if (!entry.isObject() || !ReadText(entry, "internal_name", internalName) || !ReadCode(entry, code) ||
                    !ReadText(entry, "name", name) || !ReadText(entry, "group", group))
                    continue;
                if (remaps.count(internalName)) continue;
                remaps.emplace(internalName,
                               Remap{code, kelvo::StringUtil::ToWString(name), kelvo::StringUtil::ToWString(group)});
            }
        }
    }
};

ActionTable::ActionTable() : m_root(std::make_unique<Json::Value>()) {}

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
        if (!ReadTableFile(path, root, error)) {
            m_loadError = error.message;
            if (error.line != 0)
                m_loadError += " (line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ")";
            return false;
        }
        auto index = std::make_unique<Index>(root);
        *m_root = std::move(root);
        m_index = std::move(index);
        m_loaded = true;
        m_loadError.clear();
    } catch (const std::exception& exception) {
        // Too large for memory: not a usable table.
        m_loadError = std::string("not usable: ") + exception.what();
        return false;
    }
    return true;
}

bool ActionTable::LookupFnCode(const std::wstring& name, const std::wstring& group, uint64_t& fnCode) const
{
    if (!m_loaded) return false;
    const auto found =
        m_index->fnCodes.find(ItemKey(kelvo::StringUtil::ToString(name), kelvo::StringUtil::ToString(group)));
    if (found == m_index->fnCodes.end()) return false;
    fnCode = found->second;
    return true;
}

bool ActionTable::LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                                  std::wstring& group) const
{
    if (!m_loaded) return false;
    const auto found = m_index->remaps.find(kelvo::StringUtil::ToString(internalName));
    if (found == m_index->remaps.end()) return false;
    fnCode = found->second.code;
    name = found->second.name;
    group = found->second.group;
    return true;
}

}  // namespace zelk
