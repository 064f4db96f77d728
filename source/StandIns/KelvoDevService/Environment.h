// Environment variables the stand-in reads in place of the host's own settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo::internal {

// The variable's value; nullopt when it is not set. Read at each call, so that a host (or a
// test) may set it at any time before the value matters.
std::optional<std::wstring> ReadEnvironment(const char* name);

// The non-empty items of a list separated by commas or semicolons, blanks around them trimmed.
std::vector<std::wstring> SplitList(const std::wstring& list);

}  // namespace kelvo::internal
