#include "Platform/Win32/Win32.h"

#include "ComTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace zelk::test {
namespace {

constexpr DWORD kSta = COINIT_APARTMENTTHREADED;
constexpr DWORD kMta = COINIT_MULTITHREADED;
constexpr DWORD kOtherFlags = COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

struct ApartmentCase {
    const char* name;
    HRESULT (*enter)();
    DWORD sameKind;
    DWORD otherKind;
};

const ApartmentCase kApartmentCases[] = {
    {"STA", [] { return CoInitializeEx(nullptr, kSta); }, kSta, kMta},
    {"MTA", [] { return CoInitializeEx(nullptr, kMta); }, kMta, kSta},
    {"CoInitialize is STA", [] { return CoInitialize(nullptr); }, kSta, kMta},
    {"STA with other flags", [] { return CoInitializeEx(nullptr, kSta | kOtherFlags); }, kSta, kMta},
    {"MTA with other flags", [] { return CoInitializeEx(nullptr, kMta | kOtherFlags); }, kMta | kOtherFlags, kSta},
    // Windows refuses it; Wine, where these run against the real calls, takes it and counts.
    {"reserved argument set", [] { static int reserved; return CoInitializeEx(&reserved, kSta); }, kSta, kMta},
};

// Every successful entry needs its own CoUninitialize; a refused change of kind needs none.
TEST(Apartment, CountsEntriesOfItsOwnKindOnly)
{
    for (const ApartmentCase& c : kApartmentCases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(S_OK, c.enter());
        EXPECT_HR(S_FALSE, CoInitializeEx(nullptr, c.sameKind));
        EXPECT_HR(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, c.otherKind));
        CoUninitialize();
        // One entry is left, so the thread still has its apartment.
        EXPECT_HR(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, c.otherKind));
        CoUninitialize();
        // Balanced: the thread is free to take the other kind.
        EXPECT_HR(S_OK, CoInitializeEx(nullptr, c.otherKind));
        CoUninitialize();
    }
}

TEST(Apartment, UninitializeWithoutApartmentChangesNothing)
{
    CoUninitialize();
    EXPECT_HR(S_OK, CoInitializeEx(nullptr, kSta));
    CoUninitialize();
    CoUninitialize();
    EXPECT_HR(S_OK, CoInitializeEx(nullptr, kMta));
    CoUninitialize();
}

// The MTA is shared, but each thread enters and leaves it, and counts, on its own.
TEST(Apartment, EachThreadEntersOnItsOwn)
{
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, kMta));
    OnNewThread([] {
        EXPECT_HR(S_OK, CoInitializeEx(nullptr, kMta));
        EXPECT_HR(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, kSta));
        CoUninitialize();
    });
    OnNewThread([] {
        EXPECT_HR(S_OK, CoInitializeEx(nullptr, kSta));
        CoUninitialize();
    });
    // The other threads' CoUninitialize left this thread's entry alone.
    EXPECT_HR(S_FALSE, CoInitializeEx(nullptr, kMta));
    CoUninitialize();
    CoUninitialize();
}

TEST(ScopedComInit, LeavesOnlyWhatItEntered)
{
    {
        ScopedComInit outer;
        EXPECT_HR(S_OK, outer.Result());
        {
            ScopedComInit inner;
            EXPECT_HR(S_FALSE, inner.Result());
        }
        EXPECT_HR(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, kMta));
    }
    EXPECT_HR(S_OK, CoInitializeEx(nullptr, kMta));
    CoUninitialize();
}

TEST(ScopedComInit, AMovedOwnerLeavesOnceAndAReleasedOneNever)
{
    {
        ScopedComInit outer;
        {
            ScopedComInit first;
            ScopedComInit second(std::move(first));
        }
        // Left once: the outer entry is still there.
        EXPECT_HR(S_FALSE, CoInitializeEx(nullptr, kSta));
        CoUninitialize();
        {
            ScopedComInit kept;
            kept.Release();
        }
        EXPECT_HR(S_FALSE, CoInitializeEx(nullptr, kSta));
        CoUninitialize();
        CoUninitialize();  // the released entry is the caller's to leave
    }
    EXPECT_HR(S_OK, CoInitializeEx(nullptr, kSta));
    CoUninitialize();
}

TEST(ScopedComInit, DoesNotLeaveAfterChangedMode)
{
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, kMta));
    {
        ScopedComInit sta(kSta);
        EXPECT_HR(RPC_E_CHANGED_MODE, sta.Result());
    }
    // Had the scope left the MTA, this would be the thread's first entry again (S_OK).
    EXPECT_HR(S_FALSE, CoInitializeEx(nullptr, kMta));
    CoUninitialize();
    CoUninitialize();
}

}  // namespace
}  // namespace zelk::test
