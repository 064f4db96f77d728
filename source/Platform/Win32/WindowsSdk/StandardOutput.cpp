#include "Platform/Win32/StandardOutput.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <io.h>

namespace zelk::platform {

void WriteNarrowLine(const std::string& text)
{
    std::cout << text << std::endl;
}

void WriteWideLine(const std::wstring& text)
{
    std::wcout << text << std::endl;
}

void UseBinaryStandardOutput()
{
    std::fflush(stdout);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

const char* StandardInputProblem()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return "the process has no standard input";
    SetLastError(ERROR_SUCCESS);
    if (GetFileType(input) == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS)
        return "the standard input handle is not valid";
    return nullptr;
}

}  // namespace zelk::platform
