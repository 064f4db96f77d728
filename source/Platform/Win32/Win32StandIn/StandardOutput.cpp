// A stream whose FILE has the other orientation fails every write, and the failure only sets
// the stream's badbit, so each line goes through the stream that matches stdout.
#include "Platform/Win32/StandardOutput.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iostream>

#include <sys/stat.h>

namespace zelk::platform {
namespace {

bool StdoutIsWide()
{
    return std::fwide(stdout, 0) > 0;
}

}  // namespace

void WriteNarrowLine(const std::string& text)
{
    if (StdoutIsWide()) {
        std::wcout << win32standin::internal::WideFromUtf8(text.data(), text.size()) << std::endl;
    } else {
        std::cout << text << std::endl;
    }
}

void UseBinaryStandardOutput() {}

const char* StandardInputProblem()
{
    struct stat status {};
    if (fstat(0, &status) != 0) return std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    return nullptr;
}

void WriteWideLine(const std::wstring& text)
{
    if (StdoutIsWide()) {
        std::wcout << text << std::endl;
    } else {
        std::cout << win32standin::internal::Utf8FromWide(text.data(), text.size()) << std::endl;
    }
}

}  // namespace zelk::platform
