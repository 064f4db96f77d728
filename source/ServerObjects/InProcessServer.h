// What every server stand-in needs to be found as a real in-process COM server is: a class object
// for the whole process, registered in the calling apartment and mapped from its ProgID.
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComBoundary.h"
#include "Platform/Win32/ComObject.h"
#include "Platform/Win32/ComRegistration.h"

namespace zelk::standins {

// What LockServer counts, for a module that unloads or ends: nothing, for the stand-ins.
struct NoModuleLocks {
    static void Lock() {}
    static void Unlock() {}
};

// Makes Object instances. Its count is not what keeps it: it lives as long as the process.
// Gate() may refuse a creation with a failure code (S_OK lets it go ahead); LockServer goes to
// Locks.
template <class Object, HRESULT (*Gate)(), class Locks = NoModuleLocks>
class InProcessClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return ComInterfaceList<ComInterface<IClassFactory, IID_IClassFactory>>::Query(this, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return ComBoundary([&] {
            const HRESULT gate = Gate();
            if (FAILED(gate)) return gate;
            auto* object = new Object();
            const HRESULT hr = object->QueryInterface(riid, ppv);
            object->Release();
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock) {
            Locks::Lock();
        } else {
            Locks::Unlock();
        }
        return S_OK;
    }
};

inline HRESULT AlwaysCreate() { return S_OK; }

// Registers factory for clsid in the calling apartment and maps progId to it; *cookie is the
// registration (0 when none). S_FALSE when it was registered already. A ProgID that the machine
// maps to another server (a recording server, the real one) is left to it:
// platform::kProgIdOfAnotherClass, and nothing is registered.
inline HRESULT RegisterInProcessServer(REFCLSID clsid, IClassFactory* factory, LPCOLESTR progId, DWORD* cookie)
{
    if (*cookie != 0) return S_FALSE;
    DWORD registration = 0;
    HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration);
    if (FAILED(hr)) return hr;
    hr = platform::RegisterProgIdIfFree(progId, clsid);
    if (FAILED(hr)) {
        CoRevokeClassObject(registration);
        return hr;
    }
    *cookie = registration;
    return S_OK;
}

// Undoes RegisterInProcessServer: only what it wrote, so another server's ProgID stays.
inline void UnregisterInProcessServer(REFCLSID clsid, LPCOLESTR progId, DWORD* cookie)
{
    if (*cookie == 0) return;
    platform::UnregisterProgIdOf(progId, clsid);
    CoRevokeClassObject(*cookie);
    *cookie = 0;
}

}  // namespace zelk::standins
