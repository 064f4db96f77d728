#include "Platform/Win32/Win32.h"

#include "TempFiles.h"
#include "action_table/ActionTable.h"
#include "action_table/ActionTableFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

namespace zelk {
namespace {

// Every entry that a lookup must pass over sits before the one it must find.
const char kTable[] = R"(// comments are allowed
{
  "items": [
    {"name": "Open", "group": "File", "code": 1},
    {"name": "Open", "group": "File", "code": 2},
    {"name": "Save", "group": "Other", "code": 3},
    {"name": "Save", "group": "File", "code": 4},
    {"name": "NoCode", "group": "File"},
    {"group": "NoName", "code": 5},
    {"name": {"x": 1}, "group": "Typed", "code": 6},
    {"name": "Typed", "group": ["File"], "code": 6},
    {"name": "Typed", "group": "File", "code": -1},
    {"name": "Typed", "group": "File", "code": 2.5},
    {"name": "Typed", "group": "File", "code": "7"},
    {"name": "Typed", "group": "File", "code": 8},
    "not an entry",
    {"name": "Big", "group": "File", "code": 18446744073709551615},
    {"name": "Whole", "group": "File", "code": 12.0},
    {"name": "\u6253\u5f00", "group": "\u6587\u4ef6", "code": 9}
  ],
  /* a block comment */
  "remap_items": [
    {"internal_name": "int.open", "name": "Open", "group": "File", "code": 11},
    {"internal_name": "int.open", "name": "Other", "group": "X", "code": 12},
    {"internal_name": "int.bare"},
    {"internal_name": "int.typed", "name": ["x"], "code": 1},
    {"internal_name": "int.typed", "name": "Good", "code": -3},
    {"internal_name": "int.typed", "name": "Good", "code": 13},
    {"internal_name": 5, "name": "Number"}
  ]
})";

class ActionTableTest : public ::testing::Test {
protected:
    test::TempFolder m_folder;
};

TEST_F(ActionTableTest, LookupTakesTheFirstEntryMatchingNameAndGroup)
{
    ActionTable* table = ActionTable::GetInstance();
    ASSERT_TRUE(table->Load(m_folder.Write("table.json", kTable)));

    // An absent field and a field of the wrong type differ: NoCode has no code and is found with
    // 0, and the entry without a name answers to the empty name. A wrong type rules the entry out,
    // so Typed/File passes over the object name, the array group, -1, 2.5 and "7" before it gives
    // 8. 12.0 counts as the whole number 12. Save/File gives 4 because the earlier Save belongs to
    // another group.
    const struct {
        const wchar_t* name;
        const wchar_t* group;
        bool found;
        uint64_t code;
    } cases[] = {
        {L"Open", L"File", true, 1},
        {L"open", L"File", false, 0},
        {L"Open ", L"File", false, 0},
        {L"Save", L"File", true, 4},
        {L"NoCode", L"File", true, 0},
        {L"", L"NoName", true, 5},
        {L"Typed", L"File", true, 8},
        {L"Big", L"File", true, std::numeric_limits<uint64_t>::max()},
        {L"Whole", L"File", true, 12},
        {L"\u6253\u5F00", L"\u6587\u4EF6", true, 9},
        {L"Missing", L"File", false, 0},
        {L"Open", L"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "name \"" << c.name << "\", group \"" << c.group << "\"");
        // No entry has the code 777, so a value still standing after the call proves that nothing
        // was written; 0 would not do, since NoCode is found with it.
        uint64_t code = 777;
        EXPECT_EQ(c.found, table->LookupFnCode(c.name, c.group, code));
        EXPECT_EQ(c.found ? c.code : 777u, code) << "the out argument is written only on a match";
    }
}

// Name and group are matched each as a whole: no way of splitting one entry's pair differently,
// nor a separator inside a text, may make it answer for another pair.
TEST_F(ActionTableTest, AnEntryAnswersOnlyForItsOwnNameAndGroup)
{
    ActionTable* table = ActionTable::GetInstance();
    ASSERT_TRUE(table->Load(m_folder.Write("split.json", R"({"items": [
        {"name": "ab", "group": "c", "code": 1},
        {"name": "", "group": "xy", "code": 2},
        {"name": "p:q", "group": "r", "code": 3},
        {"name": "m", "group": "n|o", "code": 4},
        {"name": "1:s", "group": "t", "code": 5},
        {"name": "u\u001fv", "group": "w", "code": 6}
    ]})")));
    const struct {
        const wchar_t* name;
        const wchar_t* group;
        uint64_t code;  // 0: must miss
    } cases[] = {
        {L"ab", L"c", 1},    {L"a", L"bc", 0},    {L"abc", L"", 0},   {L"", L"abc", 0},
        {L"", L"xy", 2},     {L"x", L"y", 0},     {L"xy", L"", 0},
        {L"p:q", L"r", 3},   {L"p", L"q:r", 0},   {L"p:", L"qr", 0},
        {L"m", L"n|o", 4},   {L"m|n", L"o", 0},
        {L"1:s", L"t", 5},   {L"1", L"st", 0},    {L"s", L"t", 0},
        {L"u\x1Fv", L"w", 6}, {L"u", L"v\x1Fw", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "name \"" << c.name << "\", group \"" << c.group << "\"");
        uint64_t code = 777;
        EXPECT_EQ(c.code != 0, table->LookupFnCode(c.name, c.group, code));
        EXPECT_EQ(c.code != 0 ? c.code : 777u, code);
    }
}

TEST_F(ActionTableTest, RemapTakesTheFirstEntryWithTheInternalName)
{
    ActionTable* table = ActionTable::GetInstance();
    ASSERT_TRUE(table->Load(m_folder.Write("table.json", kTable)));

    // int.bare has neither code, name nor group and is still found: the code is 0 and both texts
    // are overwritten with empty ones. For int.typed the array name and the code -3 rule out two
    // entries before 13 is taken. The number 5 as an internal name does not answer to the text
    // "5", and an entry's plain name is no key here.
    const struct {
        const wchar_t* internalName;
        bool found;
        uint64_t code;
        const wchar_t* name;
        const wchar_t* group;
    } cases[] = {
        {L"int.open", true, 11, L"Open", L"File"},
        {L"int.bare", true, 0, L"", L""},
        {L"int.typed", true, 13, L"Good", L""},
        {L"INT.OPEN", false, 0, L"untouched", L"untouched"},
        {L"5", false, 0, L"untouched", L"untouched"},
        {L"Open", false, 0, L"untouched", L"untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "internal name \"" << c.internalName << "\"");
        uint64_t code = 0;
        std::wstring name = L"untouched";
        std::wstring group = L"untouched";
        EXPECT_EQ(c.found, table->LookupRemapItem(c.internalName, code, name, group));
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.group, group);
    }
}

