#include "Platform/Win32/DebugOutput.h"

#include <mutex>
#include <vector>

namespace zelk::platform {
namespace {

// Raised by OutputDebugStringW (wide text) and OutputDebugStringA (text in the ANSI code page);
// a handler that continues execution takes the place of an attached debugger.
constexpr DWORD kPrintExceptionWide = 0x4001000A;
constexpr DWORD kPrintException = 0x40010006;

std::mutex s_mutex;
DebugOutputListener s_listener;
PVOID s_handler = nullptr;

LONG CALLBACK OnException(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if ((record->ExceptionCode != kPrintExceptionWide && record->ExceptionCode != kPrintException) ||
        record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
    std::wstring text;
    if (record->ExceptionCode == kPrintExceptionWide) {
        const auto* chars = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
        text.assign(chars, length > 0 ? length - 1 : 0);
    } else {
        const auto* chars = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        const int count = length > 1 ? static_cast<int>(length - 1) : 0;
        const int wide = MultiByteToWideChar(CP_ACP, 0, chars, count, nullptr, 0);
        if (wide > 0) {
            std::vector<wchar_t> buffer(static_cast<size_t>(wide));
            MultiByteToWideChar(CP_ACP, 0, chars, count, buffer.data(), wide);
            text.assign(buffer.data(), buffer.size());
        }
    }
    DebugOutputListener listener;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        listener = s_listener;
    }
    if (listener) listener(text);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void SetDebugOutputListener(DebugOutputListener listener)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_listener = std::move(listener);
    if (s_listener && !s_handler) {
        s_handler = AddVectoredExceptionHandler(1, OnException);
    } else if (!s_listener && s_handler) {
        RemoveVectoredExceptionHandler(s_handler);
        s_handler = nullptr;
    }
}

}  // namespace zelk::platform
