#include "Platform/Win32/Win32.h"

#include "TableTool.h"

#include "action_table/ActionTableFile.h"
#include "common/EditCost.h"
#include "common/Exhaustion.h"
#include "common/JsonError.h"
#include "common/ValidUtf8.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <map>
#include <new>
#include <memory>
#include <utility>

namespace zelk::table {

namespace {

using kelvo::StringUtil;
using Severity = Finding::Severity;

// Goes through the JSON writer, so a quote or control character inside a name arrives escaped in
// the message.
std::string Quoted(const std::string& text) { return tools::CompactJson(Json::Value(text)); }

// The checks of one table's text; every finding names the entry and, where the parser kept
// one, the position.
class Checker {
public:
    // The text and the findings are held by reference and must outlive the checker; the file name
    // is copied.
    Checker(const std::string& file, const std::string& text, std::vector<Finding>& findings)
        : m_file(file), m_text(text), m_findings(findings)
    {
    }

    void Add(Severity severity, const std::string& message, std::size_t offset = std::string::npos,
             const std::string& list = std::string(), long long entry = -1)
    {
        Finding finding;
        finding.severity = severity;
        finding.file = m_file;
        finding.list = list;
        finding.entry = entry;
        finding.message = message;
        if (offset != std::string::npos) Position(offset, finding.line, finding.column);
        m_findings.push_back(std::move(finding));
    }

    // What JsonCpp's strict reader (comments allowed) rejects of what the library accepted.
    void StrictSyntax()
    {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        builder["allowComments"] = true;
        // Duplicate member names are allowed by JSON itself.
        builder["rejectDupKeys"] = false;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value ignored;
        std::string errors;
        try {
            if (reader->parse(m_text.data(), m_text.data() + m_text.size(), &ignored, &errors)) return;
        } catch (const std::exception& error) {
            // A finding left out unsaid for want of memory would pass for a clean text.
            if (tools::IsExhaustion(error)) throw std::bad_alloc();
            return;  // the library's reader went deeper; nothing more to say
        }
        tools::JsonError error;
        if (!tools::FirstJsonError(errors, error)) {
            Add(Severity::Warning, "strict JSON rejects this text");
            return;
        }
        const std::size_t offset = OffsetOf(error.line, error.column);
        std::string what = error.message;
        if (m_text.compare(offset, 2, "/*") == 0) what = "an unclosed comment after the document";
        else if (what.rfind("Extra non-whitespace", 0) == 0) what = "text after the document";
        Add(Severity::Warning, "the library accepts, but strict JSON rejects: " + what, offset);
    }

    // Leading zeros and raw control characters, which neither JsonCpp reader rejects.
    void Values(const Json::Value& value)
    {
        // Containers hold no findings of their own here; the recursion goes down to the strings
        // and numbers, whose source text is then examined through the offsets the parser stored.
        if (value.isArray() || value.isObject()) {
            for (const Json::Value& item : value) Values(item);
            return;
        }
        const auto start = static_cast<std::size_t>(value.getOffsetStart());
        const auto limit = static_cast<std::size_t>(value.getOffsetLimit());
        // The limit is one past the last byte. A value without a usable range in this text is
        // passed over, so the indexing below stays in bounds.
        if (limit <= start || limit > m_text.size()) return;
        if (value.isString()) {
            // Scans the source bytes, not the decoded string: an escaped line feed is a backslash
            // and an "n" there and passes, while a real byte 0x0A is reported. The return after
            // the first hit keeps it to one finding a string.
            for (std::size_t i = start; i < limit; ++i) {
                const auto byte = static_cast<unsigned char>(m_text[i]);
                if (byte >= 0x20) continue;
                char code[8];
                std::snprintf(code, sizeof code, "0x%02X", byte);
                Add(Severity::Warning,
                    std::string("the library accepts, but strict JSON rejects: a raw control character (") + code +
                        ") in a string",
                    i);
                return;
            }
        } else if (value.isNumeric()) {
            // Steps over a minus sign first. For "-012" three characters remain, a 0 followed by a
            // 1, so it is reported; "0" is too short, and "0.5" has a point after the zero, so
            // both pass.
            std::size_t digits = m_text[start] == '-' ? start + 1 : start;
            if (limit - digits > 1 && m_text[digits] == '0' && m_text[digits + 1] >= '0' && m_text[digits + 1] <= '9')
                Add(Severity::Warning, "the library accepts, but strict JSON rejects: a number with a leading zero",
                    start);
        }
    }

