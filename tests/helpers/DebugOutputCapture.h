// Collects what the code under test writes to the debugger output while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zelk::test {

class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::wstring> Texts() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
};

}  // namespace zelk::test
