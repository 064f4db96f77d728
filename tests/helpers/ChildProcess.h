// Runs another program with its standard output on a real pipe, for what only a separate
// process shows (the orientation of a C library's stdout is fixed once per process).
#pragma once

#include <string>
#include <vector>

namespace zelk::test {

// The path of fileName in the folder of the running program, where the build puts every program.
std::wstring ProgramBesideThisOne(const std::wstring& fileName);

struct ChildOutput {
    int exitCode = -1;  // the program's exit code; -1 when it could not be started or did not exit
    std::string text;   // every byte it wrote to its standard output
};

// Starts program with the arguments (each passed as one argument), reads its standard output
// to the end and waits for it. Its standard error stays the caller's.
ChildOutput RunAndReadStdout(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace zelk::test
