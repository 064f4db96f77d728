/*
 * Runs the table checker, the lookup and the miss counter in the test's own process, on small
 * files written to a temporary folder, and compares findings, exit statuses and printed text word
 * for word. Two tests also load the same file into ActionTable, the library's own reader, so that
 * the checker's verdict is held against what a lookup really finds and not just against expected
 * strings. Findings pass through one formatter first, which makes a changed message, position or
 * entry number show up as a plain string difference. The statuses follow one pattern: 0 for found
 * or nothing missing, 1 for a miss, 2 for input that cannot be used.
 */
#include "Platform/Win32/Win32.h"

#include "TableTool.h"
#include "TempFiles.h"
#include "action_table/ActionTable.h"
#include "action_table/ActionTableFile.h"
#include "kelvo/StringUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zelk::table {
namespace {

using kelvo::StringUtil;

// "error|warning list[entry] line:column message", position and entry left out where absent.
std::vector<std::string> Summaries(const std::vector<Finding>& findings)
{
    std::vector<std::string> lines;
    for (const Finding& f : findings) {
        std::string line = f.severity == Finding::Severity::Error ? "error" : "warning";
        // Entry 0 is a real entry, so absence is a negative number here. Lines count from 1, which
        // leaves 0 free to mean "no position" in the test below.
        if (f.entry >= 0) line += " " + f.list + "[" + std::to_string(f.entry) + "]";
        if (f.line != 0) line += " " + std::to_string(f.line) + ":" + std::to_string(f.column);
        lines.push_back(line + " " + f.message);
    }
    return lines;
}

// gtest builds a new fixture object for each test, so tests do not share a folder. Within one
// test, writing a name again is expected to replace the file, which the loop over "case.json"
// relies on.
class ZelkTableTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        // The checker and the commands take a narrow path while ActionTable::Load takes a wide
        // one, so tests that use both convert this result back with ToWString.
        return StringUtil::ToString(m_folder.Write(name, text));
    }
    test::TempFolder m_folder;
};

// One entry, or one stretch of text, for each thing the checker must see; the rest is clean.
const char kBrokenEntries[] = "// comments are no finding\n"
                              "{\"items\": [\n"
                              "{\"name\": \"Open\", \"group\": \"File\", \"code\": 1},\n"
                              "{\"name\": \"Open\", \"group\": \"File\", \"code\": 2},\n"
                              "{\"name\": \"Save\", \"group\": \"File\", \"code\": 1},\n"
                              "\"text\",\n"
                              "{\"name\": [\"Typed\"], \"group\": \"File\", \"code\": 3},\n"
                              "{\"name\": \"Minus\", \"group\": \"File\", \"code\": -4},\n"
                              "{\"name\": \"Half\", \"group\": \"File\", \"code\": 2.5},\n"
                              "{\"group\": \"NoName\", \"code\": 5},\n"
                              "{\"name\": \"NoCode\", \"group\": \"File\"},\n"
                              "{\"name\": \"Two\\nLines\", \"group\": \"File\", \"code\": 6},\n"
                              "{\"name\": \"Zero\", \"group\": \"File\", \"code\": 07},\n"
                              "{\"name\": \"Raw\tTab\", \"group\": \"File\", \"code\": 8},\n"
                              "{\"name\": \"Minus\", \"group\": \"File\", \"code\": 9}\n"
                              "],\n"
                              "\"remap_items\": [\n"
                              "{\"internal_name\": \"int.open\", \"name\": \"Open\", \"group\": \"File\", \"code\": 1},\n"
                              "{\"internal_name\": \"int.open\", \"name\": \"Save\", \"group\": \"File\", \"code\": 1},\n"
                              "{\"internal_name\": \"int.lost\", \"name\": \"Lost\", \"group\": \"File\", \"code\": 1},\n"
                              "{\"internal_name\": \"int.other\", \"name\": \"Open\", \"group\": \"File\", \"code\": 2},\n"
                              "{\"internal_name\": \"int.typed\", \"name\": \"Open\", \"group\": 7, \"code\": 1}\n"
                              "]} tail";