    // Must run before Remaps, which looks its targets up in m_items.
    void Items(const Json::Value& root)
    {
        const Json::Value* items = List(root, "items", "every lookup of an action misses");
        if (!items) return;
        for (Json::ArrayIndex i = 0; i < items->size(); ++i) {
            const Json::Value& entry = (*items)[i];
            TableEntry values;
            // Text only ever clears this flag, so it has to be set again before each entry is
            // read; otherwise one unloggable entry would keep all later ones from being counted.
            m_loggable = true;
            if (!Read(entry, "items", i, values)) continue;
            const std::string name(values.name);
            const std::string group(values.group);
            const uint64_t code = values.code;
            const auto key = std::make_pair(name, group);
            const auto earlier = m_items.find(key);
            // The first entry with a given name and group wins. A later one is reported and left
            // out of the count and of both maps, so its code cannot raise a clash either.
            if (earlier != m_items.end()) {
                Add(Severity::Warning,
                    "(" + Quoted(name) + ", " + Quoted(group) + ") is already entry " + std::to_string(earlier->second.first) +
                        ": this entry is never reached",
                    Start(entry), "items", i);
                continue;
            }
            // Stored even when the entry cannot be logged as written, because a remap entry may
            // still name it as its target; only the count of reachable entries depends on
            // m_loggable.
            m_items.emplace(key, std::make_pair(i, code));
            if (m_loggable) ++m_reachable;
            // The map keeps the first entry that used a code. If entries 0, 3 and 5 all have code
            // 7 under different names, both 3 and 5 are reported against entry 0.
            const auto sharing = m_codes.find(code);
            if (sharing != m_codes.end()) {
                Add(Severity::Warning,
                    "code " + std::to_string(code) + " is also entry " + std::to_string(sharing->second) +
                        "'s, a different action",
                    Start(entry), "items", i);
            } else {
                m_codes.emplace(code, i);
            }
        }
    }

    void Remaps(const Json::Value& root)
    {
        const Json::Value* remaps = List(root, "remap_items", "every remap lookup misses");
        if (!remaps) return;
        // Without a usable "items" array each remap target would look missing; List has already
        // reported that once, so the target checks are skipped.
        const bool haveItems = root["items"].isArray();
        std::map<std::string, Json::ArrayIndex> seen;
        for (Json::ArrayIndex i = 0; i < remaps->size(); ++i) {
            const Json::Value& entry = (*remaps)[i];
            TableEntry values;
            m_loggable = true;
            if (!Read(entry, "remap_items", i, values)) continue;
            const std::string internalName(values.internalName);
            const std::string name(values.name);
            const std::string group(values.group);
            const uint64_t code = values.code;
            // Duplicates are judged by internal name alone: two entries with different internal
            // names may share one target.
            const auto earlier = seen.find(internalName);
            if (earlier != seen.end()) {
                Add(Severity::Warning,
                    "internal name " + Quoted(internalName) + " is already entry " + std::to_string(earlier->second) +
                        ": this entry is never reached",
                    Start(entry), "remap_items", i);
                continue;
            }
            seen.emplace(internalName, i);
            // Only the internal name is looked up; the name and group are recorded as they are.
            if (!m_internalNameUnloggable) ++m_reachable;
            if (!haveItems) continue;
            // m_items holds just the entries that were read successfully, so a target whose
            // "items" entry the library passes over is reported as not being there.
            const auto target = m_items.find(std::make_pair(name, group));
            if (target == m_items.end()) {
                Add(Severity::Warning,
                    "its target (" + Quoted(name) + ", " + Quoted(group) + ") is not in \"items\"", Start(entry),
                    "remap_items", i);
            } else if (target->second.second != code) {
                Add(Severity::Warning,
                    "its code " + std::to_string(code) + " differs from " + std::to_string(target->second.second) +
                        ", the code of its target in \"items\" (entry " + std::to_string(target->second.first) + ")",
                    Start(entry), "remap_items", i);
            }
        }
    }

