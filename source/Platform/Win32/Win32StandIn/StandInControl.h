// Controls of the Win32 stand-in that only tests and tools use: failure injection for the calls
// whose error paths the library must survive, and a count of live BSTRs.
// Exists only where the stand-in is built (not on Windows).
#pragma once

#include "Win32StandIn.h"

namespace win32standin {

// The calls whose failure can be injected.
enum class Call {
    CoInitializeEx,   // also CoInitialize
    CLSIDFromProgID,
    CoCreateInstance,
    SysAllocString,   // also SysAllocStringLen: returns null
    MultiByteToWideChar,
    WideCharToMultiByte,
};

// From now on, skip `after` successful calls of `call`, then make the following `times` calls
// fail (times < 0: every one). HRESULT calls return `code`; SysAllocString returns null; the
// code-page calls return 0 and set the last error to `code` (a Win32 error number).
WIN32_STANDIN_API void InjectFailure(Call call, long code, int after = 0, int times = -1);
// Removes every injected failure.
WIN32_STANDIN_API void ClearInjectedFailures();

// Debugger output goes to the listener of zelk::platform::SetDebugOutputListener. With none,
// the text goes to standard error when the environment variable ZELK_DEBUG_OUTPUT_TO_STDERR is
// set to 1, and nowhere otherwise.

// Number of BSTRs allocated and not yet freed in this process, for leak checks.
WIN32_STANDIN_API long LiveBstrCount();

}  // namespace win32standin
