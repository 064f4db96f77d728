// posix_spawn with the write end of a pipe as the child's standard output: the arguments reach
// the child as they are, with no shell to quote them for.
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// Closes a descriptor when it goes, unless it was handed on.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { Close(); }
    void Close()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

}  // namespace

ChildOutput RunAndReadStdout(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> words{Utf8(program)};
    for (const std::wstring& argument : arguments) words.push_back(Utf8(argument));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    ChildOutput result;
    int ends[2];
    if (pipe(ends) != 0) return result;
    Descriptor readEnd{ends[0]};
    Descriptor writeEnd{ends[1]};

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return result;
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, readEnd.fd);
    posix_spawn_file_actions_addclose(&actions, writeEnd.fd);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child may hold the write end, or the pipe never reports its end.
    writeEnd.Close();
    if (spawned != 0) return result;

    char buffer[4096];
    for (;;) {
        const ssize_t got = read(readEnd.fd, buffer, sizeof buffer);
        if (got > 0) {
            result.text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    // A child killed by a signal has no exit code: it stays -1, never 0.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace zelk::test
