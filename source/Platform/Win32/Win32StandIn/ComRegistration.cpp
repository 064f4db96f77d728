#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

struct ProgIdTable {
    std::mutex mutex;
    std::map<std::wstring, CLSID> clsidByKey;
};

// Never destroyed: a server may unregister from a static destructor of its own.
ProgIdTable& TheTable()
{
    static ProgIdTable* s_table = new ProgIdTable;
    return *s_table;
}

// Registry key names compare without regard to case; ASCII folding covers the ProgIDs in use.
std::wstring KeyOf(const wchar_t* progId)
{
    std::wstring key(progId);
    for (wchar_t& c : key) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return key;
}

// Runs use on the table, under its lock, with the ProgID's key; E_OUTOFMEMORY when the key (or
// what use adds) cannot be made.
template <class Use>
HRESULT WithTable(const wchar_t* progId, Use use)
{
    try {
        std::wstring key = KeyOf(progId);
        ProgIdTable& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        return use(table.clsidByKey, key);
    } catch (const std::bad_alloc&) {
        // Not the same as a ProgID that is not registered.
        return E_OUTOFMEMORY;
    }
}

using ClsidByKey = std::map<std::wstring, CLSID>;

}  // namespace

namespace zelk::platform {

HRESULT RegisterProgId(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId) return E_INVALIDARG;
    return WithTable(progId, [&](ClsidByKey& table, std::wstring& key) {
        table[std::move(key)] = clsid;
        return S_OK;
    });
}

HRESULT UnregisterProgId(LPCOLESTR progId)
{
    if (!progId || !*progId) return E_INVALIDARG;
    return WithTable(progId, [](ClsidByKey& table, const std::wstring& key) {
        table.erase(key);
        return S_OK;
    });
}

HRESULT RegisterProgIdIfFree(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId) return E_INVALIDARG;
    return WithTable(progId, [&](ClsidByKey& table, std::wstring& key) {
        const auto found = table.find(key);
        if (found != table.end()) return IsEqualCLSID(found->second, clsid) ? S_OK : kProgIdOfAnotherClass;
        table.emplace(std::move(key), clsid);
        return S_OK;
    });
}

HRESULT UnregisterProgIdOf(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId) return E_INVALIDARG;
    return WithTable(progId, [&](ClsidByKey& table, const std::wstring& key) {
        const auto found = table.find(key);
        if (found != table.end() && IsEqualCLSID(found->second, clsid)) table.erase(found);
        return S_OK;
    });
}

}  // namespace zelk::platform

namespace win32standin::internal {

HRESULT LookupProgId(const wchar_t* progId, CLSID* clsid)
{
    return WithTable(progId, [&](ClsidByKey& table, const std::wstring& key) {
        const auto found = table.find(key);
        if (found == table.end()) return CO_E_CLASSSTRING;
        *clsid = found->second;
        return S_OK;
    });
}

}  // namespace win32standin::internal
