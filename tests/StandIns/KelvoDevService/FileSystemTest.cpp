/*
 * Checks how paths are joined and how whole files are loaded. The path cases are pure text and
 * touch no file, while the loading tests write to a temporary folder that each test gets anew.
 * Loading reports no error: whatever cannot be read comes back as an empty string.
 */
#include "KelvoTestSupport.h"
#include "TempFiles.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kelvo::FilePath;
using kelvo::FileUtility;
using kelvo::test::Separator;
using zelk::test::TempFolder;
using zelk::test::WidePath;

TEST(FilePathTest, Combine)
{
    // Built from the platform's separator and root, so that each row holds on Windows too.
    const std::wstring s(1, Separator());
    // Starts from the root of the current folder, so it counts as absolute on each platform.
    // Joined to "logs" it must come back unchanged, without the folder.
    const std::wstring absolute = WidePath(fs::current_path().root_path()) + L"abs" + s + L"a.txt";
    const std::wstring network = s + s + L"server" + s + L"share" + s + L"a.txt";
    struct Case {
        const char* what;
        std::wstring folder;
        std::wstring name;
        std::wstring expected;
    };
    // A separator is added only between two parts that need one: not after a folder that already
    // ends in one, "/" included, nor when the folder is empty.
    const Case cases[] = {
        {"separator added", L"logs", L"a.txt", L"logs" + s + L"a.txt"},
        {"nested parts", L"a" + s + L"b", L"c" + s + L"d.txt", L"a" + s + L"b" + s + L"c" + s + L"d.txt"},
        {"folder ends in the separator", L"logs" + s, L"a.txt", L"logs" + s + L"a.txt"},
        {"folder ends in '/'", L"logs/", L"a.txt", L"logs/a.txt"},
        {"empty folder", L"", L"a.txt", L"a.txt"},
        {"empty name", L"logs" + s, L"", L"logs" + s},
        {"both empty", L"", L"", L""},
        {"absolute name", L"logs", absolute, absolute},
        {"network name", L"logs", network, network},
        {"non-ASCII parts", L"d\u00E9j\u00E0", L"\U0001F600.txt", L"d\u00E9j\u00E0" + s + L"\U0001F600.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, FilePath::Combine(c.folder, c.name));
    }
}

class FileUtilityTest : public ::testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(FileUtilityTest, LoadsEveryByte)
{
    // The length of 9 is given because the text contains zero bytes. The literal is split before
    // "a" and "b", which are hex digits and would otherwise join the escape in front. The line
    // break and the byte 1A would not survive reading in text mode on Windows.
    const std::string bytes("\0\x01" "a\r\n\xFF\x1A" "b\0", 9);
    // A name that only a wide path can spell on Windows.
    const fs::path file = m_folder.Path() / fs::u8path("data-\xC3\xBC\xF0\x9F\x98\x80.bin");
    zelk::test::WriteBytes(file, bytes);

    EXPECT_EQ(bytes, FileUtility::Load(WidePath(file)));
}

TEST_F(FileUtilityTest, WhatCannotBeReadGivesEmpty)
{
    const fs::path empty = m_folder.Path() / "empty.bin";
    zelk::test::WriteBytes(empty, "");
    // An empty file gives the same result as the failures, so a caller cannot tell them apart by
    // the result alone.
    const struct {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"missing file", WidePath(m_folder.Path() / "missing.bin")},
        {"missing folder", WidePath(m_folder.Path() / "missing" / "a.bin")},
        {"directory", m_folder.Wide()},
        {"empty file", WidePath(empty)},
        {"empty path", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::string(), FileUtility::Load(c.path));
    }
}

}  // namespace
