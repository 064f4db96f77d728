// The messaging connection's texts: UTF-8 on the host's side, UTF-16 at the COM calls, always
// through the system's UTF-8 code page. Internal to the library.
#pragma once

#include "Platform/Win32/Win32.h"

#include <string>

namespace morv {

// Wide text up to its first NUL as UTF-8; std::bad_alloc when the system cannot convert it (it
// converts every value, so only memory can fail it).
std::string ToUtf8Text(const wchar_t* text);

// UTF-8 text up to its first NUL byte as a new BSTR, freed by its holder; a null one when memory
// for the conversion or the BSTR fails.
zelk::UniqueBstr BstrFromUtf8(const std::string& text);

}  // namespace morv
