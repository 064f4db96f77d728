// The in-process shape of a recording server: the four exports regsvr32 and COM call, for the
// one class a DLL serves.
#pragma once

#include "RecordingServer.h"

namespace zelk::recorders {

struct InProcessClass {
    const CLSID& clsid;
    const wchar_t* progId;
    const wchar_t* description;
    IClassFactory* (*factory)();
};

// Defined by each DLL: the class it serves.
extern const InProcessClass kServedClass;

}  // namespace zelk::recorders
