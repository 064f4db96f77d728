// The texts the library writes when it lets a host down: a logged action that is not in the
// table, and a Start that leaves the client off (an unusable table, no tracking server, a closed
// product gate). The table tool prints the same table texts. Not exported.
#pragma once

#include <string>

namespace zelk {

// Two lines, each ended by a line feed, naming the entry to add.
std::wstring LookupMissDiagnostic(const std::wstring& name, const std::wstring& group);
std::wstring RemapMissDiagnostic(const std::wstring& internalName);
// Two lines naming the table's path and why it cannot be used.
std::wstring UnusableTableDiagnostic(const std::wstring& path, const std::string& reason);
// Two lines naming the server's ProgID, the COM call that failed, its HRESULT and what to check.
// clsidFound: CLSIDFromProgID succeeded, so the failing call was CoCreateInstance.
std::wstring ServerNotCreatedDiagnostic(bool clsidFound, HRESULT hr);
// One line naming the gate's rule that kept the client off: no product information, or the
// product's IsTrackingDisabled. For the debugger output only: a closed gate is the host's choice.
std::wstring GateClosedNote(bool productRegistered);

// To the debugger output, then to the host's log (log type 6).
void WriteDiagnostic(const std::wstring& text);

}  // namespace zelk
