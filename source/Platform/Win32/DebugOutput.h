// The process's own debugger output (OutputDebugStringW), handed to a listener: for tools and
// tests that show what the library told the debugger. Our stand-in passes each text on; on
// Windows the texts are taken from the debug-print exceptions that OutputDebugString raises.
#pragma once

#include "Win32.h"

#include <functional>
#include <string>

namespace zelk::platform {

using DebugOutputListener = std::function<void(const std::wstring&)>;

// Replaces the listener; null stops listening. Texts arrive on the thread that wrote them.
ZELK_PLATFORM_API void SetDebugOutputListener(DebugOutputListener listener);

}  // namespace zelk::platform
