#include "Platform/Win32/Win32.h"

#include "CSink.h"

#include "Platform/Win32/ComBoundary.h"
#include "Platform/Win32/StandardOutput.h"
#include "TextConversion.h"

namespace morv {
namespace {

// The argument array as far as it can be trusted: no array means no arguments.
UINT ArgumentCount(const DISPPARAMS* params)
{
    return params && params->rgvarg ? params->cArgs : 0;
}

// S_OK when elements 0 to count - 1 exist and all have the type the event needs.
HRESULT CheckArguments(const DISPPARAMS* params, UINT count, VARTYPE type, UINT* argErr)
{
    // Only a shortage is refused: arguments beyond count are neither checked nor read.
    if (ArgumentCount(params) < count) return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < count; ++i) {
        // The type must match exactly and nothing is coerced: a VT_I2 number or a VT_BSTR passed
        // with VT_BYREF is a mismatch.
        if (params->rgvarg[i].vt != type) {
            if (argErr) *argErr = i;
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

// A BSTR's characters up to its first NUL (its stored length is not used); null is empty.
std::string TextArgument(const DISPPARAMS* params, UINT index)
{
    // The string is only borrowed: it still belongs to the caller's argument array and is not
    // freed here.
    const BSTR text = params->rgvarg[index].bstrVal;
    return ToUtf8Text(text ? text : L"");
}

}  // namespace

CSink::CSink() = default;
CSink::CSink(const CSink&) = default;
CSink& CSink::operator=(const CSink&) = default;
CSink::~CSink() = default;

HRESULT STDMETHODCALLTYPE CSink::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IMessagingEvents)) {
        *ppvObject = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CSink::AddRef()
{
    return 1;
}

ULONG STDMETHODCALLTYPE CSink::Release()
{
    return 0;
}

HRESULT STDMETHODCALLTYPE CSink::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CSink::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

// wchar_t is a distinct type from unsigned short, so this is a separate overload with its own
// virtual slot, not an override of the IDispatch method.
HRESULT STDMETHODCALLTYPE CSink::GetIDsOfNames(REFIID, unsigned short**, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                                        EXCEPINFO*, UINT* puArgErr)
{
    // The caller is a COM server: neither a failed allocation nor a host's exception may
    // unwind into it. An event that could not be delivered for want of memory answers
    // E_OUTOFMEMORY, not S_OK: the server learns that it did not arrive.
    return zelk::ComBoundary([&] {
        HRESULT hr = S_OK;
        switch (dispIdMember) {
        case kStatusChangedEvent:
            hr = CheckArguments(pDispParams, 1, VT_I4, puArgErr);
            if (FAILED(hr)) return hr;
            StatusChanged(static_cast<int>(pDispParams->rgvarg[0].lVal));
            return S_OK;
        case kLocalMessageEvent: {
            hr = CheckArguments(pDispParams, 3, VT_BSTR, puArgErr);
            if (FAILED(hr)) return hr;
            // Every text is converted before the event operation is called, so a failed allocation
            // on the third leaves the event undelivered rather than partly filled.
            const std::string text1 = TextArgument(pDispParams, 0);
            const std::string text2 = TextArgument(pDispParams, 1);
            const std::string text3 = TextArgument(pDispParams, 2);
            OnRecvLocalMsg(text1, text2, text3);
            return S_OK;
        }
        case kServerMessageEvent: {
            hr = CheckArguments(pDispParams, 1, VT_BSTR, puArgErr);
            if (FAILED(hr)) return hr;
            const std::string text = TextArgument(pDispParams, 0);
            OnRecvServerMsg(text);
            return S_OK;
        }
        case kUserMessageEvent: {
            // With one argument this gives DISP_E_BADPARAMCOUNT; with a text at element 0 and a
            // VT_I4 at element 1 it gives DISP_E_TYPEMISMATCH and sets *puArgErr to 1.
            hr = CheckArguments(pDispParams, 2, VT_BSTR, puArgErr);
            if (FAILED(hr)) return hr;
            const std::string text1 = TextArgument(pDispParams, 0);
            const std::string text2 = TextArgument(pDispParams, 1);
            OnRecvUserMsg(text1, text2);
            return S_OK;
        }
        default:
            zelk::platform::WriteWideLine(L"Invalid interface.");
            return S_OK;
        }
    });
}

// The defaults are empty rather than pure, so a derived class overrides only the events it needs
// and the others are accepted silently.
void CSink::OnRecvLocalMsg(const std::string&, const std::string&, const std::string&) {}

void CSink::OnRecvUserMsg(const std::string&, const std::string&) {}

void CSink::OnRecvServerMsg(const std::string&) {}

void CSink::StatusChanged(int) {}

}  // namespace morv
