// One line on the process's standard output, through the standard streams, followed by an end
// of line and a flush. On Windows the C runtime takes narrow and wide output on the same stdout
// in any order, so these are std::cout and std::wcout as they are. The C library elsewhere fixes
// stdout's orientation at its first use and silently drops output of the other width, so the
// stand-in sends every line through the stream that matches, converting the text (UTF-8 on the
// narrow side); a stdout not yet used stays narrow, as the host's own std::cout and printf need.
#pragma once

#include "Win32.h"

#include <string>

namespace zelk::platform {

// text is UTF-8.
ZELK_PLATFORM_API void WriteNarrowLine(const std::string& text);
ZELK_PLATFORM_API void WriteWideLine(const std::wstring& text);

// Standard output written as given, each line feed a line feed: on Windows the C runtime's text
// mode would write CR LF. Elsewhere there is nothing to change.
ZELK_PLATFORM_API void UseBinaryStandardOutput();

// Why the process's standard input cannot be read as text: it is closed, or a directory (the
// system's reason); null when it can be (a terminal, a pipe, a file, a device).
ZELK_PLATFORM_API const char* StandardInputProblem();

}  // namespace zelk::platform
