// The ZelkClient library's export macro: exported while the library itself is built, imported
// by everything that links it.
#pragma once

#include "Platform/Win32/Win32.h"

#if defined(ZELKCLIENT_BUILDING_LIBRARY)
#  define ZELKCLIENT_API ZELK_DLL_EXPORT
#elif defined(ZELKCLIENT_LINKING_OBJECTS)
// A program built from the library's own objects neither imports nor exports them.
#  define ZELKCLIENT_API
#else
#  define ZELKCLIENT_API ZELK_DLL_IMPORT
#endif