// Positions follow from the layout of the text above: items[n] stands on line n + 3 and
// remap_items[n] on line n + 18, so a line added or moved there shifts the expectations. Columns
// count from 1: in items[5] the value -4 starts at column 44. The findings about strict JSON carry
// a position but no entry.
TEST_F(ZelkTableTest, CheckReportsEachEntryTheLibraryPassesOverOrNeverReaches)
{
    // items[12] has the same name and group as items[5] yet no finding is expected for it:
    // items[5] is passed over for its negative code, so the pair is still free when entry 12
    // comes.
    const std::vector<std::string> expected = {
        "warning items[1] 4:1 (\"Open\", \"File\") is already entry 0: this entry is never reached",
        "warning items[2] 5:1 code 1 is also entry 0's, a different action",
        "warning items[3] 6:1 not an object: the library passes over it",
        "warning items[4] 7:10 \"name\" is not a string: the library passes over this entry",
        "warning items[5] 8:44 \"code\" is not a whole number from 0 to 2^64-1: the library passes over this entry",
        "warning items[6] 9:43 \"code\" is not a whole number from 0 to 2^64-1: the library passes over this entry",
        "warning items[7] 10:1 no \"name\": it reads as empty",
        "warning items[8] 11:1 no \"code\": it reads as 0",
        "warning items[9] 12:10 \"name\" holds a line feed, which the library turns into \"#\": it can never be logged "
        "as written",
        "warning 13:43 the library accepts, but strict JSON rejects: a number with a leading zero",
        "warning 14:14 the library accepts, but strict JSON rejects: a raw control character (0x09) in a string",
        "warning remap_items[1] 19:1 internal name \"int.open\" is already entry 0: this entry is never reached",
        "warning remap_items[2] 20:1 its target (\"Lost\", \"File\") is not in \"items\"",
        "warning remap_items[3] 21:1 its code 2 differs from 1, the code of its target in \"items\" (entry 0)",
        "warning remap_items[4] 22:57 \"group\" is not a string: the library passes over this entry",
        "warning 23:4 the library accepts, but strict JSON rejects: text after the document",
    };
    // An entry may have a warning and still count as reachable: remap_items[2] and [3] are found
    // by their internal names although their targets are wrong. Duplicates, entries passed over
    // and items[9], whose name holds a line feed, do not count.
    const TableReport report = CheckTable(Write("entries.json", kBrokenEntries));
    // items 0, 2, 7, 8, 10, 11 and 12; remap_items 0, 2 and 3.
    EXPECT_EQ(10u, report.reachable);
    // Compared as multisets, so the order of the findings is left open here but a finding reported
    // twice, or once too few, still fails.
    std::vector<std::string> actual = Summaries(report.findings);
    std::multiset<std::string> actualSet(actual.begin(), actual.end());
    EXPECT_EQ(std::multiset<std::string>(expected.begin(), expected.end()), actualSet);
}

// Ties the checker's wording to the library's behaviour: unreached entries are recognised by
// phrases in their messages, so rewording "passes over" or "never reached" in the checker breaks
// this test too.
TEST_F(ZelkTableTest, EveryEntryTheCheckerCallsReachedIsWhatTheLibraryFinds)
{
    const std::string path = Write("entries.json", kBrokenEntries);
    // Holds entry numbers of "items" alone, since "remap_items" numbers its entries from 0 as well
    // and the two would mix.
    std::set<long long> unreached;
    for (const Finding& f : CheckTable(path).findings) {
        if (f.list == "items" && (f.message.find("passes over") != std::string::npos ||
                                  f.message.find("never reached") != std::string::npos))
            unreached.insert(f.entry);
    }
    ActionTable table;
    ASSERT_TRUE(table.Load(StringUtil::ToWString(path)));
    // Every entry with text members: a reached one is what the lookup finds; an unreached one is not.
    const struct {
        // Entries 3, 4 and 9 are left out of this table: the first is no object, the second has no
        // text for a name, and the third has a name with a line feed.
        long long entry;
        const wchar_t* name;
        const wchar_t* group;
        // The code that identifies this very entry. An entry that is not reached must not give it
        // back, even where another entry answers for the same name and group.
        uint64_t code;
    } entries[] = {{0, L"Open", L"File", 1},      {1, L"Open", L"File", 2},  {2, L"Save", L"File", 1},
                   {5, L"Minus", L"File", 4},      {6, L"Half", L"File", 2},  {7, L"", L"NoName", 5},
                   {8, L"NoCode", L"File", 0},     {10, L"Zero", L"File", 7}, {11, L"Raw\tTab", L"File", 8},
                   {12, L"Minus", L"File", 9}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        // None of the listed codes is UINT64_MAX, so a lookup that reports success without setting
        // the code cannot pass for a match.
        uint64_t code = UINT64_MAX;
        const bool found = table.LookupFnCode(e.name, e.group, code);
        // An unreached entry may miss or may find another one. Looking up Open in File gives code
        // 1 from entry 0, so entry 1 with code 2 counts as not found; Minus gives 9 from entry 12,
        // not the 4 listed for entry 5.
        EXPECT_EQ(unreached.count(e.entry) == 0, found && code == e.code);
    }
}

