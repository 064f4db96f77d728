// A scope's COM initialisation. Part of Win32.h, which it includes.
#pragma once

#include "Win32.h"

#include <cstddef>
#include <utility>

namespace zelk {

// COM initialisation as an owning value: enters an apartment and leaves it when destroyed, only
// when entering succeeded (S_OK or S_FALSE), so that a failed attempt never undoes someone
// else's initialisation. Moving hands the obligation to leave over; Release drops it.
class ScopedComInit {
public:
    explicit ScopedComInit(DWORD coInit = COINIT_APARTMENTTHREADED) noexcept
        : m_hr(CoInitializeEx(nullptr, coInit))
    {
    }
    // Owns no apartment: enters none and leaves none.
    explicit ScopedComInit(std::nullptr_t) noexcept : m_hr(kNothingToLeave) {}
    ScopedComInit(ScopedComInit&& other) noexcept : m_hr(std::exchange(other.m_hr, kNothingToLeave)) {}
    ScopedComInit& operator=(ScopedComInit&& other) noexcept
    {
        if (this != &other) {
            Leave();
            m_hr = std::exchange(other.m_hr, kNothingToLeave);
        }
        return *this;
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;
    ~ScopedComInit() { Leave(); }

    // The result of entering.
    HRESULT Result() const noexcept { return m_hr; }
    // Leaves the apartment now, if this owner entered it.
    void Leave() noexcept
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
        m_hr = kNothingToLeave;
    }
    // The apartment stays entered on this thread and nobody here leaves it.
    void Release() noexcept { m_hr = kNothingToLeave; }

private:
    static constexpr HRESULT kNothingToLeave = E_FAIL;
    HRESULT m_hr;
};

}  // namespace zelk
