#include "Platform/Win32/Win32.h"

#include "TableTool.h"

#include "action_table/ActionTable.h"
#include "action_table/ActionTableFile.h"
#include "action_table/TableDiagnostics.h"
#include "common/ValidUtf8.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>
#include <utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

namespace zelk::table {

namespace {

using kelvo::StringUtil;

// JSON encoding supplies the quotes and the escapes, so a name that itself holds a quote can still
// be pasted into a table.
std::string Quoted(const std::string& text) { return tools::CompactJson(Json::Value(text)); }

// Gives, for example, "t.json:12:5: error: items[3]: " and then the message. Without a known line
// both numbers are left out, and without an entry the list is too. The finished text is made valid
// UTF-8 as a whole, since the file name may hold arbitrary bytes.
std::string Readable(const Finding& finding)
{
    std::string text = finding.file;
    if (finding.line != 0) text += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
    text += finding.severity == Finding::Severity::Error ? ": error: " : ": warning: ";
    if (finding.entry >= 0) text += finding.list + "[" + std::to_string(finding.entry) + "]: ";
    return tools::ValidUtf8(text + finding.message);
}

Json::Value AsJson(const Finding& finding)
{
    Json::Value value;
    value["file"] = finding.file;
    value["severity"] = finding.severity == Finding::Severity::Error ? "error" : "warning";
    value["message"] = finding.message;
    // Entry 0 is a real index, so only a negative value means that there is none.
    if (finding.entry >= 0) {
        value["list"] = finding.list;
        value["entry"] = static_cast<Json::Int64>(finding.entry);
    }
    if (finding.line != 0) {
        value["line"] = static_cast<Json::UInt64>(finding.line);
        value["column"] = static_cast<Json::UInt64>(finding.column);
    }
    return value;
}

// Splits the first line of a diagnostic made with marker characters in place of its texts,
// so that the log is read with the library's own wording.
std::vector<std::string> Pieces(const std::wstring& diagnostic)
{
    const std::string line = StringUtil::ToString(diagnostic.substr(0, diagnostic.find(L'\n')));
    // Begins with one empty piece, so n markers always give n + 1 pieces, even when a marker comes
    // first or last: "a\x01b\x02c" becomes "a", "b", "c".
    std::vector<std::string> pieces(1);
    for (const char c : line) {
        if (c == '\x01' || c == '\x02') pieces.emplace_back();
        else pieces.back() += c;
    }
    return pieces;
}

struct Miss {
    long count = 0;
    std::size_t first = 0;  // order of first appearance
};
// (remap, name or internal name, group)
using MissKey = std::tuple<bool, std::string, std::string>;

// The number of miss diagnostics in text.
std::size_t FindMisses(const std::string& text, std::map<MissKey, Miss>& misses)
{
    // Counts the diagnostics of this text alone, repeats included, whereas misses keeps growing
    // from one call to the next.
    std::size_t found = 0;
    // Holds the text before the name, between name and group, and after the group. The indexes
    // below rely on the diagnostic's first line naming both, in that order.
    static const std::vector<std::string> s_lookup = Pieces(LookupMissDiagnostic(L"\x01", L"\x02"));
    static const std::vector<std::string> s_remap = Pieces(RemapMissDiagnostic(L"\x01"));
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        // Searched for anywhere in the line, so whatever a log puts in front of the diagnostic is
        // ignored.
        std::size_t at = line.find(s_lookup[0]);
        if (at != std::string::npos) {
            const std::size_t name = at + s_lookup[0].size();
            const std::size_t between = line.find(s_lookup[1], name);
            // The last occurrence is taken, so a group that contains the closing text itself is
            // not cut short.
            const std::size_t end = line.rfind(s_lookup[2]);
            // The npos test must come before the sum, which would wrap around otherwise. The last
            // condition keeps end - group from going below zero when the closing text is found
            // only earlier in the line.
            if (between != std::string::npos && end != std::string::npos && end >= between + s_lookup[1].size()) {
                const std::size_t group = between + s_lookup[1].size();
                Miss& miss = misses[MissKey(false, line.substr(name, between - name), line.substr(group, end - group))];
                // The entry is already in the map when its size is read, so the first distinct
                // action gets 1 and the second 2. Later sightings raise only the count.
                if (miss.count++ == 0) miss.first = misses.size();
                ++found;
            }
            continue;
        }
        at = line.find(s_remap[0]);
        if (at != std::string::npos) {
            const std::size_t name = at + s_remap[0].size();
            const std::size_t end = line.rfind(s_remap[1]);
            if (end != std::string::npos && end >= name) {
                Miss& miss = misses[MissKey(true, line.substr(name, end - name), std::string())];
                if (miss.count++ == 0) miss.first = misses.size();
                ++found;
            }
        }
    }
    return found;
}

// At most the bound and one byte, so that more than the bound is seen without reading it all.
bool ReadBounded(std::FILE* file, std::string& bytes, std::string& reason)
{
    char chunk[65536];
    while (bytes.size() <= kTableFileBound) {
        // With exactly the bound already read, this asks for one more byte: getting it proves the
        // input too large, and not getting it means the input just fits.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, kTableFileBound + 1 - bytes.size()));
        // Cleared so that a stale error from an earlier call is not reported as the reason for
        // this one.
        errno = 0;
        const std::size_t got = std::fread(chunk, 1, wanted, file);
        bytes.append(chunk, got);
        // A short read means either the end of the input or an error, and only ferror tells them
        // apart.
        if (got < wanted) {
            if (std::ferror(file)) {
                reason = std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "the read failed");
                return false;
            }
            break;
        }
    }
    if (bytes.size() > kTableFileBound) {
        reason = kTableTooLargeReason;
        return false;
    }
    return true;
}