TEST_F(ActionTableTest, NothingIsFoundBeforeATableIsLoaded)
{
    ActionTable* table = ActionTable::GetInstance();
    EXPECT_FALSE(table->Load(test::WidePath(m_folder.Path() / "missing.json")));
    uint64_t code = 5;
    std::wstring name = L"n";
    std::wstring group = L"g";
    // Empty texts are the likeliest to match by accident, because an absent field counts as empty;
    // with no entries they must miss as well.
    EXPECT_FALSE(table->LookupFnCode(L"", L"", code));
    EXPECT_FALSE(table->LookupRemapItem(L"", code, name, group));
    EXPECT_EQ(5u, code);
    EXPECT_EQ(L"n", name);
}

TEST_F(ActionTableTest, LoadsOnceAndNeverReadsTheFileAgain)
{
    ActionTable* table = ActionTable::GetInstance();
    const std::wstring path = m_folder.Write("table.json", R"({"items": [{"name": "A", "group": "B", "code": 1}]})");
    ASSERT_TRUE(table->Load(path));
    // The file now holds text that cannot be parsed, so the next Load could return true only by
    // not reading it.
    m_folder.Write("table.json", "not json");
    EXPECT_TRUE(table->Load(path));
    // Once a table is loaded the path no longer matters: even one that does not exist gives true,
    // and the entries of the first file stay.
    EXPECT_TRUE(table->Load(test::WidePath(m_folder.Path() / "other-missing.json")));
    uint64_t code = 0;
    EXPECT_TRUE(table->LookupFnCode(L"A", L"B", code));
    EXPECT_EQ(1u, code);
}

