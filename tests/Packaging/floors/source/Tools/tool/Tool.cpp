// With the tool's path, Common.h's "Hidden.h" names no file.
#include "Lib/Common.h"
