/*
 * Reads settings from process environment variables and splits list-valued ones into trimmed
 * items.
 */
#include "Platform/Win32/Win32.h"

#include "Environment.h"

#include "kelvo/StringUtil.h"

#include <cstdlib>

namespace kelvo::internal {

std::optional<std::wstring> ReadEnvironment(const char* name)
{
    // getenv is narrow: UTF-8 here, the ANSI code page on Windows, so keep such values ASCII there.
    const char* value = std::getenv(name);
    // Only an unset variable gives nullopt; one set to nothing comes back as an empty string.
    if (!value) return std::nullopt;
    return StringUtil::ToWString(value);
}

std::vector<std::wstring> SplitList(const std::wstring& list)
{
    std::vector<std::wstring> items;
    std::wstring::size_type start = 0;
    while (start <= list.size()) {
        std::wstring::size_type end = list.find_first_of(L",;", start);
        if (end == std::wstring::npos) end = list.size();
        const std::wstring::size_type first = list.find_first_not_of(L" \t", start);
        // An item of blanks alone finds its first non-blank at or past end and is dropped: "a, ;b"
        // gives "a" and "b".
        if (first != std::wstring::npos && first < end) {
            const std::wstring::size_type last = list.find_last_not_of(L" \t", end - 1);
            items.push_back(list.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return items;
}

}  // namespace kelvo::internal
