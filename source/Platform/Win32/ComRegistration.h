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

}  // namespace zelk::platform
