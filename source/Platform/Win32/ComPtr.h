// A counted smart pointer for COM interfaces. Every member says what it does to the count.
// Part of Win32.h, which it includes: it needs the platform's COM types.
#pragma once

#include "Win32.h"

#include <cstddef>
#include <utility>

namespace zelk {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}

    // Shares p: adds a reference.
    explicit ComPtr(T* p) noexcept : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }

    // Shares other's object: adds a reference.
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}

    // Takes other's reference; the count is unchanged and other becomes null.
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}

    // Releases the reference held, if any.
    ~ComPtr() { Reset(); }

    // Adds a reference to other's object, then releases the one held (safe on self-assignment).
    ComPtr& operator=(const ComPtr& other) noexcept
    {
        if (other.m_p) other.m_p->AddRef();
        T* old = std::exchange(m_p, other.m_p);
        if (old) old->Release();
        return *this;
    }

    // Takes other's reference and releases the one held.
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    // Releases the reference held.
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // Becomes null first, then releases the reference it held: the object's Release never sees
    // this pointer still set.
    void Reset() noexcept
    {
        T* old = std::exchange(m_p, nullptr);
        if (old) old->Release();
    }

    // Takes ownership of a reference the caller already owns (no AddRef); releases the old one.
    void Attach(T* p) noexcept
    {
        T* old = std::exchange(m_p, p);
        if (old) old->Release();
    }

    // Hands the reference to the caller (no Release) and becomes null.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    // For an out parameter: releases what is held, then gives the address of the now null
    // pointer, so that reusing a variable cannot leak the reference the call stores there.
    T** Put() noexcept
    {
        Reset();
        return &m_p;
    }

    // Put() as void**, for calls such as CoCreateInstance and QueryInterface.
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    // Asks the object for another interface; on success *out holds one new reference.
    template <class U>
    HRESULT QueryTo(REFIID iid, ComPtr<U>* out) const noexcept
    {
        if (!out) return E_POINTER;
        if (!m_p) {
            out->Reset();
            return E_POINTER;
        }
        return m_p->QueryInterface(iid, out->PutVoid());
    }

    // Neither of these touches the count.
    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator!=(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p != b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }
    friend bool operator!=(const ComPtr& a, std::nullptr_t) noexcept { return a.m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace zelk
