// One text argument as a server stand-in received it.
#pragma once

#include <string>

namespace zelk::standins {

// Kept whole (SysStringLen characters, embedded NULs included); a null BSTR is an empty text
// with isNull set.
struct RecordedArg {
    std::wstring text;
    bool isNull = false;
};

}  // namespace zelk::standins
