// popen runs the command through the shell, so every word is quoted for it.
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"

#include <cstdio>

namespace zelk::test {
namespace {

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::string ShellQuoted(const std::wstring& word)
{
    std::string quoted = "'";
    for (char c : Utf8(word)) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace

ChildOutput RunAndReadStdout(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    std::string command = ShellQuoted(program);
    for (const std::wstring& argument : arguments) command += " " + ShellQuoted(argument);

    ChildOutput result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, got);
    result.exitCode = pclose(pipe);
    return result;
}

}  // namespace zelk::test
