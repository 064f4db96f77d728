// Own folder first: Components/Lib/Common.h, though the server's Common.h is first on the path.
#include "Common.h"
// Angled: the path alone, where the server's Common.h comes first.
#include <Common.h>
// The first on the path is the server's, though one of our own comes later on it.
#include "Shared.h"
// The platform's header (and the stand-in it includes for itself), then its stand-in's controls.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/StandIn/Control.h"
// Not ours.
#include <string>
