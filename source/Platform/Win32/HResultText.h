// An HRESULT as people read it: "0x8007000E", eight hex digits whatever the sign.
#pragma once

#include "Win32.h"

#include <cstdio>
#include <string>

namespace zelk::platform {

inline std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace zelk::platform
