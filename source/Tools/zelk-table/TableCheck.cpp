#include "Platform/Win32/Win32.h"

#include "TableTool.h"

#include "action_table/ActionTableFile.h"
#include "common/ValidUtf8.h"
#include "kelvo/FileSystem.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <regex>
#include <utility>

namespace zelk::table {

namespace {

using kelvo::StringUtil;
using Severity = Finding::Severity;

std::string Quoted(const std::string& text) { return tools::CompactJson(Json::Value(text)); }

// The checks of one table's text; every finding names the entry and, where the parser kept
// one, the position.
class Checker {
public:
    Checker(const std::string& file, const std::string& text, std::vector<Finding>& findings)
        : m_file(file), m_text(text), m_findings(findings)
    {
    }

    void Add(Severity severity, const std::string& message, std::size_t offset = std::string::npos,
             const std::string& list = std::string(), long entry = -1)
    {
        Finding finding;
        finding.severity = severity;
        finding.file = m_file;
        finding.list = list;
        finding.entry = entry;
        finding.message = message;
        if (offset != std::string::npos) LineAndColumn(m_text, offset, finding.line, finding.column);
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
        } catch (const std::exception&) {
            return;  // the library's reader went deeper; nothing more to say
        }
        std::smatch match;
        static const std::regex s_report(R"(\* Line (\d+), Column (\d+)\n  ([^\n]*))");
        if (!std::regex_search(errors, match, s_report)) {
            Add(Severity::Warning, "strict JSON rejects this text");
            return;
        }
        const std::size_t offset = OffsetOf(std::stoul(match[1].str()), std::stoul(match[2].str()));
        std::string what = match[3].str();
        if (m_text.compare(offset, 2, "/*") == 0) what = "an unclosed comment after the document";
        else if (what.rfind("Extra non-whitespace", 0) == 0) what = "text after the document";
        Add(Severity::Warning, "the library accepts, but strict JSON rejects: " + what, offset);
    }

    // Leading zeros and raw control characters, which neither JsonCpp reader rejects.
    void Values(const Json::Value& value)
    {
        if (value.isArray() || value.isObject()) {
            for (const Json::Value& item : value) Values(item);
            return;
        }
        const auto start = static_cast<std::size_t>(value.getOffsetStart());
        const auto limit = static_cast<std::size_t>(value.getOffsetLimit());
        if (limit <= start || limit > m_text.size()) return;
        if (value.isString()) {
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
            std::size_t digits = m_text[start] == '-' ? start + 1 : start;
            if (limit - digits > 1 && m_text[digits] == '0' && m_text[digits + 1] >= '0' && m_text[digits + 1] <= '9')
                Add(Severity::Warning, "the library accepts, but strict JSON rejects: a number with a leading zero",
                    start);
        }
    }