TEST_F(ActionTableTest, AFailedLoadIsTriedAgainByTheNextOne)
{
    ActionTable* table = ActionTable::GetInstance();
    const std::wstring path = m_folder.Write("table.json", "{\"items\": [");
    EXPECT_FALSE(table->Load(path));
    // An object without any entries is enough for a successful load, so the second call succeeds
    // only if the earlier failure was not remembered.
    m_folder.Write("table.json", "{}");
    EXPECT_TRUE(table->Load(path));
}

// A file's bytes under a short name: the name, not the bytes, goes into the test's name, so that
// a ctest line stays readable whatever the file holds.
struct TableFile {
    const char* name;
    std::string bytes;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of TableFile;
// otherwise gtest falls back to its own way of printing the value.
void PrintTo(const TableFile& file, std::ostream* out) { *out << file.name; }

// gtest accepts only letters, digits and underscores in these names and wants them unique within a
// suite, which is why the table names are written without blanks.
std::string NameOf(const ::testing::TestParamInfo<TableFile>& info) { return info.param.name; }

// Documents that parse but are not a table of this shape load, and every lookup misses.
class ActionTableShapeTest : public ::testing::TestWithParam<TableFile> {
protected:
    test::TempFolder m_folder;
};

TEST_P(ActionTableShapeTest, LoadsAndEveryLookupMisses)
{
    ActionTable* table = ActionTable::GetInstance();
    ASSERT_TRUE(table->Load(m_folder.Write("shape.json", GetParam().bytes)));
    uint64_t code = 0;
    std::wstring name;
    std::wstring group;
    EXPECT_FALSE(table->LookupFnCode(L"A", L"B", code));
    EXPECT_FALSE(table->LookupRemapItem(L"int.a", code, name, group));
}

// Several documents hold the very texts the test looks up, but in the wrong place: A/B directly in
// a top-level array, as the value of "items" itself, or one array too deep, and "int.a" as a bare
// string. A reader that was lax about the shape would find them.
INSTANTIATE_TEST_SUITE_P(
    Documents, ActionTableShapeTest,
    ::testing::Values(TableFile{"EmptyObject", "{}"}, TableFile{"TopLevelArray", "[{\"name\": \"A\", \"group\": \"B\"}]"},
                      TableFile{"TopLevelString", "\"items\""}, TableFile{"TopLevelNumber", "42"},
                      TableFile{"TopLevelNull", "null"},
                      TableFile{"ItemsAnObjectRemapAString",
                                R"({"items": {"name": "A", "group": "B"}, "remap_items": "int.a"})"},
                      TableFile{"ItemsNestedRemapOfScalars",
                                R"({"items": [[{"name": "A", "group": "B"}]], "remap_items": [null, 1, true]})"}),
    NameOf);

TEST_F(ActionTableTest, ALeadingByteOrderMarkIsSkippedAndNothingElse)
{
    // The mark inside a name stays: only the one before the document goes.
    const std::string bom = "\xEF\xBB\xBF";
    ActionTable* table = ActionTable::GetInstance();
    ASSERT_TRUE(table->Load(m_folder.Write(
        "bom.json", bom + "{\"items\": [{\"name\": \"" + bom + "Open\", \"group\": \"File\", \"code\": 5},\n"
                          "{\"name\": \"Save\", \"group\": \"File\", \"code\": 6}]}")));
    uint64_t code = 0;
    EXPECT_TRUE(table->LookupFnCode(L"Save", L"File", code));
    EXPECT_EQ(6u, code);
    // The three bytes EF BB BF are U+FEFF in UTF-8, so the name read from the file begins with
    // that character, and plain "Open" must miss.
    EXPECT_TRUE(table->LookupFnCode(L"\uFEFFOpen", L"File", code));
    EXPECT_EQ(5u, code);
    EXPECT_FALSE(table->LookupFnCode(L"Open", L"File", code));
    EXPECT_EQ("", table->LoadError());
}

TEST_F(ActionTableTest, AFailedLoadSaysWhy)
{
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"only a mark", "\xEF\xBB\xBF", "the file is empty"},
        {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "not JSON: Syntax error: value, object or array expected (line 1, column 1)"},
        {"trailing comma", "{\"items\": [\n  {\"code\": 1},\n]}",
         "not JSON: Syntax error: value, object or array expected (line 3, column 1)"},
        {"mark before an error", "\xEF\xBB\xBF{\"items\" 1}",
         "not JSON: Missing ':' after object member name (line 1, column 10)"},
        {"too deep", std::string(5000, '['), "not usable: Exceeded stackLimit in readValue()."},
    };
    ActionTable* table = ActionTable::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(table->Load(m_folder.Write("broken.json", c.text)));
        EXPECT_EQ(c.error, table->LoadError());
    }
    EXPECT_FALSE(table->Load(test::WidePath(m_folder.Path() / "missing.json")));
    EXPECT_EQ("no such file", table->LoadError());
    EXPECT_FALSE(table->Load(test::WidePath(m_folder.Path() / "no such folder" / "table.json")));
    EXPECT_EQ("no such file", table->LoadError());
}