TEST_F(ZelkTableTest, CheckErrorsAreExactlyTheTablesTheLibraryCannotLoad)
{
    // Its length matters: the entry is 44 characters, so in the last case the open comment starts
    // after 11 + 44 + 21 characters and one space, at column 78. Changing this text moves that
    // position.
    const std::string entry = "{\"name\": \"Open\", \"group\": \"File\", \"code\": 1}";
    const std::string none = "no entry can be looked up: every lookup misses";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> findings;
        // Counts entries that a lookup can find, not correct ones. The misspelt entry counts as 1
        // although it reads with an empty name and code 0, and a remap without its target counts
        // as well.
        std::size_t reachable;
    } cases[] = {
        {"clean", "{\"items\": [" + entry + "], \"remap_items\": []}", {}, 1},
        {"byte-order mark", "\xEF\xBB\xBF{\"items\": [" + entry + "], \"remap_items\": []}", {}, 1},
        {"mark then an error", "\xEF\xBB\xBF{\n\"items\" []}", {"error 2:9 not JSON: Missing ':' after object member name"}, 0},
        {"trailing comma", "{\"items\": [1, ]}",
         {"error 1:13 not JSON: a trailing comma before ']' (JSON allows no comma after the last element)"}, 0},
        {"trailing comma in an entry", "{\"items\": [{\"code\": 1,\n}]}",
         {"error 1:22 not JSON: a trailing comma before '}' (JSON allows no comma after the last member)"}, 0},
        {"a comma, then a missing value", "{\"items\": [1, , 2]}",
         {"error 1:15 not JSON: Syntax error: value, object or array expected"}, 0},
        {"only a mark", "\xEF\xBB\xBF", {"error nothing but a byte-order mark"}, 0},
        {"too deep", "{\"items\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
         {"error not usable: Exceeded stackLimit in readValue()."}, 0},
        {"array at the top", "[]", {"error 1:1 the top level is not an object: the library loads it, but every lookup misses"}, 0},
        {"no lists", "{\"Items\": [" + entry + "]}", {"warning neither \"items\" nor \"remap_items\": every lookup misses"}, 0},
        {"no items", "{\"remap_items\": []}", {"warning no \"items\" list: every lookup of an action misses", "warning " + none}, 0},
        {"empty lists", "{\"items\": [], \"remap_items\": []}", {"warning " + none}, 0},
        {"lists of the wrong type", "{\"items\": {}, \"remap_items\": []}",
         {"warning 1:11 \"items\" is not an array: every lookup of an action misses", "warning " + none}, 0},
        {"every entry passed over", "{\"items\": [{\"name\": \"Open\", \"group\": \"File\", \"code\": \"1\"}], \"remap_items\": []}",
         {"warning items[0] 1:54 \"code\" is not a whole number from 0 to 2^64-1: the library passes over this entry",
          "warning " + none}, 0},
        {"only a remap item", "{\"items\": [], \"remap_items\": [{\"internal_name\": \"i\", \"name\": \"a\", \"group\": \"b\", \"code\": 1}]}",
         {"warning remap_items[0] 1:31 its target (\"a\", \"b\") is not in \"items\""}, 1},
        {"misspelt members", "{\"items\": [{\"Name\": \"Open\", \"group\": \"File\", \"cod\": 1, \"Group\": \"x\"}], \"remap_items\": []}",
         {"warning items[0] 1:65 unknown member \"Group\" (the nearest known one is \"group\"): the library ignores it",
          "warning items[0] 1:21 unknown member \"Name\" (the nearest known one is \"name\"): the library ignores it",
          "warning items[0] 1:53 unknown member \"cod\" (the nearest known one is \"code\"): the library ignores it",
          "warning items[0] 1:12 no \"name\": it reads as empty", "warning items[0] 1:12 no \"code\": it reads as 0"}, 1},
        {"unclosed comment", "{\"items\": [" + entry + "], \"remap_items\": []} /* open",
         {"warning 1:78 the library accepts, but strict JSON rejects: an unclosed comment after the document"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("case.json", c.text);
        const TableReport report = CheckTable(path);
        // Here the order is part of the expectation, unlike in the multiset comparison above. The
        // misspelt members, for example, are expected as Group, Name, cod, which is not their
        // order in the text.
        EXPECT_EQ(c.findings, Summaries(report.findings));
        EXPECT_EQ(c.reachable, report.reachable);
        // The first finding decides, which is enough because each case expecting an error expects
        // that one finding alone.
        const bool error = !c.findings.empty() && c.findings.front().rfind("error", 0) == 0;
        ActionTable table;
        // Load must succeed when no error is expected, and also for the one error that is no load
        // failure: an array at the top level loads but answers no lookup. The short circuit
        // matters, since front() on an empty list is undefined and is reached here only when there
        // is an error.
        EXPECT_EQ(!error || c.findings.front().find("top level") != std::string::npos,
                  table.Load(StringUtil::ToWString(path)));
    }
}

// zelk-table reads the file itself, by the name's bytes, and tells apart why it has nothing to check.
TEST_F(ZelkTableTest, CheckTellsWhyAFileCannotBeUsed)
{
    // Both lists are present, because leaving one out would bring a warning and the file would no
    // longer count as clean.
    const std::string clean = "{\"items\": [{\"name\": \"Open\", \"group\": \"File\", \"code\": 1}], \"remap_items\": []}";
    const std::string folder = m_folder.Path().string();
    // A name that is not UTF-8 opens as the system names it.
    const std::string oddName = folder + "/table\xFF\xFE.json";
    test::WriteBytes(std::filesystem::path(oddName), clean);
    const std::string large = Write("large.json", "");
    // One byte over the bound is the smallest size that must be refused: 134217729 bytes.
    // resize_file extends the empty file with zero bytes, so the test need not build such a text
    // in memory.
    std::filesystem::resize_file(std::filesystem::path(large), kTableFileBound + 1);
    struct Case {
        std::string path;
        std::string finding;  // how the one finding begins; "" when the file is checked and clean
    };
    // A vector and not an array, since the device cases are added below only where those paths
    // exist.
    std::vector<Case> cases = {
        {oddName, ""},
        {Write("empty.json", ""), "error the file is empty"},
        {folder + "/missing.json", "error no such file"},
        {folder, "error a directory, not a file"},
        {large, "error larger than 134217728 bytes, the most a table may hold"},
    };
    // Devices and unreadable files as Linux shows them.
    if (std::filesystem::exists("/dev/zero")) cases.push_back({"/dev/zero", "error not a regular file"});
    // (The system's reason follows: under Wine another than on Linux.)
    if (std::filesystem::exists("/proc/self/mem")) cases.push_back({"/proc/self/mem", "error cannot be read: "});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<std::string> findings = Summaries(CheckTable(c.path).findings);
        if (c.finding.empty()) {
            EXPECT_EQ(std::vector<std::string>{}, findings);
        } else {
            // Guards the index on the next line. Being an ASSERT it leaves the whole test, so the
            // remaining cases and the lookups after the loop do not run once it fails.
            ASSERT_EQ(1u, findings.size());
            // rfind with start position 0 tests for a prefix, which lets the system's own reason
            // follow "cannot be read: " in whatever words it uses.
            EXPECT_EQ(0u, findings[0].rfind(c.finding, 0)) << findings[0];
        }
    }
    std::ostringstream out;
    std::ostringstream err;
    // The lookup must treat files as the check does: the oddly named file opens and gives 0, while
    // the folder gives 2 with the same reason on the error stream.
    EXPECT_EQ(0, RunLookup(oddName, "Open", "File", false, out, err)) << err.str();
    EXPECT_EQ(2, RunLookup(folder, "Open", "File", false, out, err));
    EXPECT_NE(std::string::npos, err.str().find("a directory, not a file"));
}

