#include "Platform/Win32/Win32.h"

#include "ActionTable.h"

#include "kelvo/FileSystem.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <exception>

namespace zelk {
namespace {

// A table is outside input. These readers never let JsonCpp throw or assert: a member of the
// wrong type makes its entry count as no match, and the scan goes on to the next entry.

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

}  // namespace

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
        *m_root = std::move(root);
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
    const Json::Value* items = ListOf(*m_root, "items");
    if (!items) return false;
    const std::string wantedName = kelvo::StringUtil::ToString(name);
    const std::string wantedGroup = kelvo::StringUtil::ToString(group);
    std::string entryName;
    std::string entryGroup;
    for (const Json::Value& entry : *items) {
        if (!entry.isObject()) continue;
        if (!ReadText(entry, "name", entryName) || entryName != wantedName) continue;
        if (!ReadText(entry, "group", entryGroup) || entryGroup != wantedGroup) continue;
        uint64_t code = 0;
        if (!ReadCode(entry, code)) continue;
        fnCode = code;
        return true;
    }
    return false;
}

bool ActionTable::LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                                  std::wstring& group) const
{
    if (!m_loaded) return false;
    const Json::Value* items = ListOf(*m_root, "remap_items");
    if (!items) return false;
    const std::string wanted = kelvo::StringUtil::ToString(internalName);
    std::string entryInternalName;
    std::string entryName;
    std::string entryGroup;
    for (const Json::Value& entry : *items) {
        if (!entry.isObject()) continue;
        if (!ReadText(entry, "internal_name", entryInternalName) || entryInternalName != wanted) continue;
        uint64_t code = 0;
        if (!ReadCode(entry, code) || !ReadText(entry, "name", entryName) || !ReadText(entry, "group", entryGroup))
            continue;
        fnCode = code;
        name = kelvo::StringUtil::ToWString(entryName);
        group = kelvo::StringUtil::ToWString(entryGroup);
        return true;
    }
    return false;
}

}  // namespace zelk
