// A scope's COM initialisation. Part of Win32.h, which it includes.
#pragma once

#include "Win32.h"

namespace zelk {

// Enters a COM apartment for the life of a scope, and leaves it only when entering succeeded
// (S_OK or S_FALSE), so that a failed attempt never undoes someone else's initialisation.
class ScopedComInit {
public:
    explicit ScopedComInit(DWORD coInit = COINIT_APARTMENTTHREADED) noexcept
        : m_hr(CoInitializeEx(nullptr, coInit))
    {
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;
    ~ScopedComInit()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    HRESULT Result() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace zelk
