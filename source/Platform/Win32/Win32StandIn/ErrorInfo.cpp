// Error information as OLE Automation keeps it: one object a thread, set by a failing server
// (CreateErrorInfo, then SetErrorInfo) and taken by its caller (GetErrorInfo), which clears it.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComObject.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <new>
#include <optional>
#include <string>

extern "C" {
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
}

namespace {

// A text that was never set reads back as a null BSTR, as under Wine.
using Text = std::optional<std::wstring>;

HRESULT CopyOut(const Text& text, BSTR* out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!text) return S_OK;
    *out = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyIn(LPOLESTR text, Text& into)
{
    try {
        if (text) {
            into = std::wstring(text);
        } else {
            into.reset();
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// IUnknown answers with IErrorInfo.
class ErrorInfo final : public zelk::ComObject<zelk::ComInterface<IErrorInfo, IID_IErrorInfo>,
                                               zelk::ComInterface<ICreateErrorInfo, IID_ICreateErrorInfo>> {
public:
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override
    {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override { return CopyOut(m_source, pBstrSource); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override
    {
        return CopyOut(m_description, pBstrDescription);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override { return CopyOut(m_helpFile, pBstrHelpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override
    {
        if (!pdwHelpContext) return E_INVALIDARG;
        *pdwHelpContext = m_helpContext;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override
    {
        m_guid = rguid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) override { return CopyIn(szSource, m_source); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) override
    {
        return CopyIn(szDescription, m_description);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) override { return CopyIn(szHelpFile, m_helpFile); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override
    {
        m_helpContext = dwHelpContext;
        return S_OK;
    }

private:
    ~ErrorInfo() override = default;

    GUID m_guid = IID_NULL;
    Text m_source;
    Text m_description;
    Text m_helpFile;
    DWORD m_helpContext = 0;
};

// The thread's error information. A plain pointer: a thread-local object with a destructor
// would have the C runtime allocate at the thread's first call, which may fail under exhaustion.
// Released when the thread leaves its last apartment.
ZELK_TLS_AT_LOAD thread_local IErrorInfo* t_errorInfo = nullptr;

}  // namespace

extern "C" {

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    if (dwReserved != 0) return E_INVALIDARG;
    if (perrinfo) perrinfo->AddRef();
    IErrorInfo* const previous = t_errorInfo;
    t_errorInfo = perrinfo;
    if (previous) previous->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0) return E_INVALIDARG;
    if (!t_errorInfo) return S_FALSE;
    // Handed over with the thread's reference: the thread keeps none.
    *pperrinfo = t_errorInfo;
    t_errorInfo = nullptr;
    return S_OK;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    ErrorInfo* const info = new (std::nothrow) ErrorInfo();
    if (!info) return E_OUTOFMEMORY;
    *pperrinfo = info;
    return S_OK;
}

}  // extern "C"

namespace win32standin::internal {

void ReleaseThreadErrorInfo() noexcept { (void)SetErrorInfo(0, nullptr); }

}  // namespace win32standin::internal
