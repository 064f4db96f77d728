#include "StandIn/Declarations.h"
