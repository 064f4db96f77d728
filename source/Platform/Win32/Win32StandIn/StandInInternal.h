// What the stand-in's own sources share with each other; nothing of it is exported.
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInControl.h"

#include <cstddef>
#include <string>

namespace win32standin::internal {

// True when an injected failure of `call` is due now; *code then holds the code to fail with.
// Costs one relaxed atomic load while nothing is injected.
bool TakeInjectedFailure(Call call, long* code);

// The CLSID mapped to progId by zelk::platform::RegisterProgId: S_OK, CO_E_CLASSSTRING when
// there is none, E_OUTOFMEMORY when the lookup could not get memory.
HRESULT LookupProgId(const wchar_t* progId, CLSID* clsid);

// Drops the calling thread's error information (SetErrorInfo); when it leaves its last apartment.
void ReleaseThreadErrorInfo() noexcept;

// Conversions for the stand-in's own use (paths, debugger output): never injected, invalid
// input becomes U+FFFD. They may throw std::bad_alloc.
std::wstring WideFromUtf8(const char* text, size_t length);
std::string Utf8FromWide(const wchar_t* text, size_t length);

}  // namespace win32standin::internal
