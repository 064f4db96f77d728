// The fault report's rule for one path of its log list, written out here as the tests expect it
// rather than borrowed from the library.
#pragma once

#include <string>

namespace zelk::test {

// Backslashes become slashes and each run of slashes one slash; only the last path of the list
// loses a trailing slash.
inline std::wstring ReportedLogPath(const std::wstring& path, bool lastOfList)
{
    std::wstring reported;
    for (const wchar_t c : path) {
        const bool separator = c == L'/' || c == L'\\';
        if (separator && !reported.empty() && reported.back() == L'/') continue;
        reported += separator ? L'/' : c;
    }
    if (lastOfList && !reported.empty() && reported.back() == L'/') reported.pop_back();
    return reported;
}

}  // namespace zelk::test