TEST_F(ActionTableTest, RefusesWhatIsNotARegularFileOrLargerThanTheBoundBeforeReadingIt)
{
    // Sparse: the size is there, the bytes never written; a read of it would take all memory's time.
    const std::filesystem::path huge = m_folder.Path() / "huge.json";
    test::WriteBytes(huge, "{}");
    std::filesystem::resize_file(huge, kTableFileBound + 1);
    std::filesystem::create_directory(m_folder.Path() / "folder.json");
    const bool haveFifo = test::MakeFifo(m_folder.Path() / "fifo.json");
    struct Case {
        const char* name;
        std::wstring path;
        std::string error;
    };
    std::vector<Case> cases = {
        {"folder", test::WidePath(m_folder.Path() / "folder.json"), "a directory, not a file"},
        {"/dev/full", test::DevicePath("full"), "not a regular file"},
        {"/dev/zero", test::DevicePath("zero"), "not a regular file"},
        {"one byte too many", test::WidePath(huge), "larger than 134217728 bytes, the most a table may hold"},
    };
    // Opening a FIFO for reading would wait for a writer for ever.
    if (haveFifo) cases.push_back({"FIFO", test::WidePath(m_folder.Path() / "fifo.json"), "not a regular file"});
    ActionTable* table = ActionTable::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(table->Load(c.path));
        EXPECT_EQ(c.error, table->LoadError());
    }
    // The bound itself is allowed; a file that is not there is refused with its reason.
    std::filesystem::resize_file(huge, kTableFileBound);
    TableReadError error;
    EXPECT_TRUE(CheckTableFile(test::WidePath(huge), error));
    EXPECT_EQ("", error.message);
    EXPECT_FALSE(CheckTableFile(test::WidePath(m_folder.Path() / "missing.json"), error));
    EXPECT_EQ("no such file", error.message);
    EXPECT_TRUE(table->Load(m_folder.Write("table.json", kTable)));
}

// Each TEST_P runs with all values of its suite, so files that must fail need a fixture apart from
// the documents that must load.
class ActionTableBrokenFileTest : public ::testing::TestWithParam<TableFile> {
protected:
    test::TempFolder m_folder;
};

TEST_P(ActionTableBrokenFileTest, FailsToLoadWithoutThrowing)
{
    ActionTable* table = ActionTable::GetInstance();
    // Starts as true so that a throwing Load, which assigns nothing, fails the second expectation
    // too.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = table->Load(m_folder.Write("broken.json", GetParam().bytes)));
    EXPECT_FALSE(loaded);
}

// The brackets balance, Nested(2) being "[[]]", so only the depth can make such a document fail.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

INSTANTIATE_TEST_SUITE_P(Files, ActionTableBrokenFileTest,
                         ::testing::Values(TableFile{"Empty", ""}, TableFile{"Blanks", "   "},
                                           TableFile{"UnclosedArray", "{\"items\": [}"},
                                           TableFile{"ByteOrderMarkAlone", "\xEF\xBB\xBF"},
                                           TableFile{"TrailingCommaAndText", "{\"a\": 1,}x"},
                                           TableFile{"Nested5000Deep", Nested(5000)}),
                         NameOf);

}  // namespace
}  // namespace zelk