// Lets unique_ptr close the file on every return. It is not called for a null pointer, so a failed
// open needs no special case.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadInput(const std::string& path, std::string& bytes, std::string& reason)
{
    bytes.clear();
    if (path == "-") {
        if (!ReadBounded(stdin, bytes, reason)) return false;
        if (bytes.empty()) reason = "nothing on standard input";
        return !bytes.empty();
    }
    // The library's own check of the file, so that the tool gives the reason the library gives.
    // A name that is not UTF-8 (which no host can give the library) is left to the system's open:
    // the name's bytes as given, never converted.
    TableReadError refused;
    std::uint64_t size = 0;
    if (utf8::is_valid(path.begin(), path.end()) && !CheckTableFile(StringUtil::ToWString(path), refused, &size)) {
        reason = refused.message;
        return false;
    }
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        reason = std::string("cannot be opened: ") + (errno != 0 ? std::strerror(errno) : "the open failed");
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(size));
    if (!ReadBounded(file.get(), bytes, reason)) return false;
    if (bytes.empty()) reason = "the file is empty";
    return !bytes.empty();
}

int RunCheck(const std::vector<std::string>& files, bool json, std::ostream& out)
{
    int status = 0;
    for (const std::string& file : files) {
        TableReport report = CheckTable(file);
        std::vector<Finding>& findings = report.findings;
        std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
            return std::tie(a.line, a.column) < std::tie(b.line, b.column);
        });
        Json::UInt64 errors = 0;
        Json::UInt64 warnings = 0;
        for (const Finding& finding : findings) {
            const bool error = finding.severity == Finding::Severity::Error;
            (error ? errors : warnings) += 1;
            // The worst finding over all files decides, so a later file with warnings only cannot
            // lower a 2 to a 1.
            status = std::max(status, error ? 2 : 1);
            out << (json ? tools::CompactJson(AsJson(finding)) : Readable(finding)) << '\n';
        }
        if (json) {
            // Every file has one, so a clean file is told from one that was not checked.
            Json::Value summary;
            summary["file"] = file;
            summary["errors"] = errors;
            summary["warnings"] = warnings;
            summary["reachable_entries"] = static_cast<Json::UInt64>(report.reachable);
            out << tools::CompactJson(summary) << '\n';
        } else if (findings.empty()) {
            out << tools::ValidUtf8(file) << ": ok\n";
        }
    }
    return status;
}

