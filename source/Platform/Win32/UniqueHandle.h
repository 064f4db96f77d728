// Owners of the system's handles, closed when they go: a kernel handle (a file, a process, an
// event, a snapshot) and, on Windows, a registry key.
#pragma once

#include "Platform/Win32/Win32.h"

namespace zelk {

struct CloseKernelHandle {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
// Holds nothing when null. A call that answers INVALID_HANDLE_VALUE for none (CreateFileW,
// CreateToolhelp32Snapshot) hands its result to FileHandle instead.
using UniqueHandle = UniqueAny<HANDLE, CloseKernelHandle>;

inline UniqueHandle FileHandle(HANDLE handle) noexcept
{
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

#ifdef _WIN32
struct CloseRegistryKey {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using UniqueRegistryKey = UniqueAny<HKEY, CloseRegistryKey>;
#endif

}  // namespace zelk
