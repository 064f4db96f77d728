// The ProgID mapping on Windows: the default value of HKEY_CLASSES_ROOT\<ProgID>\CLSID, which
// CLSIDFromProgID reads.
#include "Platform/Win32/Win32.h"

#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/UniqueHandle.h"

#include <cstddef>
#include <cwchar>
#include <string>

namespace zelk::platform {

namespace {

// A ProgID names one key directly under HKEY_CLASSES_ROOT: an empty name would be HKCR itself
// and a backslash would reach into another key's tree.
bool IsProgIdKeyName(LPCOLESTR progId)
{
    return progId && *progId && !std::wcschr(progId, L'\\');
}


}  // namespace

HRESULT RegisterProgId(LPCOLESTR progId, REFCLSID clsid)
{
    if (!IsProgIdKeyName(progId)) return E_INVALIDARG;

    OLECHAR text[39];  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and its terminator
    const int length = StringFromGUID2(clsid, text, static_cast<int>(sizeof text / sizeof text[0]));
    if (length == 0) return E_UNEXPECTED;

    const std::wstring keyName = std::wstring(progId) + L"\\CLSID";
    UniqueRegistryKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
    // The length counts the terminator, which REG_SZ data includes.
    status = RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(static_cast<std::size_t>(length) * sizeof(OLECHAR)));
    return HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
}

namespace {

// The class progId maps to: S_OK, S_FALSE when it maps to none, or the failure of reading it.
HRESULT MappedClass(LPCOLESTR progId, CLSID& clsid)
{
    const std::wstring keyName = std::wstring(progId) + L"\\CLSID";
    OLECHAR text[64] = {};
    DWORD bytes = sizeof text;
    const LSTATUS status = RegGetValueW(HKEY_CLASSES_ROOT, keyName.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return S_FALSE;
    // A value that is no class identifier names another class all the same: never this one.
    if (status == ERROR_MORE_DATA) return kProgIdOfAnotherClass;
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
    if (FAILED(CLSIDFromString(text, &clsid))) return kProgIdOfAnotherClass;
    return S_OK;
}

}  // namespace

HRESULT RegisterProgIdIfFree(LPCOLESTR progId, REFCLSID clsid)
{
    if (!IsProgIdKeyName(progId)) return E_INVALIDARG;
    CLSID mapped{};
    const HRESULT found = MappedClass(progId, mapped);
    if (found == kProgIdOfAnotherClass || (found == S_OK && !IsEqualCLSID(mapped, clsid))) return kProgIdOfAnotherClass;
    if (FAILED(found)) return found;
    return RegisterProgId(progId, clsid);
}

HRESULT UnregisterProgIdOf(LPCOLESTR progId, REFCLSID clsid)
{
    if (!IsProgIdKeyName(progId)) return E_INVALIDARG;
    CLSID mapped{};
    const HRESULT found = MappedClass(progId, mapped);
    if (found != S_OK || !IsEqualCLSID(mapped, clsid)) return FAILED(found) && found != kProgIdOfAnotherClass ? found : S_OK;
    return UnregisterProgId(progId);
}

HRESULT UnregisterProgId(LPCOLESTR progId)
{
    // Never RegDeleteTreeW with no subkey name: that would empty HKEY_CLASSES_ROOT.
    if (!IsProgIdKeyName(progId)) return E_INVALIDARG;

    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
    if (status == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
}

}  // namespace zelk::platform
