// Owners for what needs a free function or a balancing call: a BSTR, and a scope's COM
// initialisation. Part of Win32.h, which it includes: it needs the platform's COM types.
#pragma once

#include "Win32.h"

#include <string>
#include <utility>

namespace zelk {

// Owns one BSTR and frees it with SysFreeString on every path.
class UniqueBstr {
public:
    UniqueBstr() noexcept = default;
    // Takes ownership of b.
    explicit UniqueBstr(BSTR b) noexcept : m_b(b) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : m_b(std::exchange(other.m_b, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.m_b, nullptr));
        return *this;
    }
    ~UniqueBstr() { Reset(); }

    // A BSTR of text up to its first NUL, as SysAllocString makes it; null when allocation fails.
    static UniqueBstr FromWide(const std::wstring& text) { return UniqueBstr(SysAllocString(text.c_str())); }

    BSTR Get() const noexcept { return m_b; }
    explicit operator bool() const noexcept { return m_b != nullptr; }
    UINT Length() const noexcept { return SysStringLen(m_b); }

    // Frees what is held and takes b.
    void Reset(BSTR b = nullptr) noexcept
    {
        BSTR old = std::exchange(m_b, b);
        if (old) SysFreeString(old);
    }
    // Hands the BSTR to the caller, who frees it.
    [[nodiscard]] BSTR Detach() noexcept { return std::exchange(m_b, nullptr); }
    // For an out parameter: frees what is held and gives the address of the null BSTR.
    BSTR* Put() noexcept
    {
        Reset();
        return &m_b;
    }

private:
    BSTR m_b = nullptr;
};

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
