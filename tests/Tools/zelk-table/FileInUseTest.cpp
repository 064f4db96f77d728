// Files as only Windows (and Wine) show them: one that another process holds without sharing it
// (our stand-in knows no share modes) and the NUL device. The library and zelk-table give the
// same reason for each.
#include "Platform/Win32/Win32.h"

#include "TableTool.h"
#include "TempFiles.h"
#include "action_table/ActionTable.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

TEST(FileInUseTest, TheLibraryAndTheToolSayTheTableIsInUse)
{
    test::TempFolder folder;
    const std::wstring path =
        folder.Write("table.json", "{\"items\": [{\"name\": \"Open\", \"group\": \"File\", \"code\": 1}]}");
    // Held open for reading with no sharing at all, as another program may hold it.
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
    ActionTable library;
    EXPECT_FALSE(library.Load(path));
    EXPECT_EQ("in use by another process", library.LoadError());
    const table::TableReport report = table::CheckTable((folder.Path() / "table.json").string());
    ASSERT_EQ(1u, report.findings.size());
    EXPECT_EQ("in use by another process", report.findings[0].message);
    CloseHandle(held);
    EXPECT_TRUE(library.Load(path)) << library.LoadError();
}

TEST(FileInUseTest, TheLibraryAndTheToolSayTheNulDeviceIsNoFile)
{
    ActionTable library;
    EXPECT_FALSE(library.Load(L"NUL"));
    EXPECT_EQ("not a regular file", library.LoadError());
    const table::TableReport report = table::CheckTable("NUL");
    ASSERT_EQ(1u, report.findings.size());
    EXPECT_EQ("not a regular file", report.findings[0].message);
}

}  // namespace
}  // namespace zelk
