// The one catch-all of a COM method: whatever its body throws becomes an HRESULT there, since
// an exception unwinding into a COM caller (another module, maybe another compiler) is fatal.
#pragma once

#include "Win32.h"

#include <new>

namespace zelk {

// The HRESULT of the exception being handled: a _com_error's own code (a failure code always: a
// throw never reads as success), E_OUTOFMEMORY for std::bad_alloc, E_UNEXPECTED for anything
// else. Call it only inside a catch block; it rethrows the exception to tell its type.
inline HRESULT HResultFromCaughtException() noexcept
{
    try {
        throw;
    } catch (const _com_error& error) {
        const HRESULT hr = error.Error();
        return FAILED(hr) ? hr : E_UNEXPECTED;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Runs body, which returns an HRESULT, and returns that, or the HRESULT of what it threw.
template <class Body>
HRESULT ComBoundary(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return HResultFromCaughtException();
    }
}

}  // namespace zelk
