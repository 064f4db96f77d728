/*
 * Drives an event sink by hand, with no server behind it, and checks the HRESULTs, the out
 * arguments and the events that come through. EventParams holds the arguments,
 * InvokeThroughIDispatch sends them in through the interface pointer, and the recording subclass
 * keeps what reaches an event operation in its events vector. The sinks are local objects, so the
 * tests also depend on Release not destroying them.
 */
#include "Platform/Win32/Win32.h"

#include "CSink.h"
#include "Platform/Win32/StandardOutput.h"
#include "MessagingServerStandIn.h"
#include "MessagingTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace morv {
namespace {

using test::Event;
using test::EventRecorder;
using zelk::standins::EventArg;
using zelk::standins::EventParams;

using RecordingSink = EventRecorder<CSink>;

// Calls through the base interface, as a COM caller does. The result and exception slots are null,
// so Invoke has to work without either; argErr may be null as well.
HRESULT InvokeThroughIDispatch(IDispatch* sink, DISPID id, DISPPARAMS* params, UINT* argErr = nullptr)
{
    return sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr, argErr);
}

TEST(CSinkTest, AnswersForItselfAsIUnknownIDispatchAndTheEventsWithoutCounting)
{
    RecordingSink sink;
    IDispatch* const self = &sink;
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IMessagingEvents}) {
        void* out = nullptr;
        EXPECT_HR(S_OK, self->QueryInterface(*iid, &out));
        EXPECT_EQ(static_cast<void*>(self), out);
    }
    for (const IID* iid : {&IID_IConnectionPoint, &IID_IMessagingServer, &IID_NULL}) {
        // The pointer starts out non-null so that the check below proves the refused query cleared
        // it.
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_HR(E_NOINTERFACE, self->QueryInterface(*iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_HR(E_POINTER, self->QueryInterface(IID_IUnknown, nullptr));

    // Each round takes one reference and gives back two, 3 against 6 in total. The answers stay 1,
    // 0, 0, so they are fixed values and not a running count.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1u, self->AddRef());
        EXPECT_EQ(0u, self->Release());
        EXPECT_EQ(0u, self->Release());
    }
    // Still alive and working after more releases than references.
    EventParams status({EventArg::Int(3)});
    EXPECT_HR(S_OK, InvokeThroughIDispatch(self, kStatusChangedEvent, status.Get()));
    EXPECT_EQ(std::vector<Event>{(Event{"StatusChanged", {}, 3})}, sink.events);
}

TEST(CSinkTest, OffersNoTypeInformationAndNoNamesAndLeavesOutArgumentsAlone)
{
    CSink sink;
    IDispatch* const self = &sink;
    // 77, 0x1234 and 55 are markers: finding them again afterwards shows that the refusing methods
    // wrote nothing.
    UINT count = 77;
    EXPECT_HR(E_NOTIMPL, self->GetTypeInfoCount(&count));
    EXPECT_EQ(77u, count);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1234);
    EXPECT_HR(E_NOTIMPL, self->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    EXPECT_EQ(reinterpret_cast<ITypeInfo*>(0x1234), info);

    wchar_t name[] = L"OnRecvServerMsg";
    LPOLESTR names[] = {name};
    DISPID id = 55;
    EXPECT_HR(E_NOTIMPL, self->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    unsigned short shortName[] = {'S', 't', 0};
    unsigned short* shortNames[] = {shortName};
    // Called on the class itself, because this form takes its names in unsigned short units where
    // the IDispatch one above takes wchar_t.
    EXPECT_HR(E_NOTIMPL, sink.GetIDsOfNames(IID_NULL, shortNames, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(55, id);
}

// What a broken caller may hand over: the sink neither reads beyond the array it was given nor
// calls an event operation.
// "Invalid interface." is a wide line: it goes where the platform puts wide lines, which on
// Windows is std::wcout, apart from the narrow lines of std::cout.
TEST(CSinkTest, AnUnknownEventIsReportedOnTheWideStream)
{
    using Capture = test::StandardOutputCapture;
    const auto streamOf = [](const Capture& capture) {
        return capture.WideLines().empty() ? capture.NarrowLines() : capture.WideLines();
    };
    const auto isWideStream = [](const Capture& capture) { return !capture.WideLines().empty(); };

    // A line known to be wide is written first to learn which stream this platform uses; the
    // sink's line must then turn up on the same one.
    Capture reference;
    zelk::platform::WriteWideLine(L"wide");
    ASSERT_EQ(std::vector<std::string>{"wide"}, streamOf(reference));

    Capture output;
    CSink sink;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_HR(S_OK, sink.Invoke(0, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Invalid interface."}, streamOf(output));
    EXPECT_EQ(isWideStream(reference), isWideStream(output));
}

TEST(CSinkTest, MalformedArgumentArraysAreRefusedWithoutCallingAnEvent)
{
    RecordingSink sink;
    EXPECT_HR(DISP_E_BADPARAMCOUNT, InvokeThroughIDispatch(&sink, kServerMessageEvent, nullptr));

    // The count of 3 is right for a local message, so only the check for a null array can refuse
    // this.
    DISPPARAMS noArray{nullptr, nullptr, 3, 0};
    EXPECT_HR(DISP_E_BADPARAMCOUNT, InvokeThroughIDispatch(&sink, kLocalMessageEvent, &noArray));

    EventParams secondIsNoText({EventArg::Text(L"a"), EventArg::Int(1), EventArg::Text(L"c")});
    UINT argErr = 99;
    EXPECT_HR(DISP_E_TYPEMISMATCH, InvokeThroughIDispatch(&sink, kLocalMessageEvent, secondIsNoText.Get(), &argErr));
    EXPECT_EQ(1u, argErr) << "the index of the argument of the wrong type";
    EXPECT_TRUE(sink.events.empty());
}

// Throws a different exception from each of two events, so the test can tell the mappings apart:
// bad_alloc becomes E_OUTOFMEMORY and the runtime_error becomes E_UNEXPECTED. A COM caller
// understands only an HRESULT, so neither may pass through Invoke.
class ThrowingSink : public CSink {
public:
    void OnRecvServerMsg(const std::string&) override { throw std::runtime_error("host"); }
    void StatusChanged(int) override { throw std::bad_alloc(); }
};

TEST(CSinkTest, AnExceptionOfTheHostsEventOperationStopsAtInvoke)
{
    ThrowingSink sink;
    EventParams text({EventArg::Text(L"x")});
    EventParams status({EventArg::Int(1)});
    EXPECT_HR(E_UNEXPECTED, InvokeThroughIDispatch(&sink, kServerMessageEvent, text.Get()));
    EXPECT_HR(E_OUTOFMEMORY, InvokeThroughIDispatch(&sink, kStatusChangedEvent, status.Get()));
}

}  // namespace
}  // namespace morv
