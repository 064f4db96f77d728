/*
 * Keeps a process-wide map from case-folded ProgID to CLSID, so a mapping lasts no longer than the
 * process. The four registration calls write it and LookupProgId reads it. They all fold the name
 * first, then hold the table's mutex from the search to the end of the change or copy. A failed
 * allocation leaves as E_OUTOFMEMORY instead of an exception.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/StandIn/StandInInternal.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

struct ProgIdTable {
    std::mutex mutex;
    // Keys must come from KeyOf; one stored unfolded would not be found by a folded search.
    std::map<std::wstring, CLSID> clsidByKey;
};

// Never destroyed: a server may unregister from a static destructor of its own.
ProgIdTable& TheTable()
{
    // Made on first use, so calls from other static constructors find it ready. If the allocation
    // throws, the next call tries again.
    static ProgIdTable* s_table = new ProgIdTable;
    return *s_table;
}

// Registry key names compare without regard to case; ASCII folding covers the ProgIDs in use.
std::wstring KeyOf(const wchar_t* progId)
{
    std::wstring key(progId);
    for (wchar_t& c : key) {
        // L'D' (68) becomes 68 - 65 + 97 = 100, L'd'; letters outside A to Z stay as they are, so
        // they still compare by case.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return key;
}

}  // namespace

namespace zelk::platform {

HRESULT RegisterProgId(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId) return E_INVALIDARG;
    try {
        std::wstring key = KeyOf(progId);
        ProgIdTable& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        // The node is allocated before the CLSID is assigned, so running out of memory leaves an
        // earlier mapping intact.
        table.clsidByKey[std::move(key)] = clsid;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterProgId(LPCOLESTR progId)
{
    if (!progId || !*progId) return E_INVALIDARG;
    try {
        const std::wstring key = KeyOf(progId);
        ProgIdTable& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        table.clsidByKey.erase(key);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegisterProgIdIfFree(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId) return E_INVALIDARG;
    try {
        std::wstring key = KeyOf(progId);
        ProgIdTable& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto found = table.clsidByKey.find(key);
        if (found != table.clsidByKey.end()) {
            return IsEqualCLSID(found->second, clsid) ? S_OK : kProgIdOfAnotherClass;
        }
        // Still under the lock of the search above, so no other thread can claim the name in
        // between.
        table.clsidByKey.emplace(std::move(key), clsid);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterProgIdOf(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId) return E_INVALIDARG;
    try {
        const std::wstring key = KeyOf(progId);
        ProgIdTable& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto found = table.clsidByKey.find(key);
        // The comparison and the erase share one lock; otherwise a mapping replaced in between
        // could be removed.
        if (found != table.clsidByKey.end() && IsEqualCLSID(found->second, clsid)) table.clsidByKey.erase(found);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace zelk::platform

namespace win32standin::internal {

// Both pointers must be non-null. *clsid is written on success alone. An empty progId gives
// CO_E_CLASSSTRING, since registration refuses empty names.
HRESULT LookupProgId(const wchar_t* progId, CLSID* clsid)
{
    try {
        const std::wstring key = KeyOf(progId);
        ProgIdTable& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto found = table.clsidByKey.find(key);
        if (found == table.clsidByKey.end()) return CO_E_CLASSSTRING;
        *clsid = found->second;
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Not the same as a ProgID that is not registered.
        return E_OUTOFMEMORY;
    }
}

}  // namespace win32standin::internal
