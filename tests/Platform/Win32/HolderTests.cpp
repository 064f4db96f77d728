#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComBoundary.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test {
namespace {

TEST(ComPtr, ConstructionAddsAndDestructionReleases)
{
    CountingUnknown object;
    {
        ComPtr<IUnknown> p(&object);
        EXPECT_EQ(2, object.Refs());
        EXPECT_EQ(&object, p.Get());
    }
    EXPECT_EQ(1, object.Refs());
}

TEST(ComPtr, AttachTakesAndDetachHandsOverWithoutCounting)
{
    CountingUnknown object;
    object.AddRef();  // the reference handed to Attach
    ComPtr<IUnknown> p;
    p.Attach(&object);
    EXPECT_EQ(2, object.Refs());

    IUnknown* raw = p.Detach();
    EXPECT_EQ(nullptr, p.Get());
    EXPECT_EQ(2, object.Refs());
    raw->Release();
    EXPECT_EQ(1, object.Refs());
}

TEST(ComPtr, CopyAddsAndMoveDoesNot)
{
    CountingUnknown object;
    ComPtr<IUnknown> a(&object);
    ComPtr<IUnknown> b(a);
    EXPECT_EQ(3, object.Refs());
    ComPtr<IUnknown> c(std::move(a));
    EXPECT_EQ(3, object.Refs());
    EXPECT_EQ(nullptr, a.Get());

    ComPtr<IUnknown> d;
    d = b;
    EXPECT_EQ(4, object.Refs());
    d = std::move(c);  // d's old reference goes, c's moves in
    EXPECT_EQ(3, object.Refs());
    ComPtr<IUnknown>& self = d;
    d = self;  // self-assignment keeps the count
    EXPECT_EQ(3, object.Refs());
    d = nullptr;
    b = nullptr;
    EXPECT_EQ(1, object.Refs());
}

TEST(ComPtr, PutReleasesWhatItHeld)
{
    CountingUnknown first;
    CountingUnknown second;
    ComPtr<IUnknown> p(&first);
    IUnknown** slot = p.Put();
    EXPECT_EQ(1, first.Refs());
    EXPECT_EQ(nullptr, *slot);
    // As an out parameter: the callee stores a reference it added.
    EXPECT_HR(S_OK, second.QueryInterface(IID_IUnknown, p.PutVoid()));
    EXPECT_EQ(&second, p.Get());
    EXPECT_EQ(2, second.Refs());
    p.Reset();
    EXPECT_EQ(1, second.Refs());
}

TEST(ComPtr, QueryToAddsOneReferenceAndReportsANullSource)
{
    CountingUnknown object;
    ComPtr<IUnknown> p(&object);
    ComPtr<IUnknown> other;
    EXPECT_HR(S_OK, p.QueryTo(IID_IUnknown, &other));
    EXPECT_EQ(3, object.Refs());
    EXPECT_HR(E_NOINTERFACE, p.QueryTo(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other.Get());
    EXPECT_EQ(2, object.Refs());

    ComPtr<IUnknown> empty;
    EXPECT_HR(E_POINTER, empty.QueryTo(IID_IUnknown, &other));
    EXPECT_HR(E_POINTER, p.QueryTo<IUnknown>(IID_IUnknown, nullptr));
}

// Sees the holder while it releases: Reset must have nulled it first, or a Release that looks
// back at its owner (a sink that unhooks itself, say) would find itself still held.
class WatchingUnknown : public CountingUnknown {
public:
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (m_holder) m_seenWhileReleasing = m_holder->Get();
        return CountingUnknown::Release();
    }
    const ComPtr<IUnknown>* m_holder = nullptr;
    IUnknown* m_seenWhileReleasing = nullptr;
};

TEST(ComPtr, ResetNullsThePointerBeforeReleasing)
{
    WatchingUnknown object;
    ComPtr<IUnknown> p(&object);
    object.m_holder = &p;
    object.m_seenWhileReleasing = &object;
    p.Reset();
    EXPECT_EQ(nullptr, object.m_seenWhileReleasing);
    EXPECT_EQ(1, object.Refs());
}

TEST(UniqueBstr, OwnsOneStringAndHandsItOn)
{
    UniqueBstr text = UniqueBstr::FromWide(L"abc");
    ASSERT_TRUE(text);
    EXPECT_EQ(3u, text.Length());
    // Made as SysAllocString makes it: up to the first NUL.
    EXPECT_EQ(2u, UniqueBstr::FromWide(std::wstring(L"ab\0c", 4)).Length());

    UniqueBstr moved(std::move(text));
    EXPECT_FALSE(text);
    EXPECT_EQ(3u, moved.Length());

    BSTR raw = moved.Detach();
    EXPECT_FALSE(moved);
    EXPECT_EQ(3u, SysStringLen(raw));
    SysFreeString(raw);

    UniqueBstr out = UniqueBstr::FromWide(L"old");
    BSTR* slot = out.Put();
    EXPECT_EQ(nullptr, *slot);
    *slot = SysAllocString(L"new");
    EXPECT_EQ(3u, out.Length());
    EXPECT_EQ(0u, UniqueBstr().Length());
}

// Frees a number by writing it down, so that a test sees what was freed and in which order.
std::vector<int> s_freed;
struct RecordFree {
    void operator()(int value) const noexcept { s_freed.push_back(value); }
};
using UniqueNumber = UniqueAny<int, RecordFree>;

TEST(UniqueAny, FreesWhatItHoldsOnceAndNeverNothing)
{
    s_freed.clear();
    {
        UniqueNumber empty;
        EXPECT_FALSE(empty);
        UniqueNumber held(7);
        held.Reset(8);  // frees 7 at once
        UniqueNumber moved(std::move(held));
        EXPECT_FALSE(held);
        EXPECT_EQ(8, moved.Get());
        UniqueNumber assigned(9);
        assigned = std::move(moved);  // frees 9, takes 8
        EXPECT_EQ(std::vector<int>({7, 9}), s_freed);

        UniqueNumber handed(5);
        EXPECT_EQ(5, handed.Detach());  // the caller's now: never freed here
        int* slot = assigned.Put();     // frees 8 first
        EXPECT_EQ(0, *slot);
        *slot = 6;
    }
    EXPECT_EQ(std::vector<int>({7, 9, 8, 6}), s_freed);
}

TEST(ComBoundary, ReturnsTheBodysResultOrTheHResultOfWhatItThrew)
{
    EXPECT_HR(S_FALSE, ComBoundary([] { return S_FALSE; }));
    EXPECT_HR(E_OUTOFMEMORY, ComBoundary([]() -> HRESULT { throw std::bad_alloc(); }));
    EXPECT_HR(E_UNEXPECTED, ComBoundary([]() -> HRESULT { throw std::runtime_error("any"); }));
    EXPECT_HR(E_UNEXPECTED, ComBoundary([]() -> HRESULT { throw 42; }));
    // A COM error keeps its own code; one that claims success still reads as a failure.
    EXPECT_HR(E_ACCESSDENIED, ComBoundary([]() -> HRESULT { throw _com_error(E_ACCESSDENIED); }));
    EXPECT_HR(E_OUTOFMEMORY, ComBoundary([]() -> HRESULT { throw _com_error(E_OUTOFMEMORY); }));
    EXPECT_HR(E_UNEXPECTED, ComBoundary([]() -> HRESULT { throw _com_error(S_FALSE); }));
}

}  // namespace
}  // namespace zelk::test
