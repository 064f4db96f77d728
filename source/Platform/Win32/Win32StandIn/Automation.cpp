// BSTRs laid out as Windows lays them out: a 32-bit byte count, the characters, a NUL.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

using win32standin::Call;

constexpr size_t kPrefixSize = sizeof(uint32_t);

std::atomic<long> s_liveBstrs{0};

// The types a variant may hold, as Wine's VariantClear checks them: a base type below VT_VOID
// other than 15, or VT_RECORD or VT_CLSID; by reference or in an array only from VT_I2 on;
// never a vector, never VT_RESERVED.
bool IsClearableType(VARTYPE vt)
{
    const VARTYPE base = vt & 0x0FFF;
    if (vt & (VT_VECTOR | VT_RESERVED)) return false;
    if (base > VT_UINT && base != VT_RECORD && base != VT_CLSID) return false;
    if (base == 15) return false;
    if ((vt & (VT_BYREF | VT_ARRAY)) && base <= VT_NULL) return false;
    return true;
}

char* BlockOf(BSTR text) { return reinterpret_cast<char*>(text) - kPrefixSize; }

uint32_t ByteCountOf(BSTR text)
{
    uint32_t bytes = 0;
    std::memcpy(&bytes, BlockOf(text), kPrefixSize);
    return bytes;
}

// Room for `length` characters and the terminator, content left to the caller; null when the
// byte count would not fit its 32 bits or memory is short.
BSTR Allocate(size_t length)
{
    if (length > (UINT32_MAX - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    long injected = 0;
    if (win32standin::internal::TakeInjectedFailure(Call::SysAllocString, &injected)) return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(length * sizeof(OLECHAR));
    char* block = static_cast<char*>(std::malloc(kPrefixSize + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, kPrefixSize);
    BSTR text = reinterpret_cast<BSTR>(block + kPrefixSize);
    text[length] = 0;
    s_liveBstrs.fetch_add(1, std::memory_order_relaxed);
    return text;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz) return nullptr;
    const size_t length = std::wcslen(psz);
    BSTR text = Allocate(length);
    if (text) std::memcpy(text, psz, length * sizeof(OLECHAR));
    return text;
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    BSTR text = Allocate(ui);
    if (!text) return nullptr;
    if (strIn) {
        std::memcpy(text, strIn, size_t(ui) * sizeof(OLECHAR));
    } else {
        std::memset(text, 0, size_t(ui) * sizeof(OLECHAR));
    }
    return text;
}

void SysFreeString(BSTR bstrString)
{
    if (!bstrString) return;
    std::free(BlockOf(bstrString));
    s_liveBstrs.fetch_sub(1, std::memory_order_relaxed);
}

UINT SysStringLen(BSTR pbstr)
{
    return pbstr ? static_cast<UINT>(ByteCountOf(pbstr) / sizeof(OLECHAR)) : 0;
}

UINT SysStringByteLen(BSTR bstr)
{
    return bstr ? ByteCountOf(bstr) : 0;
}

void VariantInit(VARIANTARG* pvarg)
{
    if (pvarg) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!IsClearableType(vt)) return DISP_E_BADVARTYPE;
    if (vt & VT_BYREF) {
        // The variant only points at storage that someone else owns.
        pvarg->vt = VT_EMPTY;
        return S_OK;
    }
    // No SAFEARRAY or IRecordInfo exists here, so only an array or a record with nothing in it
    // can be cleared; what holds one is refused instead of being leaked.
    if (vt & VT_ARRAY) {
        if (pvarg->byref) return DISP_E_BADVARTYPE;
    } else if (vt == VT_RECORD) {
        if (pvarg->brecVal.pRecInfo) return DISP_E_BADVARTYPE;
    } else if (vt == VT_BSTR) {
        BSTR text = pvarg->bstrVal;
        pvarg->vt = VT_EMPTY;
        SysFreeString(text);
        return S_OK;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        // Emptied before the release, which may run code that looks at this variant again.
        IUnknown* object = pvarg->punkVal;
        pvarg->vt = VT_EMPTY;
        if (object) object->Release();
        return S_OK;
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

}  // extern "C"

namespace win32standin {

long LiveBstrCount()
{
    return s_liveBstrs.load(std::memory_order_relaxed);
}

}  // namespace win32standin
