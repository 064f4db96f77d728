// What the server stand-ins share to keep the calls they receive: a log of them, and the state
// of each stand-in for the whole process.
#pragma once

#include "Platform/Win32/Win32.h"

#include "ServerObjects/RecordedArg.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace zelk::standins {

// A server's state, one per process and never destroyed: a client unloaded without Stop
// releases its server while the process ends, after this library's own statics would be gone.
template <class State>
State& TheState()
{
    static State* state = new State;
    return *state;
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
class CallLog {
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
    // Runs a method's body, counting a call that raised (a copy that could not be made, a
    // listener that failed): its COM boundary turns that into an HRESULT, which a caller that
    // ignores HRESULTs never sees, so a tool asks the count instead.
    template <class Body>
    auto Counted(Body&& body) -> decltype(body())
    {
        try {
            return body();
        } catch (...) {
            m_failures.fetch_add(1, std::memory_order_relaxed);
            throw;
        }
    }
    long Failures() const { return m_failures.load(std::memory_order_relaxed); }

private:
    std::atomic<long> m_failures{0};
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    Listener m_listener;
};

}  // namespace zelk::standins
