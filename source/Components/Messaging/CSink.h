// morv::CSink: receives the messaging server's events. The server calls IDispatch::Invoke with
// an event's dispatch identifier; Invoke converts the event's texts to UTF-8 and calls one of
// the four event operations, which a derived class overrides.
//
// A CSink holds no data and counts no references: it lives exactly as long as the object it is
// part of, whose owner ends the subscription before that object goes.
#pragma once

#include "Platform/Win32/Win32.h"

#include "IMessagingServer.h"
#include "ZelkClientExport.h"

#include <string>

namespace morv {

class ZELKCLIENT_API CSink : public IDispatch {
public:
    CSink();
    CSink(const CSink& other);
    CSink& operator=(const CSink& other);

    // IUnknown and IDispatch, in their COM order: servers reach them by position.
    // IUnknown, IDispatch and the events' IID give this object, without adding a reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    // 1 and 0 whatever happens: nothing is counted and Release never destroys the object.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // No type information and no names: E_NOTIMPL, out arguments untouched.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    // Only the identifier and the argument array count; element 0 goes to the first parameter.
    // S_OK once the event operation ran, and for an unknown identifier (after writing "Invalid
    // interface."). Too few arguments give DISP_E_BADPARAMCOUNT and an argument of the wrong
    // type DISP_E_TYPEMISMATCH (its index in *puArgErr), with no event operation called. No
    // exception leaves it: E_OUTOFMEMORY or E_UNEXPECTED instead.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;

    virtual ~CSink();

    // The events. Each text is UTF-8, valid for the call; these do nothing.
    virtual void OnRecvLocalMsg(const std::string& text1, const std::string& text2, const std::string& text3);
    virtual void OnRecvUserMsg(const std::string& text1, const std::string& text2);
    virtual void OnRecvServerMsg(const std::string& text);
    virtual void StatusChanged(int status);

    // GetIDsOfNames with the names as strings of 16-bit units: E_NOTIMPL as well.
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, unsigned short** rgszNames, UINT cNames, LCID lcid,
                                                    DISPID* rgDispId);
};

}  // namespace morv
