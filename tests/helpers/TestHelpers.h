// Small fixtures shared by the test programs.
#pragma once

#include "Platform/Win32/Win32.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::test {

// "0x8007000E": HRESULTs read best in hex.
std::string HrText(HRESULT hr);

// The platform's own UTF-8 to wide conversion, for expectations that must hold whatever the
// size of wchar_t (UTF-16 on Windows, UTF-32 elsewhere).
std::wstring Wide(const char* utf8);

// Calls slot `slot` of an interface's table directly, as an early-bound caller that knows
// nothing but positions does.
template <class Interface, class... Args>
HRESULT CallSlot(Interface* object, int slot, Args... args)
{
    using Fn = HRESULT(STDMETHODCALLTYPE*)(Interface*, Args...);
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

// A COM object that only counts its references, to check what a caller does to the count.
class CountingUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_refs); }
    long Refs() const { return m_refs; }

private:
    long m_refs = 1;
};

}  // namespace zelk::test

// Compares HRESULTs and prints both in hex on failure.
#define EXPECT_HR(expected, actual) \
    EXPECT_EQ(::zelk::test::HrText(expected), ::zelk::test::HrText(actual))
#define ASSERT_HR(expected, actual) \
    ASSERT_EQ(::zelk::test::HrText(expected), ::zelk::test::HrText(actual))