// The bound itself is read (what the check then says is about the text, not its size); one byte
// more is refused, and a FIFO is refused without waiting for a writer.
TEST_F(ZelkTableTest, CheckReadsAFileOfTheBoundAndRefusesAFifo)
{
    const std::string atBound = Write("at-bound.json", "{}");
    std::filesystem::resize_file(std::filesystem::path(atBound), kTableFileBound);
    // The file is now "{}" followed by zero bytes, so findings about its text are expected and
    // allowed; just the complaint about size must be absent.
    for (const std::string& finding : Summaries(CheckTable(atBound).findings))
        EXPECT_EQ(std::string::npos, finding.find("larger than")) << finding;
    // The same file grows by a single byte, so nothing but the bound separates this result from
    // the one before.
    std::filesystem::resize_file(std::filesystem::path(atBound), kTableFileBound + 1);
    EXPECT_EQ(std::vector<std::string>{"error larger than 134217728 bytes, the most a table may hold"},
              Summaries(CheckTable(atBound).findings));
    std::filesystem::remove(std::filesystem::path(atBound));

    const std::filesystem::path fifo = m_folder.Path() / "fifo.json";
    // GTEST_SKIP returns from the test, so a check that should run on every system has to stand
    // above this line.
    if (!test::MakeFifo(fifo)) GTEST_SKIP() << "no FIFOs here";
    // On POSIX a plain open of a FIFO for reading blocks until a writer comes, and there is none
    // here: a checker that opened it that way would hang the test instead of failing it.
    EXPECT_EQ(std::vector<std::string>{"error not a regular file"}, Summaries(CheckTable(fifo.string()).findings));
}