    void Items(const Json::Value& root)
    {
        const Json::Value* items = List(root, "items", "every lookup of an action misses");
        if (!items) return;
        for (Json::ArrayIndex i = 0; i < items->size(); ++i) {
            const Json::Value& entry = (*items)[i];
            std::string name;
            std::string group;
            uint64_t code = 0;
            if (!Entry(entry, "items", i) || !Text(entry, "name", "items", i, name) ||
                !Text(entry, "group", "items", i, group) || !Code(entry, "items", i, code))
                continue;
            const auto key = std::make_pair(name, group);
            const auto earlier = m_items.find(key);
            if (earlier != m_items.end()) {
                Add(Severity::Warning,
                    "(" + Quoted(name) + ", " + Quoted(group) + ") is already entry " + std::to_string(earlier->second.first) +
                        ": this entry is never reached",
                    Start(entry), "items", i);
                continue;
            }
            m_items.emplace(key, std::make_pair(i, code));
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
        const bool haveItems = root["items"].isArray();
        std::map<std::string, Json::ArrayIndex> seen;
        for (Json::ArrayIndex i = 0; i < remaps->size(); ++i) {
            const Json::Value& entry = (*remaps)[i];
            std::string internalName;
            std::string name;
            std::string group;
            uint64_t code = 0;
            // The library reads them in this order and passes over the entry at the first bad one.
            if (!Entry(entry, "remap_items", i) || !Text(entry, "internal_name", "remap_items", i, internalName) ||
                !Code(entry, "remap_items", i, code) || !Text(entry, "name", "remap_items", i, name) ||
                !Text(entry, "group", "remap_items", i, group))
                continue;
            const auto earlier = seen.find(internalName);
            if (earlier != seen.end()) {
                Add(Severity::Warning,
                    "internal name " + Quoted(internalName) + " is already entry " + std::to_string(earlier->second) +
                        ": this entry is never reached",
                    Start(entry), "remap_items", i);
                continue;
            }
            seen.emplace(internalName, i);
            if (!haveItems) continue;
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

private:
    static std::size_t Start(const Json::Value& value) { return static_cast<std::size_t>(value.getOffsetStart()); }

    std::size_t OffsetOf(std::size_t line, std::size_t column) const
    {
        std::size_t offset = 0;
        for (std::size_t at = 1; at < line && offset < m_text.size(); ++offset) {
            if (m_text[offset] == '\n') ++at;
        }
        return std::min(offset + column - 1, m_text.size());
    }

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

    bool Entry(const Json::Value& entry, const char* list, Json::ArrayIndex i)
    {
        if (entry.isObject()) return true;
        Add(Severity::Warning, "not an object: the library passes over it", Start(entry), list, i);
        return false;
    }

    // A text member as the library reads it: absent (or null) reads as empty, anything but a
    // string makes the library pass over the entry.
    bool Text(const Json::Value& entry, const char* key, const char* list, Json::ArrayIndex i, std::string& out)
    {
        const Json::Value& member = entry[key];
        if (member.isNull()) {
            Add(Severity::Warning, std::string("no \"") + key + "\": it reads as empty", Start(entry), list, i);
            out.clear();
            return true;
        }
        if (!member.isString()) {
            Add(Severity::Warning, std::string("\"") + key + "\" is not a string: the library passes over this entry",
                Start(member), list, i);
            return false;
        }
        out = member.asString();
        if (out.find('\n') != std::string::npos) {
            Add(Severity::Warning,
                std::string("\"") + key + "\" holds a line feed, which the library turns into \"#\": it can never be "
                                          "logged as written",
                Start(member), list, i);
        } else if (StringUtil::ToString(StringUtil::ToWString(out)) != out) {
            Add(Severity::Warning,
                std::string("\"") + key + "\" is not valid UTF-8: it can never be logged as written", Start(member),
                list, i);
        }
        return true;
    }

    bool Code(const Json::Value& entry, const char* list, Json::ArrayIndex i, uint64_t& out)
    {
        const Json::Value& member = entry["code"];
        if (member.isNull()) {
            Add(Severity::Warning, "no \"code\": it reads as 0", Start(entry), list, i);
            out = 0;
            return true;
        }
        if (!member.isUInt64()) {
            Add(Severity::Warning,
                "\"code\" is not a whole number from 0 to 2^64-1: the library passes over this entry", Start(member),
                list, i);
            return false;
        }
        out = member.asUInt64();
        return true;
    }

    std::string m_file;
    const std::string& m_text;
    std::vector<Finding>& m_findings;
    // The reached entries of "items": (name, group) to index and code; code to index.
    std::map<std::pair<std::string, std::string>, std::pair<Json::ArrayIndex, uint64_t>> m_items;
    std::map<uint64_t, Json::ArrayIndex> m_codes;
};

}  // namespace

std::vector<Finding> CheckTable(const std::string& path)
{
    std::vector<Finding> findings;
    // Exactly the library's reading: the platform library's bytes, the mark skipped, its parser.
    const std::string text = TableText(kelvo::FileUtility::Load(StringUtil::ToWString(path)));
    Checker checker(path, text, findings);
    Json::Value root;
    TableReadError error;
    if (!ParseTableText(text, root, error)) {
        Finding finding;
        finding.severity = Severity::Error;
        finding.file = path;
        finding.line = error.line;
        finding.column = error.column;
        finding.message = error.message;
        findings.push_back(finding);
        return findings;
    }
    if (!root.isObject()) {
        checker.Add(Severity::Error, "the top level is not an object: the library loads it, but every lookup misses", 0);
        return findings;
    }
    checker.StrictSyntax();
    checker.Values(root);
    checker.Items(root);
    checker.Remaps(root);
    return findings;
}

}  // namespace zelk::table
