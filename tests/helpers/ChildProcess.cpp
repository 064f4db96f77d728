/*
 * Finds a program's path from the running program's own, doubling the buffer until the whole path
 * fits.
 */
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"

#include <vector>

namespace zelk::test {

std::wstring ProgramBesideThisOne(const std::wstring& fileName)
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fileName;
        // A length equal to the buffer size means the path was cut short.
        if (length < path.size()) {
            std::wstring self(path.data(), length);
            return self.substr(0, self.rfind(ZELK_SYSTEM_PATH_SEPARATOR) + 1) + fileName;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace zelk::test