    // The sum over both lists, complete only once Items and Remaps have run.
    std::size_t Reachable() const { return m_reachable; }

    // A parse error at a closing bracket right after a comma: the comma is what to remove.
    bool TrailingComma(const TableReadError& error)
    {
        if (error.line == 0) return false;
        const std::size_t at = OffsetOf(error.line, error.column);
        if (at >= m_text.size() || (m_text[at] != ']' && m_text[at] != '}')) return false;
        // Walks back over white space from the bracket. For "[1, ]" with the error at column 5, at
        // is 4, comma stops at 3, and the character before it, at offset 2, is the comma that gets
        // reported.
        std::size_t comma = at;
        while (comma > 0 && std::isspace(static_cast<unsigned char>(m_text[comma - 1]))) --comma;
        if (comma == 0 || m_text[comma - 1] != ',') return false;
        Add(Severity::Error,
            std::string("not JSON: a trailing comma before '") + m_text[at] + "' (JSON allows no comma after the last " +
                (m_text[at] == ']' ? "element" : "member") + ")",
            comma - 1);
        return true;
    }

private:
    static std::size_t Start(const Json::Value& value) { return static_cast<std::size_t>(value.getOffsetStart()); }

    // The 1-based line and column of a byte offset, from an index of the lines made at the first
    // finding: a table with a finding on every entry is checked in time proportional to its size.
    void Position(std::size_t offset, std::size_t& line, std::size_t& column)
    {
        if (m_lineStarts.empty()) {
            m_lineStarts.push_back(0);
            for (std::size_t i = 0; i < m_text.size(); ++i) {
                if (m_text[i] == '\n') m_lineStarts.push_back(i + 1);
            }
        }
        // The last line that starts at or before the offset.
        const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
        line = static_cast<std::size_t>(after - m_lineStarts.begin());
        column = offset - *(after - 1) + 1;
    }

    std::size_t OffsetOf(std::size_t line, std::size_t column) const
    {
        std::size_t offset = 0;
        for (std::size_t at = 1; at < line && offset < m_text.size(); ++offset) {
            if (m_text[offset] == '\n') ++at;
        }
        return std::min(offset + column - 1, m_text.size());
    }

    // The root must be an object, which CheckTable makes sure of before any list is read. The
    // pointer returned refers into root and is good only as long as root is; null means that the
    // reason has already been reported.
    const Json::Value* List(const Json::Value& root, const char* key, const char* consequence)
    {
        if (!root.isMember(key)) {
            Add(Severity::Warning, std::string("no \"") + key + "\" list: " + consequence);
            return nullptr;
        }
        const Json::Value& list = root[key];
        if (!list.isArray()) {
            Add(Severity::Warning, std::string("\"") + key + "\" is not an array: " + consequence, Start(list));
            return nullptr;
        }
        return &list;
    }