int RunLookup(const std::string& file, const std::string& name, const std::string& group, bool remap,
              std::ostream& out, std::ostream& err)
{
    std::string bytes;
    std::string reason;
    ActionTable table;
    // ReadInput sets a reason whenever it fails and leaves it empty on success, so an empty reason
    // below means that LoadBytes failed and the table's own error is shown.
    if (!ReadInput(file, bytes, reason) || !table.LoadBytes(bytes)) {
        err << "zelk-table: the library cannot use the table " << tools::ValidUtf8(file) << ": "
            << (reason.empty() ? table.LoadError() : reason) << "\n";
        return 2;
    }
    // Keyed as LogAction keys it: line feeds read as "#".
    const std::wstring wideName = StringUtil::ToWString(name);
    const std::wstring wideGroup = StringUtil::ToWString(group);
    const ActionTable::Key key(wideName, wideGroup, remap);
    ActionTable::Found found;
    if (!table.Lookup(key, found)) {
        // The very text that LogAction writes to the debugger output and the host log.
        const std::wstring keyName(key.Name());
        // A miss is an answer and not a failure, so it goes to out with status 1, while an
        // unusable table goes to err with status 2.
        out << tools::ValidUtf8(StringUtil::ToString(remap ? RemapMissDiagnostic(keyName)
                                                           : LookupMissDiagnostic(keyName, std::wstring(key.Group()))));
        return 1;
    }
    out << "code " << found.code << ", name " << Quoted(StringUtil::ToString(std::wstring(found.name))) << ", group "
        << Quoted(StringUtil::ToString(std::wstring(found.group))) << "\n";
    return 0;
}

int RunMisses(const std::vector<std::string>& logs, bool json, std::ostream& out, std::ostream& err)
{
    int status = 0;
    std::map<MissKey, Miss> misses;
    for (const std::string& log : logs) {
        std::string text;
        std::string reason;
        if (!ReadInput(log, text, reason)) {
            err << "zelk-table: cannot read the log " << tools::ValidUtf8(log) << ": " << reason << "\n";
            // The remaining logs are still read, and their misses printed, but the status stays 2.
            status = 2;
            continue;
        }
        // A file that is not a host log at all would otherwise pass as one without misses.
        if (FindMisses(text, misses) == 0) err << "zelk-table: no miss diagnostic in " << tools::ValidUtf8(log) << "\n";
    }

    std::vector<std::pair<MissKey, Miss>> ordered(misses.begin(), misses.end());
    // Most frequent first, and ties by first appearance over all logs: counts 3, 5, 3 in order of
    // appearance print as 5, then the earlier 3, then the later one.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
    });
    for (const auto& [key, miss] : ordered) {
        const auto& [remap, name, group] = key;
        // Pasted into the table as it is; "code" (and a remap's target) left for the team.
        Json::Value entry;
        if (remap) entry["internal_name"] = name;
        // A default Json::Value is null, which marks the members still to be filled in.
        entry["name"] = remap ? Json::Value() : Json::Value(name);
        entry["group"] = remap ? Json::Value() : Json::Value(group);
        entry["code"] = Json::Value();
        const char* list = remap ? "remap_items" : "items";
        if (json) {
            Json::Value value;
            value["count"] = static_cast<Json::Int64>(miss.count);
            value["list"] = list;
            value["entry"] = entry;
            out << tools::CompactJson(value) << '\n';
        } else {
            // In the table's own order of members.
            std::string text = "{";
            // Spelled out by hand because Json::Value keeps its members sorted by name, which
            // would put "code" first.
            if (remap) text += "\"internal_name\": " + Quoted(name) + ", \"name\": null, \"group\": null";
            else text += "\"name\": " + Quoted(name) + ", \"group\": " + Quoted(group);
            out << miss.count << " missing from \"" << list << "\": " << text << ", \"code\": null}\n";
        }
    }
    // Misses alone give 1, and the 2 of an unreadable log is kept.
    if (status == 0 && !ordered.empty()) status = 1;
    return status;
}

}  // namespace zelk::table
