#include "Platform/Win32/Win32.h"

#include "TrackingServerFixture.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace zelk {
namespace {

using standins::TrackingCall;
using standins::TrackingServerStandIn;
using test::CallSlot;
using test::HrText;

// The server exactly as the library reaches it: by ProgID, then CoCreateInstance with CLSCTX_ALL.
ComPtr<ITrackingServer> CreateServer()
{
    CLSID clsid{};
    // A fatal gtest assertion returns without a value, which a function returning a pointer cannot
    // do. A failure is therefore only noted here, and callers assert that the pointer is not null
    // before using it.
    EXPECT_HR(S_OK, CLSIDFromProgID(kTrackingServerProgId, &clsid));
    ComPtr<ITrackingServer> server;
    EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITrackingServer, server.PutVoid()));
    return server;
}


class TrackingServerStandInTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so this is constructed before the test's
    // body and destroyed after the body's own interface pointers have been released.
    test::ScopedTrackingServer m_registration;
};

TEST_F(TrackingServerStandInTest, RecordsEachCalledSlotWithItsArgumentsInOrder)
{
    ComPtr<ITrackingServer> server = CreateServer();
    ASSERT_TRUE(server);

    // The explicit length keeps all three units; built from the pointer alone, the string would
    // end at the NUL as "a".
    const std::wstring withNul(L"a\0b", 3);
    UniqueBstr name = UniqueBstr::FromWide(L"AppDrav");
    UniqueBstr version = UniqueBstr::FromWide(L"B1");
    UniqueBstr payload(SysAllocStringLen(withNul.data(), static_cast<UINT>(withNul.size())));
    UniqueBstr report = UniqueBstr::FromWide(L"{\"sp\":\"0\"}");

    // Slots 0 to 2 belong to IUnknown, so 3 is the interface's first own method. Calling by number
    // pins the vtable order: 3 must arrive as Init, 4 as LogEvent, 13 as Uninit and 15 as
    // ReportFault.
    EXPECT_HR(S_OK, CallSlot(server.Get(), 3, name.Get(), version.Get()));
    EXPECT_HR(S_OK, CallSlot(server.Get(), 4, name.Get(), payload.Get()));
    // Slot 15 is called before 13, so the checks below tell call order from slot order.
    EXPECT_HR(S_OK, CallSlot(server.Get(), 15, report.Get()));
    EXPECT_HR(S_OK, CallSlot(server.Get(), 13));
    // The other nine slots between 3 and 15 answer E_NOTIMPL and leave no record, which is why
    // four calls are expected below, not thirteen.
    for (int unused : {5, 6, 7, 8, 9, 10, 11, 12, 14}) {
        SCOPED_TRACE(unused);
        EXPECT_HR(E_NOTIMPL, CallSlot(server.Get(), unused));
    }

    const auto calls = TrackingServerStandIn::Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(TrackingCall::Kind::Init, calls[0].kind);
    ASSERT_EQ(2u, calls[0].args.size());
    EXPECT_EQ(L"AppDrav", calls[0].args[0].text);
    EXPECT_EQ(L"B1", calls[0].args[1].text);
    EXPECT_EQ(TrackingCall::Kind::LogEvent, calls[1].kind);
    EXPECT_EQ(withNul, calls[1].args[1].text) << "the whole BSTR, embedded NUL included";
    EXPECT_EQ(TrackingCall::Kind::ReportFault, calls[2].kind);
    EXPECT_EQ(L"{\"sp\":\"0\"}", calls[2].args[0].text);
    EXPECT_EQ(TrackingCall::Kind::Uninit, calls[3].kind);
    EXPECT_TRUE(calls[3].args.empty());
}

TEST_F(TrackingServerStandInTest, NullBstrIsRecordedAsNull)
{
    ComPtr<ITrackingServer> server = CreateServer();
    ASSERT_TRUE(server);
    server->LogEvent(nullptr, nullptr);
    const auto calls = TrackingServerStandIn::Calls();
    ASSERT_EQ(1u, calls.size());
    // A null BSTR reads as empty text too; isNull is what tells it from an empty string.
    EXPECT_TRUE(calls[0].args[0].isNull);
    EXPECT_TRUE(calls[0].args[1].text.empty());
}

TEST_F(TrackingServerStandInTest, TheTranscriptKeepsEveryCodeUnitInPlainAscii)
{
    ComPtr<ITrackingServer> server = CreateServer();
    ASSERT_TRUE(server);
    const std::wstring withNul = std::wstring(L"a\0b", 3) + test::Wide("\xF0\x9F\x8F\xA0");
    UniqueBstr quoted = UniqueBstr::FromWide(L"q\"b\\s");
    UniqueBstr accented = UniqueBstr::FromWide(L"\u00E9\n");
    UniqueBstr payload(SysAllocStringLen(withNul.data(), static_cast<UINT>(withNul.size())));
    // The cast passes the null argument as a BSTR, not as a nullptr_t.
    EXPECT_HR(S_OK, CallSlot(server.Get(), 3, static_cast<BSTR>(nullptr), quoted.Get()));
    EXPECT_HR(S_OK, CallSlot(server.Get(), 4, accented.Get(), payload.Get()));

    // U+1F3E0 is one code unit where wchar_t has 32 bits, a surrogate pair where it has 16.
    const std::string house = sizeof(wchar_t) == 2 ? "\\uD83C\\uDFE0" : "\\U0001F3E0";
    // The id is read from the record, not assumed. Both calls go to one object, so it prefixes
    // both lines.
    const std::string id = std::to_string(TrackingServerStandIn::Calls().at(0).objectId);
    EXPECT_EQ(id + " Init(null, \"q\\\"b\\\\s\")\n" + id + " LogEvent(\"\\u00E9\\u000A\", \"a\\u0000b" + house + "\")\n",
              TrackingServerStandIn::Transcript());
}

