// Collects the tracking lines (log type 6) that reach the host's log while it lives.
#pragma once

#include "StandIns/KelvoDevService/KelvoStandIn.h"

#include <mutex>
#include <string>
#include <vector>

namespace zelk::test {

// The listener captures this, so the object can be neither copied nor moved, and the destructor
// removes the listener while the mutex and the lines still exist.
class HostLogLines {
public:
    HostLogLines()
        : m_id(kelvo::standin::AddLogListener([this](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
              if (type != kelvo::EnLogTypeTracking) return;
              std::lock_guard<std::mutex> lock(m_mutex);
              m_lines.push_back(text);
          }))
    {
    }
    ~HostLogLines() { kelvo::standin::RemoveLogListener(m_id); }
    HostLogLines(const HostLogLines&) = delete;
    HostLogLines& operator=(const HostLogLines&) = delete;

    std::vector<std::wstring> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_lines;
    // Declared last on purpose: members are initialized in this order, so m_mutex and m_lines are
    // ready before the listener is registered and can be called.
    kelvo::standin::ListenerId m_id;
};

}  // namespace zelk::test
