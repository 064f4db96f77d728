// Followed from Lib.cpp: on the library's path this is the server's.
#include "Hidden.h"
