/*
 * Passes the caller's debug output listener on to win32standin, moved, not copied.
 */
#include "Platform/Win32/DebugOutput.h"

#include "StandInControl.h"

namespace zelk::platform {

void SetDebugOutputListener(DebugOutputListener listener)
{
    win32standin::SetDebugOutputListener(std::move(listener));
}

}  // namespace zelk::platform