// A remap whose internal name can never be logged is not reachable; the remaps after it are.
TEST_F(ZelkTableTest, OneUnloggableRemapLeavesTheNextReachable)
{
    // In the raw string the first internal name holds a real line break, not the escape \n, and
    // the library's reader accepts that.
    const std::string path = Write("remaps.json", R"({"items": [{"name": "Open", "group": "File", "code": 1}],
"remap_items": [
  {"internal_name": "two
lines", "name": "Open", "group": "File", "code": 1},
  {"internal_name": "int.open", "name": "Open", "group": "File", "code": 1}
]})");
    const TableReport report = CheckTable(path);
    // One item and the second remap make 2. Stopping at the bad remap would give 1, and counting
    // it would give 3.
    EXPECT_EQ(2u, report.reachable);
}

// Shows that line feeds become "#" on both sides: the name asked for, "Two\nLines", matches the
// stored "Two#Lines", and the stored remap name with its line feed is printed as "X#Y".
TEST_F(ZelkTableTest, LookupPrintsWhatLogActionRecordsOrItsDiagnostic)
{
    const std::string path = Write("table.json", "{\"items\": [{\"name\": \"Two#Lines\", \"group\": \"File\", \"code\": 4}],"
                                                 " \"remap_items\": [{\"internal_name\": \"int.x\", \"name\": \"X\\nY\","
                                                 " \"group\": \"G\", \"code\": 12}]}");
    // Built from the same kind of text macros as the rest of the build uses, so the expected
    // diagnostic follows their values and holds no copy of them.
    const std::string contact = "Anything not clear please contact " ZELK_MAINTAINER_CONTACT_1_TEXT
                                " or " ZELK_MAINTAINER_CONTACT_2_TEXT ".\n";
    const struct {
        const char* name;
        const char* group;
        bool remap;
        int status;
        std::string out;
    } cases[] = {
        {"Two\nLines", "File", false, 0, "code 4, name \"Two#Lines\", group \"File\"\n"},
        {"Two", "File", false, 1,
         "When log by ZelkClient, we didn't find fnCode of {name:\"Two\", group: \"File\"}.\n"
         "Please add one item in data\\ZelkActionTable.json." + contact},
        {"int.x", "", true, 0, "code 12, name \"X#Y\", group \"G\"\n"},
        {"int\ny", "", true, 1,
         "When log by ZelkClient, we tried to replace \"int#y\" but not find candidate item in lookup table.\n"
         "Please add one remap_item in data\\ZelkActionTable.json." + contact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(c.status, RunLookup(path, c.name, c.group, c.remap, out, err));
        EXPECT_EQ(c.out, out.str());
        // A miss is an answer, not a failure: its diagnostic belongs on the output stream with
        // status 1, and the error stream stays empty.
        EXPECT_EQ("", err.str());
    }
    std::ostringstream out;
    std::ostringstream err;
    // An unusable table is the opposite case: status 2, nothing on the output stream and the
    // reason on the error stream.
    EXPECT_EQ(2, RunLookup(Write("bad.json", "{"), "a", "b", false, out, err));
    EXPECT_EQ("", out.str());
    EXPECT_NE(std::string::npos, err.str().find("not JSON"));
}

TEST_F(ZelkTableTest, MissesCountsEachMissingActionAndPrintsTheEntryToAdd)
{
    // Has CRLF line ends and a second line of advice, while the other two diagnostics end in a
    // plain line feed. Both kinds must be recognised, and the advice must not count as another
    // miss.
    const std::string lookupMiss = "When log by ZelkClient, we didn't find fnCode of {name:\"Roof\", group: \"Draw\"}.\r\n"
                                   "Please add one item in data\\ZelkActionTable.json.Anything ...\r\n";
    const std::string remapMiss =
        "When log by ZelkClient, we tried to replace \"cmd.x\" but not find candidate item in lookup table.\n";
    const std::string other = "When log by ZelkClient, we didn't find fnCode of {name:\"Door\", group: \"Draw\"}.\n";
    const std::string first = Write("a.log", "noise\n" + remapMiss + lookupMiss + "Out_Of_Memory\n");
    // Counts add up over the files: Roof is missed once in the first and twice here, which makes
    // 3, while cmd.x and Door come to 1 each.
    const std::string second = Write("b.log", lookupMiss + other + lookupMiss);

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(1, RunMisses({first, second}, false, out, err));
    // The highest count is expected first, although cmd.x stands before Roof in the first file. Of
    // the two counted once, cmd.x, which is met first, comes before Door. A null marks a value the
    // log cannot supply.
    EXPECT_EQ("3 missing from \"items\": {\"name\": \"Roof\", \"group\": \"Draw\", \"code\": null}\n"
              "1 missing from \"remap_items\": {\"internal_name\": \"cmd.x\", \"name\": null, \"group\": null, \"code\": null}\n"
              "1 missing from \"items\": {\"name\": \"Door\", \"group\": \"Draw\", \"code\": null}\n",
              out.str());

    std::ostringstream json;
    EXPECT_EQ(1, RunMisses({second}, true, json, err));
    // The members are in alphabetical order here, code before group before name, unlike in the
    // plain text form above.
    EXPECT_EQ("{\"count\":2,\"entry\":{\"code\":null,\"group\":\"Draw\",\"name\":\"Roof\"},\"list\":\"items\"}\n"
              "{\"count\":1,\"entry\":{\"code\":null,\"group\":\"Draw\",\"name\":\"Door\"},\"list\":\"items\"}\n",
              json.str());
    // Has to stand before the next calls: they write to this same stream, which is never cleared.
    EXPECT_EQ("", err.str());

    std::ostringstream none;
    // Without a miss the status is 0 and the output stays empty, so the remark that no diagnostic
    // was found goes to the error stream, where it cannot be taken for a result.
    EXPECT_EQ(0, RunMisses({Write("c.log", "nothing missing\n")}, false, none, err));
    EXPECT_EQ("", none.str());
    EXPECT_NE(std::string::npos, err.str().find("no miss diagnostic in")) << err.str();
    EXPECT_EQ(2, RunMisses({StringUtil::ToString(m_folder.Wide())}, false, none, err));
    EXPECT_NE(std::string::npos, err.str().find("a directory, not a file"));
}

}  // namespace
}  // namespace zelk::table
