// CreateProcessW with the write end of an anonymous pipe as the child's standard output.
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"
#include "Platform/Win32/UniqueHandle.h"

namespace zelk::test {
namespace {

// Quoted so that the C runtime's argument parser gives the word back unchanged.
std::wstring Quoted(const std::wstring& word)
{
    // Backslashes are held back until the next character is known, because the parser reads them
    // as escapes only in front of a quote.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, a run of n backslashes becomes 2n + 1, the last of them escaping the
        // quote; before another character it stays n. So a\"b is written a\\\"b, while a\b is
        // unchanged.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

ChildOutput RunAndReadStdout(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    ChildOutput result;
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.bInheritHandle = TRUE;
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &security, 0)) return result;
    // Both ends were created inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The program is also the first word of the command line, where the child expects its argv[0].
    std::wstring commandLine = Quoted(program);
    for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);

    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Only the child may hold the write end, or the pipe never reports its end.
    writeEnd.Reset();
    if (!started) return result;
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);
    char buffer[4096];
    // The output is drained before the wait: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang both.
    DWORD got = 0;
    while (ReadFile(readEnd.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) result.text.append(buffer, got);
    readEnd.Reset();
    DWORD code = 0;
    if (WaitForSingleObject(child.Get(), INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(child.Get(), &code)) {
        // A code above INT_MAX turns negative: 0xC0000005 becomes -1073741819.
        result.exitCode = static_cast<int>(code);
    }
    return result;
}

}  // namespace zelk::test
