#include "Platform/Win32/Win32.h"

#include "ActionTable.h"

#include "ActionIndex.h"
#include "ActionTableFile.h"

#include <exception>
#include <new>
#include <string>

namespace zelk {

// Defined where ActionIndex is complete, since the unique_ptr member must be able to delete it.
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
        // Running out of memory is the caller's to know, not a fault of the table.
        if (IsExhaustion(exception)) throw std::bad_alloc();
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
        if (IsExhaustion(exception)) throw std::bad_alloc();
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
    // Built before the flag is set: if the constructor throws, the table stays unloaded.
    m_index = std::make_unique<ActionIndex>(root);
    m_loaded = true;
    m_loadError.clear();
    return true;
}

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

bool ActionTable::LookupFnCode(const std::wstring& name, const std::wstring& group, uint64_t& fnCode) const
{
    Found found;
    // The key dies with this statement and found's texts may view its copies, so only the code is
    // read afterwards.
    if (!Lookup(Key(name, group, false), found)) return false;
    fnCode = found.code;
    return true;
}

bool ActionTable::LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                                  std::wstring& group) const
{
    Found found;
    // A remap's texts view the index's pool, so they outlive the key.
    if (!Lookup(Key(internalName, {}, true), found)) return false;
    fnCode = found.code;
    name.assign(found.name);
    group.assign(found.group);
    return true;
}

}  // namespace zelk
