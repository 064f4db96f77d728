// How the library writes a diagnostic, the texts it writes when it lets a host down, and the
// line every one of them ends with. Not exported.
#pragma once

#include "LibraryInternals.h"

#include <string>
#include <string_view>

namespace zelk {

// Tells the product's developers who to ask; the two addresses are build settings.
inline constexpr std::wstring_view kDiagnosticContact = L"Anything not clear please contact " ZELK_WIDE(
    ZELK_MAINTAINER_CONTACT_1_TEXT) L" or " ZELK_WIDE(ZELK_MAINTAINER_CONTACT_2_TEXT) L".";

// To the debugger output, then to the host's log (log type 6), and to the host's listener.
void WriteDiagnostic(const std::wstring& text);

}  // namespace zelk
