// The messaging server's one connection point: part of its server object Owner (an
// IConnectionPointContainer), it counts with it, so that a client holding only the connection
// point keeps the server alive, and leaves Advise and Unadvise to it.
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComObject.h"

#include "IMessagingServer.h"

namespace zelk::standins {

template <class Owner>
class EventsConnectionPoint final : public IConnectionPoint {
public:
    explicit EventsConnectionPoint(Owner& owner) : m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return ComInterfaceList<ComInterface<IConnectionPoint, IID_IConnectionPoint>>::Query(this, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner.Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override
    {
        if (!pIID) return E_POINTER;
        *pIID = morv::IID_IMessagingEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override
    {
        if (!ppCPC) return E_POINTER;
        *ppCPC = static_cast<IConnectionPointContainer*>(&m_owner);
        m_owner.AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override
    {
        return m_owner.Advise(pUnkSink, pdwCookie);
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override { return m_owner.Unadvise(dwCookie); }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override
    {
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    Owner& m_owner;
};

}  // namespace zelk::standins