TEST_F(TrackingServerStandInTest, ChosenFailureIsReturnedFromEveryCallWhichIsStillRecorded)
{
    ComPtr<ITrackingServer> server = CreateServer();
    ASSERT_TRUE(server);
    TrackingServerStandIn::SetResult(E_FAIL);
    UniqueBstr text = UniqueBstr::FromWide(L"x");
    EXPECT_HR(E_FAIL, server->Init(text.Get(), text.Get()));
    EXPECT_HR(E_FAIL, server->LogEvent(text.Get(), text.Get()));
    EXPECT_HR(E_FAIL, server->ReportFault(text.Get()));
    EXPECT_HR(E_FAIL, server->Uninit());
    EXPECT_EQ(4u, TrackingServerStandIn::Calls().size());
}

TEST_F(TrackingServerStandInTest, EachObjectIsCountedAndGoesAwayAtItsLastRelease)
{
    // The number created is compared with a starting value because releasing objects does not
    // lower it; the number alive is compared with plain 2 and 0.
    const int createdBefore = TrackingServerStandIn::ObjectsCreated();
    {
        // The inner scope releases both pointers before the final counts are read.
        ComPtr<ITrackingServer> first = CreateServer();
        ComPtr<ITrackingServer> second = CreateServer();
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.Get(), second.Get());
        EXPECT_EQ(2, TrackingServerStandIn::LiveObjects());
        first->Uninit();
        second->Uninit();
        const auto calls = TrackingServerStandIn::Calls();
        ASSERT_EQ(2u, calls.size());
        EXPECT_NE(calls[0].objectId, calls[1].objectId);
    }
    EXPECT_EQ(createdBefore + 2, TrackingServerStandIn::ObjectsCreated());
    EXPECT_EQ(0, TrackingServerStandIn::LiveObjects());
}

TEST_F(TrackingServerStandInTest, RefusesAggregationAndUnknownInterfaces)
{
    CLSID clsid{};
    ASSERT_HR(S_OK, CLSIDFromProgID(kTrackingServerProgId, &clsid));
    test::CountingUnknown outer;
    // A non-null start value, never dereferenced, so that a null afterwards shows the failed call
    // cleared the output.
    void* sentinel = reinterpret_cast<void*>(0x1234);

    void* out = sentinel;
    // COM lets an aggregating caller ask only for IUnknown, so asking for it here leaves
    // aggregation itself as the reason for refusal.
    EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(clsid, &outer, CLSCTX_ALL, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);

    out = sentinel;
    EXPECT_HR(E_NOINTERFACE, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &out));
    EXPECT_EQ(nullptr, out);
    // Neither refusal may leave an object behind.
    EXPECT_EQ(0, TrackingServerStandIn::LiveObjects());
}

// A listener's exception becomes the call's HRESULT: it never unwinds into the calling client.
TEST_F(TrackingServerStandInTest, AThrowingListenerFailsTheCallInsteadOfUnwindingIntoTheCaller)
{
    ComPtr<ITrackingServer> server = CreateServer();
    ASSERT_TRUE(server);
    UniqueBstr name = UniqueBstr::FromWide(L"Open");
    // The exception's type decides the result: bad_alloc gives E_OUTOFMEMORY, and the
    // runtime_error below gives E_UNEXPECTED.
    TrackingServerStandIn::SetCallListener([](const TrackingCall&) { throw std::bad_alloc(); });
    EXPECT_HR(E_OUTOFMEMORY, server->LogEvent(name.Get(), name.Get()));
    TrackingServerStandIn::SetCallListener([](const TrackingCall&) { throw std::runtime_error("listener"); });
    EXPECT_HR(E_UNEXPECTED, server->ReportFault(name.Get()));
    TrackingServerStandIn::SetCallListener(nullptr);
    EXPECT_EQ(2u, TrackingServerStandIn::Calls().size()) << "recorded before the listener was told";
}

// Does without the fixture because the test must end the registration itself, midway; it therefore
// also initialises COM itself, before registering.
TEST(TrackingServerRegistrationTest, UnregisterMakesTheProgIdUnknownAgain)
{
    ScopedComInit com;
    ASSERT_HR(S_OK, TrackingServerStandIn::Register());
    TrackingServerStandIn::Unregister();
    CLSID clsid{};
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgID(kTrackingServerProgId, &clsid));
    void* out = nullptr;
    // The failed lookup yields no usable CLSID, so the class is named directly. This checks that
    // the class registration is gone as well as the ProgID.
    EXPECT_HR(REGDB_E_CLASSNOTREG,
              CoCreateInstance(standins::CLSID_TrackingServerStandIn, nullptr, CLSCTX_ALL, IID_ITrackingServer, &out));
}

}  // namespace
}  // namespace zelk
