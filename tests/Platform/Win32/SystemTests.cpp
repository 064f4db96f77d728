/*
 * Checks the calls that give the module path, the file attributes and the last error, including
 * what they leave untouched when they fail. The module path tests take the full path from
 * ModulePath and then repeat the call with exact, short or invalid arguments. The file tests build
 * their own files in a temporary folder. Where a module or file test checks an error code, it
 * first sets the last error to 0, so that a stale code cannot pass.
 */
#include "Platform/Win32/Win32.h"

#include "ComTestSupport.h"
#include "TempFiles.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zelk::test {
namespace {

std::wstring ModulePath()
{
    // Large enough that the path is not expected to be cut. If the call fails, the length 0 gives
    // an empty string, which the size checks in the tests catch.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), length);
}

TEST(ModuleFileName, IsTheFullPathOfThisProgram)
{
    const std::wstring path = ModulePath();
    const std::wstring name = Wide(ZELK_TEST_PROGRAM_FILE_NAME);
    ASSERT_FALSE(name.empty());
    // Guards the subtractions below: with a path no longer than the name, the unsigned index of
    // the separator would wrap around.
    ASSERT_GT(path.size(), name.size());
    EXPECT_EQ(name, path.substr(path.size() - name.size()));
    const wchar_t separator = path[path.size() - name.size() - 1];
    EXPECT_TRUE(separator == L'/' || separator == L'\\') << static_cast<int>(separator);

    // Exactly enough room for the terminator.
    std::vector<wchar_t> buffer(path.size() + 1, L'#');
    // The result leaves out the terminator although the buffer must hold it: a path of 20
    // characters needs 21 places and returns 20.
    EXPECT_EQ(path.size(), GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    EXPECT_EQ(path, std::wstring(buffer.data()));
}

TEST(ModuleFileName, TruncatesToTheBufferSize)
{
    const std::wstring path = ModulePath();
    ASSERT_GT(path.size(), 2u);
    // The last size is the edge case: it holds every character but has no place for the
    // terminator, so it counts as too small. A path of 20 characters is tried with 1, 10 and 20.
    for (const DWORD size : {DWORD(1), static_cast<DWORD>(path.size() / 2), static_cast<DWORD>(path.size())}) {
        SCOPED_TRACE(size);
        // The size returned, ERROR_INSUFFICIENT_BUFFER, the path's first size characters with no
        // terminator (as Wine does; Windows since Vista terminates in the last place instead) and
        // nothing written past the buffer.
        const DWORD expectedResult = size;
        const std::wstring expectedText = path.substr(0, size);
        const DWORD expectedError = ERROR_INSUFFICIENT_BUFFER;

        // One place more than the largest size tried, so buffer[size] exists in every round and
        // still shows the filler if the call kept within its limit.
        std::vector<wchar_t> buffer(path.size() + 1, L'#');
        SetLastError(0);
        EXPECT_EQ(expectedResult, GetModuleFileNameW(nullptr, buffer.data(), size));
        EXPECT_EQ(expectedError, GetLastError());
        EXPECT_EQ(expectedText, std::wstring(buffer.data(), size));
        EXPECT_EQ(L'#', buffer[size]);
    }
}

TEST(ModuleFileName, UnknownModuleIsNotFound)
{
    wchar_t buffer[16] = {};
    SetLastError(0);
    EXPECT_EQ(0u, GetModuleFileNameW(reinterpret_cast<HMODULE>(Sentinel()), buffer, 16));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
}

// Both threads set their value before either reads; nothing but atomics runs in between, since
// starting and joining a thread may itself change the last error on Windows.
TEST(FileAttributes, TellRegularFilesAndFoldersAndRefuseEverythingElse)
{
    TempFolder folder;
    // 70000 bytes do not fit in 16 bits, so a size cut to that width would show.
    const std::wstring file = folder.Write("table.json", std::string(70000, 'x'));
    std::filesystem::create_directory(folder.Path() / "sub");
    // A FIFO cannot be made everywhere, so its row is added only if this succeeded.
    const bool haveFifo = MakeFifo(folder.Path() / "fifo");
    struct Case {
        const char* name;
        std::wstring path;
        BOOL ok;
        DWORD attributes;  // the bits of interest when ok
        uint64_t size;
        DWORD error;  // when not ok
    };
    // The two missing rows differ in what is missing: the last part alone gives
    // ERROR_FILE_NOT_FOUND, a missing parent folder gives ERROR_PATH_NOT_FOUND.
    std::vector<Case> cases = {
        {"regular file", file, TRUE, FILE_ATTRIBUTE_ARCHIVE, 70000, 0},
        {"folder", WidePath(folder.Path() / "sub"), TRUE, FILE_ATTRIBUTE_DIRECTORY, 0, 0},
        {"missing file", WidePath(folder.Path() / "missing.json"), FALSE, 0, 0, ERROR_FILE_NOT_FOUND},
        {"missing folder", WidePath(folder.Path() / "missing" / "table.json"), FALSE, 0, 0, ERROR_PATH_NOT_FOUND},
        {"empty path", L"", FALSE, 0, 0, ERROR_PATH_NOT_FOUND},
        {"/dev/full", DevicePath("full"), FALSE, 0, 0, ERROR_INVALID_PARAMETER},
        {"/dev/zero", DevicePath("zero"), FALSE, 0, 0, ERROR_INVALID_PARAMETER},
    };
    if (haveFifo) cases.push_back({"FIFO", WidePath(folder.Path() / "fifo"), FALSE, 0, 0, ERROR_INVALID_PARAMETER});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WIN32_FILE_ATTRIBUTE_DATA data;
        // A known pattern, so that the failing rows can tell an untouched structure from one that
        // was zeroed or half filled.
        std::memset(&data, 0xCC, sizeof data);
        SetLastError(0);
        ASSERT_EQ(c.ok, GetFileAttributesExW(c.path.c_str(), GetFileExInfoStandard, &data));
        if (c.ok) {
            // Only these three bits are compared; other attributes may vary with the system.
            // Including the device bit proves that it is not set for files and folders.
            EXPECT_EQ(c.attributes, data.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY |
                                                              FILE_ATTRIBUTE_DEVICE));
            EXPECT_EQ(c.size, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        } else {
            EXPECT_EQ(c.error, GetLastError());
            EXPECT_EQ(0xCCCCCCCCu, data.dwFileAttributes) << "nothing written on failure";
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    SetLastError(0);
    // The file exists and was accepted above, so the refusal can only be due to the information
    // level.
    EXPECT_FALSE(GetFileAttributesExW(file.c_str(), GetFileExMaxInfoLevel, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(FileAttributes, SizeAboveFourGigabytesUsesTheHighWord)
{
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "sparse";
    WriteBytes(file, "");
    // 2^32 + 5 splits into a high word of 1 and a low word of 5; a size cut to 32 bits would pass
    // for 5 bytes.
    const uint64_t size = (uint64_t(1) << 32) + 5;
    std::filesystem::resize_file(file, size);  // sparse: nothing is written
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(WidePath(file).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(1u, data.nFileSizeHigh);
    EXPECT_EQ(5u, data.nFileSizeLow);
}

TEST(LastError, BelongsToEachThread)
{
    // Orders the two threads: 1 means the other thread has set its value, 2 that this one has set
    // its own. With a shared last error the other thread would then read 1234 instead of 5678.
    std::atomic<int> step{0};
    DWORD seenByOther = 0;
    std::thread other([&] {
        SetLastError(5678);
        step = 1;
        while (step.load() != 2) {
        }
        seenByOther = GetLastError();
    });
    while (step.load() != 1) {
    }
    SetLastError(1234);
    step = 2;
    const DWORD seenByMain = GetLastError();
    // seenByOther is a plain variable, so it may be read only after the join.
    other.join();
    EXPECT_EQ(1234u, seenByMain);
    EXPECT_EQ(5678u, seenByOther);
}

}  // namespace
}  // namespace zelk::test
