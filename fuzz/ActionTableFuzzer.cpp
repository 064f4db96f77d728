// The action table from arbitrary bytes: Load succeeds exactly when the classic JsonCpp reader
// (comments allowed) accepts the text, and every lookup, plain and remap, answers what a plain
// scan of the lists in file order finds for the texts LogAction looks up and records (line feeds
// as "#").
#include "Platform/Win32/Win32.h"

#include "FuzzSupport.h"
#include "TableReader.h"
#include "action_table/ActionTable.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelk {

namespace {

using kelvo::StringUtil;

// A member as the entry's readers take it: absent or null is empty; false when unusable.
bool Text(const Json::Value& entry, const char* key, std::string& out)
{
    const Json::Value& member = entry[key];
    out = member.isString() ? member.asString() : std::string();
    return member.isNull() || member.isString();
}

bool Code(const Json::Value& entry, uint64_t& out)
{
    const Json::Value& member = entry["code"];
    out = member.isUInt64() ? member.asUInt64() : 0;
    return member.isNull() || member.isUInt64();
}

const Json::Value& List(const Json::Value& root, const char* key)
{
    static const Json::Value none(Json::arrayValue);
    if (!root.isObject() || !root[key].isArray()) return none;
    return root[key];
}

// A text as the table's lookups take it and remaps record it: each line feed read as "#".
std::string Hashed(std::string bytes)
{
    for (char& c : bytes) {
        if (c == '\n') c = '#';
    }
    return bytes;
}

struct Found {
    bool found = false;
    uint64_t code = 0;
    std::string name;
    std::string group;
};

Found ScanItems(const Json::Value& root, const std::string& name, const std::string& group)
{
    for (const Json::Value& entry : List(root, "items")) {
        Found f;
        if (!entry.isObject() || !Text(entry, "name", f.name) || !Text(entry, "group", f.group) || !Code(entry, f.code))
            continue;
        if (f.name == name && f.group == group) {
            f.found = true;
            return f;
        }
    }
    return Found();
}

Found ScanRemaps(const Json::Value& root, const std::string& internalName)
{
    for (const Json::Value& entry : List(root, "remap_items")) {
        Found f;
        std::string internal;
        if (!entry.isObject() || !Text(entry, "internal_name", internal) || !Code(entry, f.code) ||
            !Text(entry, "name", f.name) || !Text(entry, "group", f.group))
            continue;
        if (internal == internalName) {
            f.found = true;
            return f;
        }
    }
    return Found();
}

// The texts worth asking for: every string member of the first entries, and name/group pairs
// split elsewhere ("ab" + "c" against "a" + "bc").
void Probes(const Json::Value& root, std::vector<std::pair<std::string, std::string>>& pairs,
            std::vector<std::string>& internals)
{
    pairs.emplace_back("", "");
    internals.emplace_back("");
    int seen = 0;
    for (const Json::Value& entry : List(root, "items")) {
        if (++seen > 64) break;
        if (!entry.isObject()) continue;
        std::string name;
        std::string group;
        Text(entry, "name", name);
        Text(entry, "group", group);
        pairs.emplace_back(name, group);
        if (!name.empty()) pairs.emplace_back(name.substr(0, name.size() - 1), name.back() + group);
        if (!group.empty()) pairs.emplace_back(name + group.front(), group.substr(1));
    }
    seen = 0;
    for (const Json::Value& entry : List(root, "remap_items")) {
        if (++seen > 64) break;
        std::string internal;
        if (entry.isObject() && Text(entry, "internal_name", internal)) internals.push_back(internal);
    }
}

}  // namespace
}  // namespace zelk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zelk;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::ScratchFolder() + "/fuzzed-table.json";
    {
        std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // The client's table loads once per process; every input gets a table of its own.
    ActionTable fresh;
    ActionTable* table = &fresh;
    const bool loaded = table->Load(StringUtil::ToWString(path));

    // A leading byte-order mark is passed over, as RFC 8259 allows a parser to; nothing else is.
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    Json::Value root;
    const bool parsed = test::ParseAsTheTableReader(marked ? text.substr(3) : text, root);
    fuzz::Check(loaded == parsed, loaded ? "a table JsonCpp rejects was loaded" : "a table JsonCpp accepts failed to load");
    if (!loaded) return 0;

    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> internals;
    Probes(root, pairs, internals);
    for (const auto& [name, group] : pairs) {
        const std::wstring wideName = StringUtil::ToWString(name);
        const std::wstring wideGroup = StringUtil::ToWString(group);
        const Found expected =
            ScanItems(root, Hashed(StringUtil::ToString(wideName)), Hashed(StringUtil::ToString(wideGroup)));
        uint64_t code = 0xDEADBEEF;
        const bool found = table->LookupFnCode(wideName, wideGroup, code);
        fuzz::Check(found == expected.found, "LookupFnCode(" + name + ", " + group + ") differs from the scan");
        fuzz::Check(found ? code == expected.code : code == 0xDEADBEEF, "LookupFnCode's code for " + name + ", " + group);
    }
    for (const std::string& internal : internals) {
        const std::wstring wide = StringUtil::ToWString(internal);
        const Found expected = ScanRemaps(root, Hashed(StringUtil::ToString(wide)));
        uint64_t code = 0xDEADBEEF;
        std::wstring name = L"untouched";
        std::wstring group = L"untouched";
        const bool found = table->LookupRemapItem(wide, code, name, group);
        fuzz::Check(found == expected.found, "LookupRemapItem(" + internal + ") differs from the scan");
        if (found) {
            fuzz::Check(code == expected.code && name == StringUtil::ToWString(Hashed(expected.name)) &&
                            group == StringUtil::ToWString(Hashed(expected.group)),
                        "LookupRemapItem's entry for " + internal);
        } else {
            fuzz::Check(code == 0xDEADBEEF && name == L"untouched" && group == L"untouched",
                        "LookupRemapItem wrote its out arguments on a miss");
        }
    }
    return 0;
}
