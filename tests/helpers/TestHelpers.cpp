/*
 * Holds the conversions behind the test macros and expectations, and the QueryInterface of the
 * counting COM object.
 */
#include "TestHelpers.h"

#include "Platform/Win32/HResultText.h"

#include <vector>

namespace zelk::test {

std::string HrText(HRESULT hr) { return platform::HResultText(hr); }

std::wstring Wide(const char* utf8)
{
    // The length -1 includes the terminator, so "ab" gives 3; 0 means failure and yields an empty
    // string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (size <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer.data(), size);
    return std::wstring(buffer.data());
}

HRESULT STDMETHODCALLTYPE CountingUnknown::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IUnknown*>(this);
        // The returned pointer owns a reference, so Refs goes from 1 to 2.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

}  // namespace zelk::test
