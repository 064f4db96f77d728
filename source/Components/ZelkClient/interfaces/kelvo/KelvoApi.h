// Import and export of the host's platform library (KelvoDevService).
#pragma once

#include "Platform/Win32/Export.h"

#if defined(KELVO_BUILDING_LIBRARY)
#  define KELVO_API ZELK_DLL_EXPORT
#else
#  define KELVO_API ZELK_DLL_IMPORT
#endif
