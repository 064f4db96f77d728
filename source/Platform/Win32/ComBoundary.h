// The one catch-all of a COM method: whatever its body throws becomes an HRESULT there, since
// an exception unwinding into a COM caller (another module, maybe another compiler) is fatal.
#pragma once

#include "Win32.h"

#include <new>

namespace zelk {

// Runs body, which returns an HRESULT, and returns that; E_OUTOFMEMORY when it throws
// std::bad_alloc and E_UNEXPECTED when it throws anything else.
template <class Body>
HRESULT ComBoundary(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace zelk
