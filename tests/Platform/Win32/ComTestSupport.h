// A tiny in-process COM class for the runtime tests: a factory that counts its references and
// makes objects that delete themselves, and a way to run a check on a thread of its own.
#pragma once

#include "Platform/Win32/Win32.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace zelk::test {

// {5E0C6D0A-8C41-4C8E-9E38-2B7D4A6F1C01}
constexpr CLSID kTestClsid = {0x5E0C6D0A, 0x8C41, 0x4C8E, {0x9E, 0x38, 0x2B, 0x7D, 0x4A, 0x6F, 0x1C, 0x01}};
// {5E0C6D0A-8C41-4C8E-9E38-2B7D4A6F1C02}: never registered.
constexpr CLSID kUnregisteredClsid = {0x5E0C6D0A, 0x8C41, 0x4C8E, {0x9E, 0x38, 0x2B, 0x7D, 0x4A, 0x6F, 0x1C, 0x02}};
constexpr const wchar_t* kTestProgId = L"ZelkTest.CountedObject.1";

// Preset into out parameters so that a call which leaves them alone shows.
inline void* Sentinel() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5E4714E1)); }

// Supports IUnknown only, so asking for anything else gives E_NOINTERFACE.
class TestObject final : public IUnknown {
public:
    static long Live() { return s_live.load(); }

    TestObject() { ++s_live; }
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long refs = --m_refs;
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

private:
    ~TestObject() { --s_live; }

    inline static std::atomic<long> s_live{0};
    std::atomic<long> m_refs{1};
};

// Lives on the stack of a test; counts references instead of deleting itself. The hooks let a
// test call back into COM from inside CreateInstance or Release.
class TestFactory final : public IClassFactory {
public:
    long Refs() const { return m_refs.load(); }
    std::function<void()> m_onCreate;
    std::function<void()> m_onRelease;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long refs = --m_refs;
        if (m_onRelease) m_onRelease();
        return static_cast<ULONG>(refs);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        if (m_onCreate) m_onCreate();
        TestObject* object = new TestObject;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::atomic<long> m_refs{1};
};

// Runs check on a new thread, which starts with no COM of its own, and waits for it.
inline void OnNewThread(const std::function<void()>& check)
{
    std::thread thread(check);
    thread.join();
}

}  // namespace zelk::test
