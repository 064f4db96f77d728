// A COM object's IUnknown, written once: QueryInterface over a list of interfaces fixed when the
// class is compiled, and a count that starts at one (its maker's reference) and deletes the
// object at its last Release. On Win32.h's floor, as ComPtr.h is: include Win32.h first.
#pragma once

#include "Win32.h"

#include <atomic>

namespace zelk {

// One interface of an object, and the IID that asks for it.
template <class Interface, const IID& iid>
struct ComInterface {
    using Type = Interface;
    static const IID& Id() noexcept { return iid; }
};

// QueryInterface over Interfaces (ComInterface entries), the first answering IID_IUnknown as well,
// for an object whose count may be another's: the interface found gets its reference through
// object->AddRef(). offers(riid) may withhold a listed interface at times; IUnknown never.
template <class First, class... Rest>
struct ComInterfaceList {
    template <class Object, class Offers>
    static HRESULT Query(Object* object, REFIID riid, void** ppv, Offers&& offers)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<typename First::Type*>(object);
        } else if (!(Find<First>(object, riid, ppv) || (Find<Rest>(object, riid, ppv) || ...)) || !offers(riid)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        object->AddRef();
        return S_OK;
    }
    template <class Object>
    static HRESULT Query(Object* object, REFIID riid, void** ppv)
    {
        return Query(object, riid, ppv, [](REFIID) { return true; });
    }

private:
    template <class Entry, class Object>
    static bool Find(Object* object, REFIID riid, void** ppv)
    {
        if (!IsEqualIID(riid, Entry::Id())) return false;
        *ppv = static_cast<typename Entry::Type*>(object);
        return true;
    }
};

// The object of a class that derives from ComObject<ComInterface<I, IID_I>, ...>: it implements
// those interfaces and counts for itself. A class that offers one of them only at times says so
// in Offers.
template <class... Interfaces>
class ComObject : public Interfaces::Type... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return ComInterfaceList<Interfaces...>::Query(this, riid, ppv, [this](REFIID iid) { return Offers(iid); });
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0) delete this;
        return refs;
    }

protected:
    // Only Release deletes the object.
    virtual ~ComObject() = default;

    // Whether QueryInterface hands out iid, one of the interfaces listed, now.
    virtual bool Offers(REFIID) const { return true; }

private:
    std::atomic<ULONG> m_refs{1};
};

}  // namespace zelk
