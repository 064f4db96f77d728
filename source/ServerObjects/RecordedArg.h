// One text argument as a server (a stand-in or a recording server) received it.
#pragma once

#include "Platform/Win32/Win32.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace zelk::standins {

// Kept whole (SysStringLen characters, embedded NULs included); a null BSTR is an empty text
// with isNull set.
struct RecordedArg {
    std::wstring text;
    bool isNull = false;
};

inline RecordedArg ArgOf(BSTR text)
{
    if (!text) return {std::wstring(), true};
    return {std::wstring(text, SysStringLen(text)), false};
}

// Each of texts as ArgOf keeps it.
inline std::vector<RecordedArg> ArgsOf(std::initializer_list<BSTR> texts)
{
    std::vector<RecordedArg> args;
    args.reserve(texts.size());
    for (const BSTR text : texts) args.push_back(ArgOf(text));
    return args;
}

}  // namespace zelk::standins
