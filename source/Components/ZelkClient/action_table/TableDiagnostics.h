// The table's diagnostics: a logged action that is not in the table, and a table that a Start
// cannot use. The table tool prints the same texts. Written with WriteDiagnostic
// (diagnostics/Diagnostic.h). Not exported.
#pragma once

#include <string>

namespace zelk {

// Two lines, each ended by a line feed, naming the entry to add.
std::wstring LookupMissDiagnostic(const std::wstring& name, const std::wstring& group);
std::wstring RemapMissDiagnostic(const std::wstring& internalName);
// Two lines naming the table's path and why it cannot be used.
std::wstring UnusableTableDiagnostic(const std::wstring& path, const std::string& reason);

}  // namespace zelk
