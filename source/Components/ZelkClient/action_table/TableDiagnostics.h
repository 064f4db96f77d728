// The texts the library writes when the table lets a host down: a logged action that is not in
// it, and a table that Start cannot use. The table tool prints the same texts. Not exported.
#pragma once

#include <string>

namespace zelk {

// Two lines, each ended by a line feed, naming the entry to add.
std::wstring LookupMissDiagnostic(const std::wstring& name, const std::wstring& group);
std::wstring RemapMissDiagnostic(const std::wstring& internalName);
// Two lines naming the table's path and why it cannot be used.
std::wstring UnusableTableDiagnostic(const std::wstring& path, const std::string& reason);

// To the debugger output, then to the host's log (log type 6).
void WriteDiagnostic(const std::wstring& text);

}  // namespace zelk
