// A recording server: the shared objects and its own folder are its to include, a stand-in's
// header is not.
#include "ServerObjects/Object.h"
#include "StandIns/Server/Hidden.h"
