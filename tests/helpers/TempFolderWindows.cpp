// CreateDirectoryW fails on a folder that exists, so a name already taken is only tried again.
#include "Platform/Win32/Win32.h"

#include "TempFiles.h"

#include <atomic>
#include <string>
#include <system_error>

namespace zelk::test {

std::filesystem::path MakeTempFolder()
{
    // Shared by the calls in this process and atomic, so two threads never try the same number.
    // The process ID keeps programs running at once apart, and the tick count helps when an ID is
    // used again.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::wstring prefix = L"zelk-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount()) + L"-";
    for (;;) {
        const std::filesystem::path folder = base / (prefix + std::to_wstring(++counter));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        // Read at once, before another call can overwrite it.
        const DWORD error = GetLastError();
        // Only a taken name is worth another number; a missing base folder, say, would fail again
        // forever.
        if (error != ERROR_ALREADY_EXISTS) {
            throw std::filesystem::filesystem_error("CreateDirectoryW", folder,
                                                    std::error_code(static_cast<int>(error), std::system_category()));
        }
    }
}

std::wstring DevicePath(const char* name)
{
    return L"Z:\\dev\\" + WidePath(name);
}

bool MakeFifo(const std::filesystem::path&)
{
    return false;
}

}  // namespace zelk::test
