// The COM error exception, as Windows' <comdef.h> declares the part of it that this project uses.
#pragma once

#include "Win32StandIn.h"

// Visible across shared libraries so that a throw in one is caught in another.
class WIN32_STANDIN_API _com_error {
public:
    explicit _com_error(HRESULT hr) noexcept : m_hresult(hr) {}
    virtual ~_com_error() = default;
    HRESULT Error() const noexcept { return m_hresult; }

private:
    HRESULT m_hresult;
};
