// What reaches the host's log, for a test: a listener of the platform stand-in's log that is
// removed when it goes, however the test leaves its scope.
#pragma once

#include "StandIns/KelvoDevService/KelvoStandIn.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test {

class ScopedLogListener {
public:
    explicit ScopedLogListener(kelvo::standin::LogListener listener)
        : m_id(kelvo::standin::AddLogListener(std::move(listener)))
    {
    }
    ~ScopedLogListener() { kelvo::standin::RemoveLogListener(m_id); }
    ScopedLogListener(const ScopedLogListener&) = delete;
    ScopedLogListener& operator=(const ScopedLogListener&) = delete;

private:
    // Declared last on purpose: members are initialized in this order, so m_mutex and m_lines are
    // ready before the listener is registered and can be called.
    kelvo::standin::ListenerId m_id;
};

// Collects the tracking lines (log type 6) that reach the host's log while it lives.
class HostLogLines {
public:
    HostLogLines()
        : m_listener([this](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
              if (type != kelvo::EnLogTypeTracking) return;
              std::lock_guard<std::mutex> lock(m_mutex);
              m_lines.push_back(text);
          })
    {
    }

    std::vector<std::wstring> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_lines;
    ScopedLogListener m_listener;  // last: removed before the lines go
};

}  // namespace zelk::test
