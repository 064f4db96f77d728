// What a Start that leaves the client off writes when no tracking server could be made, and what
// it notes when the product gate keeps tracking off (a table that cannot be used is the table's
// own text: action_table/TableDiagnostics.h). Not exported.
#pragma once

#include "Platform/Win32/Win32.h"

#include <string>

namespace zelk {

// Two lines naming the server's ProgID, the COM call that failed, its HRESULT and what to check.
// clsidFound: CLSIDFromProgID succeeded, so the failing call was CoCreateInstance.
std::wstring ServerNotCreatedDiagnostic(bool clsidFound, HRESULT hr);
// One line naming the gate's rule that kept the client off: no product information, or the
// product's IsTrackingDisabled. For the debugger output only: a closed gate is the host's choice.
std::wstring GateClosedNote(bool productRegistered);

}  // namespace zelk