    // False only for something that is not an object, whose members Read could not look up.
    // Unknown members are reported but do not stop the entry from being read.
    bool Entry(const Json::Value& entry, const char* list, Json::ArrayIndex i, std::initializer_list<const char*> known)
    {
        // Cleared for each entry, since Text only sets it and Remaps reads it after Read returns.
        m_internalNameUnloggable = false;
        if (!entry.isObject()) {
            Add(Severity::Warning, "not an object: the library passes over it", Start(entry), list, i);
            return false;
        }
        // A misspelt member is read as absent, which alone would only say "no name".
        for (auto member = entry.begin(); member != entry.end(); ++member) {
            const std::string name = member.name();
            // The match is exact, letter case included, so "Name" is reported as unknown with
            // "name" as the nearest.
            if (std::find_if(known.begin(), known.end(), [&](const char* k) { return name == k; }) != known.end())
                continue;
            Add(Severity::Warning,
                "unknown member " + Quoted(name) + " (the nearest known one is " + Quoted(Nearest(name, known)) +
                    "): the library ignores it",
                Start(*member), list, i);
        }
        return true;
    }

    // The known member name fewest single-character edits away, letter case counting as half.
    static std::string Nearest(const std::string& name, std::initializer_list<const char*> known)
    {
        std::string best;
        std::size_t bestCost = SIZE_MAX;
        for (const char* candidate : known) {
            const std::size_t cost = tools::EditCost(name, candidate, 1, false);
            // Strictly less, so on a tie the name listed first in known is kept.
            if (cost < bestCost) {
                bestCost = cost;
                best = candidate;
            }
        }
        return best;
    }

    // An entry as the library reads it: its values, or the member that makes the library pass
    // over it, from the library's own reader; a warning for each member the library reads, in
    // its order, up to that one.
    bool Read(const Json::Value& entry, const char* list, Json::ArrayIndex i, TableEntry& values)
    {
        struct Member {
            EntryFault fault;
            const char* key;
        };
        // The order in these two tables is what ends the warnings at the right member, so it has
        // to follow the order in which the library's reader takes them: a remap entry's code comes
        // before its name and group.
        static const std::vector<Member> s_item = {
            {EntryFault::Name, "name"}, {EntryFault::Group, "group"}, {EntryFault::Code, "code"}};
        static const std::vector<Member> s_remap = {{EntryFault::InternalName, "internal_name"},
                                                    {EntryFault::Code, "code"},
                                                    {EntryFault::Name, "name"},
                                                    {EntryFault::Group, "group"}};
        const bool remap = std::string(list) == "remap_items";
        if (!Entry(entry, list, i, remap ? std::initializer_list<const char*>{"internal_name", "name", "group", "code"}
                                         : std::initializer_list<const char*>{"name", "group", "code"}))
            return false;
        const EntryFault fault = remap ? ReadRemap(entry, values) : ReadItem(entry, values);
        for (const Member& member : remap ? s_remap : s_item) {
            const Json::Value& value = entry[member.key];
            const std::string key = member.key;
            const bool code = member.fault == EntryFault::Code;
            // For a remap entry whose fault is the code, the internal name has been checked by
            // now, the code is reported here, and the name and group are not looked at. When no
            // member matches the fault, the loop runs to its end and the entry counts as read.
            if (member.fault == fault) {
                Add(Severity::Warning,
                    code ? "\"code\" is not a whole number from 0 to 2^64-1: the library passes over this entry"
                         : "\"" + key + "\" is not a string: the library passes over this entry",
                    Start(value), list, i);
                return false;
            }
            // An absent member and an explicit null look the same here. An absent one has no place
            // in the text, so the finding points at the entry instead.
            if (value.isNull()) {
                Add(Severity::Warning, "no \"" + key + (code ? "\": it reads as 0" : "\": it reads as empty"),
                    Start(entry), list, i);
            } else if (!code) {
                Text(value, key, list, i);
            }
        }
        return true;
    }

