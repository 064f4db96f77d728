// What the server stand-ins share to record the calls they receive.
#pragma once

#include "Platform/Win32/Win32.h"

#include "RecordedArg.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace zelk::standins {

// A server's state, one per process and never destroyed: a client unloaded without Stop
// releases its server while the process ends, after this library's own statics would be gone.
template <class State>
State& TheRecorder()
{
    static State* state = new State;
    return *state;
}

inline RecordedArg ArgOf(BSTR text)
{
    if (!text) return {std::wstring(), true};
    return {std::wstring(text, SysStringLen(text)), false};
}

// The name of kind in names, which lists an enumeration's names in its order.
template <class Kind, std::size_t N>
const char* KindNameIn(Kind kind, const char* const (&names)[N])
{
    const auto index = static_cast<std::size_t>(kind);
    return index < N ? names[index] : "?";
}

// Every call received, in order, and a listener told of each as it arrives.
template <class Call>
class CallRecorder {
public:
    using Listener = std::function<void(const Call&)>;

    // The listener is told outside the lock: it may look at the records.
    void Record(const Call& call)
    {
        Listener listener;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(call);
            listener = m_listener;
        }
        if (listener) listener(call);
    }
    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    void SetListener(Listener listener)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listener = std::move(listener);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    Listener m_listener;
};

}  // namespace zelk::standins
