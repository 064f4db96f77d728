/*
 * Streams the text as given, without checking its encoding; std::endl flushes each line.
 */
#include "Platform/Win32/StandardOutput.h"

#include <iostream>

namespace zelk::platform {

void WriteNarrowLine(const std::string& text)
{
    std::cout << text << std::endl;
}

void WriteWideLine(const std::wstring& text)
{
    std::wcout << text << std::endl;
}

}  // namespace zelk::platform
