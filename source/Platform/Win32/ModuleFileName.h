// The full path of a module as the system names it, read whole however long it is (not cut at
// MAX_PATH).
#pragma once

#include "Platform/Win32/Win32.h"

#include <string>
#include <vector>

namespace zelk::platform {

// module null: the process's executable. Empty when the path cannot be had.
inline std::wstring ModuleFileName(HMODULE module)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0) return std::wstring();
        if (length < size) return std::wstring(buffer.data(), length);
        // No path the system keeps is longer.
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace zelk::platform
