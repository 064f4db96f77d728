// The few Win32 calls that are not COM: last error, process and module, file attributes,
// debugger output.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/DebugOutput.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ZELK_TLS_AT_LOAD thread_local DWORD s_lastError = ERROR_SUCCESS;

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

// 100-nanosecond ticks since 1601, as FILETIME counts them.
FILETIME FileTimeOf(const struct timespec& time)
{
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    const uint64_t ticks = static_cast<uint64_t>((static_cast<int64_t>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000 +
                                                 time.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The error Wine gives for a path that stat refused: a missing last part is a missing file, a
// missing folder on the way (or a file used as one) a missing path.
DWORD FileErrorOf(int error, const std::string& path)
{
    switch (error) {
    case ENOENT: {
        const size_t slash = path.find_last_of('/');
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        struct stat parentStatus;
        return ::stat(parent.c_str(), &parentStatus) == 0 && S_ISDIR(parentStatus.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                            : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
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

namespace {

// A file name as the system's calls take it (UTF-8); false, with the last error set, when there
// is none to take.
bool SystemPath(LPCWSTR name, std::string& path)
{
    try {
        path = win32standin::internal::Utf8FromWide(name, std::wcslen(name));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    (void)dwShareMode;  // no share modes here: every open shares everything
    (void)lpSecurityAttributes;
    (void)dwFlagsAndAttributes;
    if (!lpFileName || dwDesiredAccess != GENERIC_READ || dwCreationDisposition != OPEN_EXISTING || hTemplateFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!SystemPath(lpFileName, path)) return INVALID_HANDLE_VALUE;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        SetLastError(FileErrorOf(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    // Descriptor 0 must not read as a null handle.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
}

BOOL CloseHandle(HANDLE hObject)
{
    if (hObject == INVALID_HANDLE_VALUE || !hObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::close(static_cast<int>(reinterpret_cast<intptr_t>(hObject) - 1)) == 0 ? TRUE : FALSE;
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (!lpFileName || !lpFileInformation || fInfoLevelId != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    if (!SystemPath(lpFileName, path)) return FALSE;
    // Links are followed, as Wine does; only a link to a folder is marked as a reparse point.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        SetLastError(FileErrorOf(errno, path));
        return FALSE;
    }
    DWORD attributes = 0;
    if (S_ISDIR(status.st_mode)) {
        attributes = FILE_ATTRIBUTE_DIRECTORY;
        struct stat linkStatus;
        if (::lstat(path.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode))
            attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISREG(status.st_mode)) {
        attributes = FILE_ATTRIBUTE_ARCHIVE;
    } else {
        // A device, a FIFO or a socket: Wine refuses to describe them.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= FILE_ATTRIBUTE_READONLY;

    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes = attributes;
    data.ftCreationTime = FileTimeOf(status.st_ctim);
    data.ftLastAccessTime = FileTimeOf(status.st_atim);
    data.ftLastWriteTime = FileTimeOf(status.st_mtim);
    const uint64_t size = S_ISDIR(status.st_mode) ? 0 : static_cast<uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(lpFileInformation, &data, sizeof data);
    return TRUE;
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
