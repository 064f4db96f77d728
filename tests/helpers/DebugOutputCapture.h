// Collects what the code under test writes to the debugger output, where the platform lets a
// test see it (our Win32 stand-in does; a Windows debugger channel is not read here).
#pragma once

#include <string>
#include <vector>

namespace zelk::test {

class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    static bool Supported();
    std::vector<std::wstring> Texts() const;
};

}  // namespace zelk::test
