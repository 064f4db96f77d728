// Windows system-call rules that Wine 8 does not follow, so these run against the stand-in only.
#include "Platform/Win32/Win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::test {
namespace {

// Windows Vista and later end a truncated module path with a terminator in the buffer's last
// place; Wine 8, like Windows XP, fills that place with the path's next character.
TEST(ModuleFileName, TruncatedPathIsTerminatedInTheLastPlace)
{
    std::vector<wchar_t> full(32768);
    const DWORD length = GetModuleFileNameW(nullptr, full.data(), static_cast<DWORD>(full.size()));
    ASSERT_GT(length, 2u);
    for (const DWORD size : {DWORD(1), length / 2, length}) {
        SCOPED_TRACE(size);
        std::vector<wchar_t> buffer(length + 1, L'#');
        EXPECT_EQ(size, GetModuleFileNameW(nullptr, buffer.data(), size));
        EXPECT_EQ(L'\0', buffer[size - 1]);
    }
}

}  // namespace
}  // namespace zelk::test
