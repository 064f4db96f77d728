// The settings that the platform library reads (the product type, the debug switches and the log
// folder), handed to its stand-in, each one that it would not take warned of on standard error.
#pragma once

#include "Options.h"

namespace zelk::host {

// The session plays all the same whatever is warned of.
void ApplyPlatformSettings(const Settings& settings);

}  // namespace zelk::host
