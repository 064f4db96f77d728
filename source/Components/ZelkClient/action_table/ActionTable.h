// The action table: the catalogue of known actions, read once per process from
// ZelkActionTable.json. The first matching entry in file order wins; an index built at load
// keeps exactly those first matches, so a lookup costs the same at any position in the file.
// How a lookup is keyed: ActionKey.h; the index's layout: ActionIndex.h, and the rules of its
// slots: SlotTable.h.
// Not exported: tools that need it link the library's objects.
#pragma once

#include "ZelkClientUtil.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Json {
class Value;
}

namespace zelk {

class ActionIndex;
struct TableReadError;

class ActionTable {
public:
    // What one lookup looks for, made of the caller's raw texts: name and group (with remap, the
    // internal name name, looked up in "remap_items"), with each line feed read as "#". It views
    // the caller's texts (or copies of its own where they needed changing): it is valid while
    // they are, and it is neither copied nor moved.
    class Key {
    public:
        Key(std::wstring_view name, std::wstring_view group, bool remap);
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;

        // The texts as an action is recorded under them.
        std::wstring_view Name() const { return m_name; }
        std::wstring_view Group() const { return m_group; }

    private:
        friend class ActionTable;
        friend class ActionIndex;
        // Texts of its own, only for the rare text that needs them (a line feed, a unit UTF-8
        // cannot hold): the usual key makes and frees none.
        struct Texts {
            std::wstring normalisedName;
            std::wstring normalisedGroup;
            std::wstring roundTripName;
            std::wstring roundTripGroup;
        };
        Texts& Own();
        std::unique_ptr<Texts> m_texts;
        std::wstring_view m_name;
        std::wstring_view m_group;
        // What the index compares, hashed: the texts above, or their round trip through UTF-8.
        std::wstring_view m_matchName;
        std::wstring_view m_matchGroup;
        std::size_t m_hash = 0;
        bool m_remap = false;
    };

    // An entry found: its code and the name and group an action is recorded under, the key's
    // own for "items", the table's for "remap_items" (line feeds as "#" there too; views valid
    // as long as the table).
    struct Found {
        uint64_t code = 0;
        std::wstring_view name;
        std::wstring_view group;
    };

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

    // The first entry of key's list that matches it; found is written only on a match.
    bool Lookup(const Key& key, Found& found) const;

    // Lookups of texts as LogAction makes them (line feeds read as "#"), for tools and tests.
    // The code of the first "items" entry with this name and group; fnCode is written only on
    // a match.
    bool LookupFnCode(const std::wstring& name, const std::wstring& group, uint64_t& fnCode) const;
    // Code, name and group of the first "remap_items" entry with this internal name; the out
    // arguments are written only on a match.
    bool LookupRemapItem(const std::wstring& internalName, uint64_t& fnCode, std::wstring& name,
                         std::wstring& group) const;

    ActionTable(const ActionTable&) = delete;
    ActionTable& operator=(const ActionTable&) = delete;
    ~ActionTable();

private:
    // Only the index is kept: the parsed document is not read after the load, and holding it
    // would more than double the table's memory.
    // Indexes root when parsed, else keeps the reason; the end of every load.
    bool Indexed(bool parsed, Json::Value& root, const TableReadError& error);
    std::unique_ptr<ActionIndex> m_index;
    bool m_loaded = false;
    std::string m_loadError;
};

}  // namespace zelk
