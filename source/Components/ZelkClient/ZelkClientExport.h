// The ZelkClient library's export macro: exported while the library itself is built, imported
// by everything that links it.
#pragma once

#include "Platform/Win32/Export.h"

#if defined(ZELKCLIENT_BUILDING_LIBRARY)
#  define ZELKCLIENT_API ZELK_DLL_EXPORT
#else
#  define ZELKCLIENT_API ZELK_DLL_IMPORT
#endif
