// The few Win32 calls that are not COM: last error, process and module, debugger output.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/DebugOutput.h"
#include "Platform/Win32/StandIn/StandInInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

thread_local DWORD s_lastError = ERROR_SUCCESS;

struct DebugOutput {
    std::mutex mutex;
    zelk::platform::DebugOutputListener listener;
};

// Never destroyed: statics of other libraries may still write debugger output at exit.
DebugOutput& TheDebugOutput()
{
    static DebugOutput* s_output = new DebugOutput;
    return *s_output;
}

// Straight to the file descriptor: stderr's stdio orientation, set by whoever used it first,
// must not swallow the text.
void WriteToStandardError(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, p, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += written;
        left -= static_cast<size_t>(written);
    }
}

bool ExecutablePath(std::wstring* path)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            *path = win32standin::internal::WideFromUtf8(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Windows reads the process id from memory, without entering the kernel; getpid is a system
// call. It is asked once and kept, and asked anew in the child of a fork.
std::atomic<DWORD> s_processId{0};

void ForgetProcessId() { s_processId.store(0, std::memory_order_relaxed); }

}  // namespace

extern "C" {

DWORD GetLastError()
{
    return s_lastError;
}

void SetLastError(DWORD dwErrCode)
{
    s_lastError = dwErrCode;
}

DWORD GetCurrentProcessId()
{
    DWORD id = s_processId.load(std::memory_order_relaxed);
    if (id != 0) return id;
    static const int s_forgetInChild = ::pthread_atfork(nullptr, nullptr, ForgetProcessId);
    (void)s_forgetInChild;
    id = static_cast<DWORD>(::getpid());
    s_processId.store(id, std::memory_order_relaxed);
    return id;
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule)
{
    (void)hLibModule;  // no thread notifications are ever sent here
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    // Only the executable is known by a module handle here: null.
    if (hModule) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::wstring path;
    try {
        if (!ExecutablePath(&path)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (!lpFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (path.size() < nSize) {
        std::wmemcpy(lpFilename, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Truncated to the whole buffer, with no terminator, and the buffer's size returned: what
    // Wine does (as Windows XP did; later Windows terminate in the last place instead).
    std::wmemcpy(lpFilename, path.c_str(), nSize);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    if (!lpOutputString) return;
    try {
        zelk::platform::DebugOutputListener listener;
        {
            DebugOutput& output = TheDebugOutput();
            std::lock_guard<std::mutex> lock(output.mutex);
            listener = output.listener;
        }
        // Called unlocked: a listener may write debugger output or replace itself.
        if (listener) {
            listener(std::wstring(lpOutputString));
            return;
        }
        const char* toStderr = std::getenv("ZELK_DEBUG_OUTPUT_TO_STDERR");
        if (toStderr && std::strcmp(toStderr, "1") == 0) {
            WriteToStandardError(
                win32standin::internal::Utf8FromWide(lpOutputString, std::wcslen(lpOutputString)));
        }
    } catch (...) {
        // Debugger output never fails its caller, as on Windows.
    }
}

}  // extern "C"

namespace zelk::platform {

void SetDebugOutputListener(DebugOutputListener listener)
{
    DebugOutputListener old;  // destroyed unlocked: it may own objects that write output
    DebugOutput& output = TheDebugOutput();
    std::lock_guard<std::mutex> lock(output.mutex);
    old = std::exchange(output.listener, std::move(listener));
}

}  // namespace zelk::platform
