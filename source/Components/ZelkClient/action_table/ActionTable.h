// The action table: the catalogue of known actions, read once per process from
// ZelkActionTable.json. The first matching entry in file order wins; an index built at load
// keeps exactly those first matches, so a lookup costs the same at any position in the file.
// Not exported: tools that need it link the library's objects.
#pragma once

#include "ZelkClientUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Json {
class Value;
}

namespace zelk {

struct TableReadError;

namespace detail {
struct TextScan;
}

class ActionTable {
public:
    // The one table of the process, created on first use; never null. The client uses only this.
    static ActionTable* GetInstance();

    // A table of one's own (a tool reading some other file): empty and not loaded.
    ActionTable();

    // Reads and parses the file once; true when the table is loaded (now or earlier). A missing,
    // unreadable, empty or invalid file gives false and the next call tries again.
    bool Load(const std::wstring& path);
    // The same for a file's bytes read by the caller (a tool that opens paths as the system
    // names them, or reads standard input).
    bool LoadBytes(const std::string& bytes);
    // Why the last Load failed (with line and column where the parser gave them); empty once
    // the table is loaded.
    const std::string& LoadError() const { return m_loadError; }

    // The code of the first "items" entry with this name and group; fnCode is written only on
    // a match.
    bool LookupFnCode(const std::wstring& name, const std::wstring& group, uint64_t& fnCode) const;
    // The same, for texts the caller has scanned already (in the pass that copied them).
    bool LookupFnCode(std::wstring_view name, const detail::TextScan& nameScan, std::wstring_view group,
                      const detail::TextScan& groupScan, uint64_t& fnCode) const;
    // Code, name and group of the first "remap_items" entry with this internal name; the out
    // arguments are written only on a match.
    bool LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                         std::wstring& group) const;
    // The same, with name and group as views of the table's own texts (valid as long as the table).
    bool LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring_view& name,
                         std::wstring_view& group) const;

    ActionTable(const ActionTable&) = delete;
    ActionTable& operator=(const ActionTable&) = delete;
    ~ActionTable();

private:
    // Only the index is kept: the parsed document is not read after the load, and holding it
    // would more than double the table's memory.
    struct Index;
    // Indexes root when parsed, else keeps the reason; the end of every load.
    bool Indexed(bool parsed, Json::Value& root, const TableReadError& error);
    std::unique_ptr<Index> m_index;
    bool m_loaded = false;
    std::string m_loadError;
};

}  // namespace zelk
