// Everything the tracking client uses of the host's platform library.
#pragma once

#include "Any.h"
#include "BehaviorConfig.h"
#include "DebugMode.h"
#include "FileSystem.h"
#include "IProductBasicInformation.h"
#include "LogManager.h"
#include "StringUtil.h"
