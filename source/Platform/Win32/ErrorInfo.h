// The error information of a failed COM call, asked as a client asks for it: only after the call
// failed, only of an object that says it gives it for that interface, and taken from the thread
// (GetErrorInfo clears it). Part of Win32.h's floor: include that first.
#pragma once

#include "Win32.h"

#include <string>

namespace zelk::platform {

// The description that object gave of its last failed call through iid on this thread; empty when
// it gives none (no ISupportErrorInfo, not for iid, nothing set, an empty text). Error information
// crosses no process under Wine: through a proxy this is empty, and the HRESULT is all there is.
// May throw std::bad_alloc while copying the text.
inline std::wstring FailureDescription(IUnknown* object, REFIID iid)
{
    if (!object) return std::wstring();
    ComPtr<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, support.PutVoid())) || !support) return std::wstring();
    if (support->InterfaceSupportsErrorInfo(iid) != S_OK) return std::wstring();
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return std::wstring();
    UniqueBstr description;
    if (FAILED(info->GetDescription(description.Put())) || !description) return std::wstring();
    return std::wstring(description.Get(), description.Length());
}

}  // namespace zelk::platform
