// Making a COM class known by its ProgID, the same call on every platform. On Windows the mapping
// is the registry key HKEY_CLASSES_ROOT\<ProgID>\CLSID, which CLSIDFromProgID reads; the stand-in
// keeps its own table. Servers of this project (the stand-ins) use it together with
// CoRegisterClassObject; the library itself only ever reads the mapping through CLSIDFromProgID.
#pragma once

#include "Win32.h"

namespace zelk::platform {

// Maps progId to clsid, replacing any earlier mapping of that ProgID.
ZELK_PLATFORM_API HRESULT RegisterProgId(LPCOLESTR progId, REFCLSID clsid);
// Removes the mapping of progId; S_OK also when there was none.
ZELK_PLATFORM_API HRESULT UnregisterProgId(LPCOLESTR progId);

// What RegisterProgIdIfFree answers when progId maps to another class already: another server's
// registration, which it leaves as it found it (HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)).
inline constexpr HRESULT kProgIdOfAnotherClass = static_cast<HRESULT>(0x800700B7);
// Maps progId to clsid unless it maps to another class (kProgIdOfAnotherClass, nothing changed);
// a mapping to clsid itself, left by an earlier run, is taken over.
ZELK_PLATFORM_API HRESULT RegisterProgIdIfFree(LPCOLESTR progId, REFCLSID clsid);
// Removes the mapping of progId only while it maps to clsid: another class's stays. S_OK also
// when there is none.
ZELK_PLATFORM_API HRESULT UnregisterProgIdOf(LPCOLESTR progId, REFCLSID clsid);

}  // namespace zelk::platform