    // What a text the library reads can never match.
    void Text(const Json::Value& member, const std::string& key, const char* list, Json::ArrayIndex i)
    {
        const std::string out = member.asString();
        // The trip to wide characters and back gives the same bytes only for text that converts
        // without loss; bytes that are not valid UTF-8 come back changed.
        const bool loggable = out.find('\n') == std::string::npos && StringUtil::ToString(StringUtil::ToWString(out)) == out;
        // Two flags, because the lists count differently: any bad text keeps an "items" entry from
        // being counted, while for a remap entry only the internal name matters.
        if (!loggable) {
            m_loggable = false;
            if (key == "internal_name") m_internalNameUnloggable = true;
        }
        // A text with both troubles gets one finding, the one for the line feed.
        if (out.find('\n') != std::string::npos) {
            Add(Severity::Warning,
                "\"" + key + "\" holds a line feed, which the library turns into \"#\": it can never be logged as "
                              "written",
                Start(member), list, i);
        } else if (StringUtil::ToString(StringUtil::ToWString(out)) != out) {
            Add(Severity::Warning, "\"" + key + "\" is not valid UTF-8: it can never be logged as written",
                Start(member), list, i);
        }
    }

    // Entries that some lookup finds: "items" entries reached by name and group as a host logs
    // them, and "remap_items" entries reached by internal name.
    std::size_t m_reachable = 0;
    bool m_loggable = true;                // the current entry's texts can be logged as written
    bool m_internalNameUnloggable = false;  // the current remap entry's internal name cannot
    std::string m_file;
    const std::string& m_text;
    std::vector<Finding>& m_findings;
    std::vector<std::size_t> m_lineStarts;
    // The reached entries of "items": (name, group) to index and code; code to index.
    std::map<std::pair<std::string, std::string>, std::pair<Json::ArrayIndex, uint64_t>> m_items;
    std::map<uint64_t, Json::ArrayIndex> m_codes;
};

}  // namespace

TableReport CheckTable(const std::string& path)
{
    TableReport report;
    std::vector<Finding>& findings = report.findings;
    // Reports an error that belongs to the whole file and returns a copy of the report, so that a
    // caller can leave in one statement. It does not need the checker, which exists only after the
    // text has been read.
    const auto fail = [&](const std::string& message, std::size_t line = 0, std::size_t column = 0) {
        Finding finding;
        finding.severity = Severity::Error;
        finding.file = path;
        finding.line = line;
        finding.column = column;
        finding.message = message;
        findings.push_back(std::move(finding));
        return report;
    };
    // The bytes the library's loader is handed: the mark skipped, then its parser.
    std::string bytes;
    std::string reason;
    if (!ReadInput(path, bytes, reason)) return fail(reason);
    const std::string text = TableText(std::move(bytes));
    if (text.empty()) return fail("nothing but a byte-order mark");
    Checker checker(path, text, findings);
    Json::Value root;
    TableReadError error;
    if (!ParseTableText(text, root, error)) {
        // The more helpful finding replaces the parser's message instead of joining it, so a
        // failed parse gives one error.
        if (checker.TrailingComma(error)) return report;
        return fail(error.message, error.line, error.column);
    }
    // The member lookups from here on need an object; JsonCpp does not allow them on an array or a
    // plain value.
    if (!root.isObject()) {
        checker.Add(Severity::Error, "the top level is not an object: the library loads it, but every lookup misses", 0);
        return report;
    }
    // Both syntax checks come before the lists are looked for, so a table with neither list still
    // has its syntax reported.
    checker.StrictSyntax();
    checker.Values(root);
    // One finding in place of the two that List would add for the missing lists.
    if (!root.isMember("items") && !root.isMember("remap_items")) {
        checker.Add(Severity::Warning, "neither \"items\" nor \"remap_items\": every lookup misses");
        return report;
    }
    checker.Items(root);
    checker.Remaps(root);
    report.reachable = checker.Reachable();
    // Also reached when the lists are there but empty, or when every entry in them was passed over
    // or cannot be logged as written.
    if (report.reachable == 0) checker.Add(Severity::Warning, "no entry can be looked up: every lookup misses");
    return report;
}

}  // namespace zelk::table
