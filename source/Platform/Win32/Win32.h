// The one platform header: the real Windows SDK on Windows, our own small stand-in elsewhere.
// Include it first; nothing above this folder includes a Windows or POSIX header itself.
#pragma once

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <objbase.h>
#  include <oleauto.h>
#  include <ocidl.h>
#  include <comdef.h>
// The separator after which the system's full paths (GetModuleFileNameW) end their folder.
#  define ZELK_SYSTEM_PATH_SEPARATOR L'\\'
#else
#  include "Win32StandIn/Win32StandIn.h"
#  include "Win32StandIn/ComError.h"
#  define ZELK_SYSTEM_PATH_SEPARATOR L'/'
#endif

#include "Export.h"
#include "ComPtr.h"
#include "UniqueBstr.h"
#include "ScopedComInit.h"
