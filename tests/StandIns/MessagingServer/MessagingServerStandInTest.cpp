#include "Platform/Win32/Win32.h"

#include "MessagingServerFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {
namespace {

using morv::IMessagingServer;
using test::CallSlot;
using standins::EventArg;
using standins::MessagingCall;
using standins::MessagingServerSetup;
using standins::MessagingServerStandIn;
using Kind = MessagingCall::Kind;

// The server exactly as a client reaches it: by ProgID, in-process.
ComPtr<IMessagingServer> CreateServer()
{
    // EXPECT_HR notes a failure and goes on, since a fatal assertion cannot be used in a function
    // that returns a value. A failed step can therefore give a null pointer, which the caller has
    // to check.
    CLSID clsid{};
    EXPECT_HR(S_OK, CLSIDFromProgID(morv::kMessagingServerProgId, &clsid));
    ComPtr<IMessagingServer> server;
    EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, morv::IID_IMessagingServer,
                                     server.PutVoid()));
    return server;
}

ComPtr<IConnectionPoint> EventsPoint(const ComPtr<IMessagingServer>& server)
{
    // The FindConnectionPoint made here is itself recorded, so it counts in a test that checks the
    // number of calls.
    ComPtr<IConnectionPointContainer> container;
    EXPECT_HR(S_OK, server.QueryTo(IID_IConnectionPointContainer, &container));
    ComPtr<IConnectionPoint> point;
    if (container) {
        EXPECT_HR(S_OK, container->FindConnectionPoint(morv::IID_IMessagingEvents, point.Put()));
    }
    return point;
}


// A sink that counts its references honestly and keeps what each Invoke received.
class CountingSink : public IDispatch {
public:
    struct Received {
        DISPID id;
        std::vector<VARTYPE> types;
        std::vector<std::wstring> texts;  // of the BSTR elements, whole
        std::vector<LONG> ints;           // of the VT_I4 elements
    };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // With acceptsEvents off, the sink denies the events interface, which is how a test makes
        // Advise refuse it.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            (acceptsEvents && IsEqualIID(riid, morv::IID_IMessagingEvents))) {
            *ppv = static_cast<IDispatch*>(this);
            // An interface handed out carries a reference that the receiver must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    // Never deletes: the sinks here are local variables of the tests, and the count only shows who
    // still holds one.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        Received got{id, {}, {}, {}};
        for (UINT i = 0; i < params->cArgs; ++i) {
            const VARIANT& arg = params->rgvarg[i];
            got.types.push_back(arg.vt);
            if (arg.vt == VT_BSTR) {
                // SysStringLen keeps characters after an embedded NUL, and the marker keeps a null
                // BSTR apart from an empty one.
                got.texts.push_back(arg.bstrVal ? std::wstring(arg.bstrVal, SysStringLen(arg.bstrVal)) : L"<null>");
            }
            if (arg.vt == VT_I4) got.ints.push_back(arg.lVal);
        }
        received.push_back(got);
        return S_OK;
    }

    bool acceptsEvents = true;
    // Starts at 1 for the test's own hold, so 1 means that the server holds nothing and 2 that it
    // holds one reference.
    long refs = 1;
    std::vector<Received> received;
};

// The server's count, its connection point's included (the point counts with its server).
ULONG References(IUnknown* object)
{
    // Release returns the count left after it, so the pair reads the count without changing it.
    // The caller must hold a reference itself, or this Release would be the last.
    object->AddRef();
    return object->Release();
}

class MessagingServerStandInTest : public ::testing::Test {
protected:
    // A member, so the registration lasts until the test body's local pointers to the server are
    // gone.
    test::ScopedMessagingServer m_registration;
};

TEST_F(MessagingServerStandInTest, RecordsEachSlotWithItsTextsAndSetsTheFlag)
{
    ComPtr<IMessagingServer> server = CreateServer();
    ASSERT_TRUE(server);
    const std::wstring withNul(L"a\0b", 3);
    UniqueBstr one = UniqueBstr::FromWide(L"one");
    // Made with an explicit length, because a plain wide string would end at the NUL inside it.
    UniqueBstr nul(SysAllocStringLen(withNul.data(), static_cast<UINT>(withNul.size())));

    EXPECT_HR(S_OK, CallSlot(server.Get(), 7, one.Get(), nul.Get(), static_cast<BSTR>(nullptr)));
    EXPECT_HR(S_OK, CallSlot(server.Get(), 8));
    EXPECT_HR(S_OK, CallSlot(server.Get(), 9));
    // The slots are positions in the interface's method table, where 0 to 2 belong to IUnknown.
    // The three sending methods are not adjacent: 12 lies between them and is reserved.
    for (int slot : {10, 11, 13}) {
        SCOPED_TRACE(slot);
        // Starts at 0, so the 1 checked below can only have been written by the call.
        LONG flag = 0;
        EXPECT_HR(S_OK, CallSlot(server.Get(), slot, one.Get(), one.Get(), &flag));
        EXPECT_EQ(1, flag);
    }
    // The reserved slots answer E_NOTIMPL but are recorded all the same.
    for (int slot : {3, 4, 5, 6, 12}) {
        SCOPED_TRACE(slot);
        EXPECT_HR(E_NOTIMPL, CallSlot(server.Get(), slot));
    }

    const auto calls = MessagingServerStandIn::Calls();
    // Three calls to slots 7 to 9, three sends and five reserved slots make 11; the last, at index
    // 10, is slot 12.
    ASSERT_EQ(11u, calls.size());
    const Kind expected[] = {Kind::Initialize, Kind::Start, Kind::Stop, Kind::SendMsgByClient, Kind::SendMsgByUser,
                             Kind::SendNetMsgByUser};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(expected[i], calls[i].kind) << i;
    ASSERT_EQ(3u, calls[0].args.size());
    EXPECT_EQ(L"one", calls[0].args[0].text);
    EXPECT_EQ(withNul, calls[0].args[1].text) << "the whole BSTR";
    EXPECT_TRUE(calls[0].args[2].isNull);
    EXPECT_EQ(Kind::Reserved, calls[10].kind);
    EXPECT_EQ(12, calls[10].slot);
}

// A listener's exception becomes the call's HRESULT at every method: nothing unwinds into the
// client, no out parameter is left set and no sink is left held.
TEST_F(MessagingServerStandInTest, AThrowingListenerFailsEachCallInsteadOfUnwindingIntoTheCaller)
{
    ComPtr<IMessagingServer> server = CreateServer();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_HR(S_OK, server.QueryTo(IID_IConnectionPointContainer, &container));
    // Obtained before the throwing listener is set, since finding the point would fail afterwards.
    ComPtr<IConnectionPoint> point = EventsPoint(server);
    ASSERT_TRUE(point);
    CountingSink sink;
    UniqueBstr text = UniqueBstr::FromWide(L"t");
    MessagingServerStandIn::SetCallListener([](const MessagingCall&) { throw std::runtime_error("listener"); });

    EXPECT_HR(E_UNEXPECTED, server->Initialize(text.Get(), text.Get(), text.Get()));
    EXPECT_HR(E_UNEXPECTED, server->Start());
    EXPECT_HR(E_UNEXPECTED, server->Stop());
    LONG flag = 0;
    EXPECT_HR(E_UNEXPECTED, server->SendMsgByClient(text.Get(), text.Get(), &flag));
    EXPECT_HR(E_UNEXPECTED, server->SendMsgByUser(text.Get(), text.Get(), &flag));
    EXPECT_HR(E_UNEXPECTED, server->SendNetMsgByUser(text.Get(), text.Get(), &flag));
    // A reserved slot also records first, so the listener's exception replaces its usual
    // E_NOTIMPL.
    EXPECT_HR(E_UNEXPECTED, CallSlot(server.Get(), 3));
    // Any non-null address will do: it is never used as an interface and only shows that the
    // failed call clears the pointer.
    IConnectionPoint* found = reinterpret_cast<IConnectionPoint*>(&sink);
    EXPECT_HR(E_UNEXPECTED, container->FindConnectionPoint(morv::IID_IMessagingEvents, &found));
    EXPECT_EQ(nullptr, found);
    // A value other than 0, so the check below proves that the failed Advise cleared it.
    DWORD cookie = 77;
    EXPECT_HR(E_UNEXPECTED, point->Advise(&sink, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(1, sink.refs) << "a failed Advise holds no reference to the sink";
    EXPECT_EQ(0u, MessagingServerStandIn::SubscriberCount());
    // Nothing is subscribed, yet the answer is not CONNECT_E_NOCONNECTION: the record, and with it
    // the exception, comes before the cookie is looked up.
    EXPECT_HR(E_UNEXPECTED, point->Unadvise(1));

    MessagingServerStandIn::SetCallListener(nullptr);
    // One FindConnectionPoint inside EventsPoint, the six methods, slot 3, then the find, Advise
    // and Unadvise above: 11.
    EXPECT_EQ(11u, MessagingServerStandIn::Calls().size()) << "each recorded before the listener was told";
}

// A FindConnectionPoint or an Advise that fails, refused by the setup or at its record (a
// listener that raises), hands out no reference and keeps no sink: the server's count and the
// sink's are as they were, no event reaches the sink, and the server goes with its client's last
// reference.
TEST_F(MessagingServerStandInTest, AFailedFindOrAdviseLeaksNoReferenceAndKeepsNoSink)
{
    MessagingServerSetup refusing;
    refusing.findResult = E_FAIL;
    refusing.adviseResult = CONNECT_E_ADVISELIMIT;
    const struct {
        const char* how;
        MessagingServerSetup setup;
        bool listenerRaises;
        HRESULT found;
        HRESULT advised;
    } failures[] = {
        {"refused by the setup", refusing, false, E_FAIL, CONNECT_E_ADVISELIMIT},
        {"at the record", {}, true, E_UNEXPECTED, E_UNEXPECTED},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.how);
        // Declared outside the inner block so that it outlives the server, which may release its
        // sinks as it ends.
        CountingSink sink;
        {
            ComPtr<IMessagingServer> server = CreateServer();
            ComPtr<IConnectionPointContainer> container;
            ASSERT_HR(S_OK, server.QueryTo(IID_IConnectionPointContainer, &container));
            // Taken while the setup is still the default, so that Advise can be tried even in the
            // row where finding the point is refused.
            ComPtr<IConnectionPoint> point = EventsPoint(server);
            ASSERT_TRUE(point);
            // The baseline includes the references held by the local pointers, so later counts are
            // compared with it and not with a fixed number.
            const ULONG held = References(server.Get());

            MessagingServerStandIn::Configure(failure.setup);
            if (failure.listenerRaises) {
                MessagingServerStandIn::SetCallListener([](const MessagingCall&) { throw std::runtime_error("listener"); });
            }
            ComPtr<IConnectionPoint> found;
            const HRESULT findResult = container->FindConnectionPoint(morv::IID_IMessagingEvents, found.Put());
            // Read before Advise, so that a reference leaked by the find is not mistaken for one
            // leaked by Advise.
            const ULONG afterFind = References(server.Get());
            DWORD cookie = 77;
            const HRESULT adviseResult = point->Advise(&sink, &cookie);
            // Listener and setup are cleared before the checks, so that neither affects the
            // delivery below nor the next row.
            MessagingServerStandIn::SetCallListener(nullptr);
            MessagingServerStandIn::Configure({});

            EXPECT_HR(failure.found, findResult);
            EXPECT_FALSE(found);
            EXPECT_EQ(held, afterFind) << "a failed FindConnectionPoint keeps a reference";
            EXPECT_HR(failure.advised, adviseResult);
            EXPECT_EQ(0u, cookie);
            EXPECT_EQ(1, sink.refs) << "a failed Advise keeps the sink";
            EXPECT_EQ(0u, MessagingServerStandIn::SubscriberCount());
            // Deliver returns one result per sink it reached, so an empty list means that no sink
            // was kept.
            EXPECT_TRUE(MessagingServerStandIn::Deliver(morv::kStatusChangedEvent, {EventArg::Int(1)}).empty());
            EXPECT_EQ(held, References(server.Get())) << "a failed Advise keeps a reference";
        }
        // The block's pointers are gone here; a reference leaked by either failure would keep the
        // server alive.
        EXPECT_EQ(0, MessagingServerStandIn::LiveObjects()) << "the server goes with its client's last reference";
    }
}

TEST_F(MessagingServerStandInTest, AdviseHoldsTheSinkUnderADistinctCookieUntilUnadvise)
{
    ComPtr<IMessagingServer> server = CreateServer();
    ComPtr<IConnectionPoint> point = EventsPoint(server);
    ASSERT_TRUE(point);
    IID iid{};
    EXPECT_HR(S_OK, point->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(morv::IID_IMessagingEvents, iid));

    CountingSink first;
    CountingSink second;
    DWORD firstCookie = 0;
    DWORD secondCookie = 0;
    ASSERT_HR(S_OK, point->Advise(&first, &firstCookie));
    ASSERT_HR(S_OK, point->Advise(&second, &secondCookie));
    EXPECT_NE(0u, firstCookie);
    EXPECT_NE(0u, secondCookie);
    EXPECT_NE(firstCookie, secondCookie);
    // The test's own reference and the one the server took in Advise.
    EXPECT_EQ(2, first.refs);
    EXPECT_EQ(2u, MessagingServerStandIn::SubscriberCount());

    const std::wstring withNul(L"x\0y", 3);
    EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK}),
              MessagingServerStandIn::Deliver(morv::kLocalMessageEvent,
                                              {EventArg::Text(withNul), EventArg::Int(-3), EventArg::NullText(),
                                               EventArg::Empty()}));
    ASSERT_EQ(1u, first.received.size());
    EXPECT_EQ(morv::kLocalMessageEvent, first.received[0].id);
    EXPECT_EQ((std::vector<VARTYPE>{VT_BSTR, VT_I4, VT_BSTR, VT_EMPTY}), first.received[0].types)
        << "element 0 is the first argument";
    // Two texts for four arguments: the number and the empty value add none, and the null BSTR
    // appears as its marker.
    EXPECT_EQ((std::vector<std::wstring>{withNul, L"<null>"}), first.received[0].texts);
    EXPECT_EQ(std::vector<LONG>{-3}, first.received[0].ints);

    EXPECT_HR(S_OK, point->Unadvise(firstCookie));
    EXPECT_EQ(1, first.refs);
    // A cookie is good for one Unadvise. 0 is refused as well, which fits the checks above that
    // Advise never gave it out.
    EXPECT_HR(CONNECT_E_NOCONNECTION, point->Unadvise(firstCookie));
    EXPECT_HR(CONNECT_E_NOCONNECTION, point->Unadvise(0));
    EXPECT_EQ(1u, MessagingServerStandIn::Deliver(morv::kStatusChangedEvent, {EventArg::Int(1)}).size());
    // Only the second sink was still subscribed, so the first keeps the single event it had
    // before.
    EXPECT_EQ(1u, first.received.size());

    // The connection point alone keeps its server; the server's end releases its sinks.
    server = nullptr;
    EXPECT_EQ(1, MessagingServerStandIn::LiveObjects());
    point = nullptr;
    EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
    // The second sink was never unadvised; the end of its server alone brought its count back to
    // 1.
    EXPECT_EQ(1, second.refs);
    EXPECT_EQ(0u, MessagingServerStandIn::SubscriberCount());
}

// A sink may call back in from its event: one that ends its subscription and lets go of its
// server inside Invoke, as a client stopped by an event does, ends the server there, and the
// delivery goes on to the next sink.
TEST_F(MessagingServerStandInTest, ASinkMayUnadviseAndReleaseItsServerFromItsEvent)
{
    struct StoppingSink : CountingSink {
        HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                         VARIANT* result, EXCEPINFO* exception, UINT* argError) override
        {
            // Has to come first, as it needs the point. Dropping the point and then the server
            // gives up the last references, so the server ends while Deliver is still running.
            EXPECT_HR(S_OK, point->Unadvise(cookie));
            point = nullptr;
            server = nullptr;
            // Recorded last, so an entry in received shows that Invoke ran on to its end after the
            // server was gone.
            return CountingSink::Invoke(id, iid, lcid, flags, params, result, exception, argError);
        }
        ComPtr<IMessagingServer> server;
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
    };
    StoppingSink stopping;
    CountingSink next;
    // The sink holds the only references to its server; a further one in the test would keep the
    // server alive through the event.
    stopping.server = CreateServer();
    stopping.point = EventsPoint(stopping.server);
    ASSERT_TRUE(stopping.point);
    ASSERT_HR(S_OK, stopping.point->Advise(&stopping, &stopping.cookie));
    DWORD nextCookie = 0;
    ASSERT_HR(S_OK, stopping.point->Advise(&next, &nextCookie));

    // Both sinks answer although the server ended during the first call, so the delivery cannot
    // depend on the server's own list of sinks.
    EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK}),
              MessagingServerStandIn::Deliver(morv::kStatusChangedEvent, {EventArg::Int(0)}));
    EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
    EXPECT_EQ(1u, stopping.received.size());
    EXPECT_EQ(1u, next.received.size());
    EXPECT_EQ(1, stopping.refs);
    EXPECT_EQ(1, next.refs);
}

TEST_F(MessagingServerStandInTest, EachFailureCanBeChosen)
{
    CountingSink refusesEvents;
    refusesEvents.acceptsEvents = false;
    {
        ComPtr<IMessagingServer> server = CreateServer();
        ComPtr<IConnectionPoint> point = EventsPoint(server);
        ASSERT_TRUE(point);
        DWORD cookie = 77;
        // Advise asks the sink for the events interface, is denied it, and leaves neither a cookie
        // nor a reference behind.
        EXPECT_HR(CONNECT_E_CANNOTCONNECT, point->Advise(&refusesEvents, &cookie));
        EXPECT_EQ(0u, cookie);
        EXPECT_EQ(1, refusesEvents.refs);
    }

    MessagingServerSetup setup;
    setup.createResult = E_OUTOFMEMORY;
    MessagingServerStandIn::Configure(setup);
    CLSID clsid{};
    ASSERT_HR(S_OK, CLSIDFromProgID(morv::kMessagingServerProgId, &clsid));
    void* out = nullptr;
    EXPECT_HR(E_OUTOFMEMORY, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, morv::IID_IMessagingServer, &out));
    EXPECT_EQ(nullptr, out);

    // Reset before each step, so that only the failure chosen next is in force.
    setup = {};
    setup.offerContainer = false;
    MessagingServerStandIn::Configure(setup);
    ComPtr<IMessagingServer> server = CreateServer();
    ComPtr<IConnectionPointContainer> container;
    EXPECT_HR(E_NOINTERFACE, server.QueryTo(IID_IConnectionPointContainer, &container));

    setup = {};
    setup.findResult = E_FAIL;
    MessagingServerStandIn::Configure(setup);
    // The same server that just denied the container now offers it: the setup is consulted at each
    // call, not fixed when the server is created.
    ASSERT_HR(S_OK, server.QueryTo(IID_IConnectionPointContainer, &container));
    ComPtr<IConnectionPoint> point;
    EXPECT_HR(E_FAIL, container->FindConnectionPoint(morv::IID_IMessagingEvents, point.Put()));
    EXPECT_FALSE(point);

    setup = {};
    setup.adviseResult = CONNECT_E_ADVISELIMIT;
    setup.sendFlag = 0;
    setup.sendResult = E_ABORT;
    MessagingServerStandIn::Configure(setup);
    // No failure is chosen for the find here; the container simply has no point for an interface
    // other than the events one.
    EXPECT_HR(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, point.Put()));
    ASSERT_HR(S_OK, container->FindConnectionPoint(morv::IID_IMessagingEvents, point.Put()));
    CountingSink sink;
    DWORD cookie = 77;
    EXPECT_HR(CONNECT_E_ADVISELIMIT, point->Advise(&sink, &cookie));
    EXPECT_EQ(0u, cookie);
    // Starts at 9 to show that the chosen flag, 0, is written even though the call itself answers
    // E_ABORT. Null texts are accepted too.
    LONG flag = 9;
    EXPECT_HR(E_ABORT, server->SendMsgByUser(nullptr, nullptr, &flag));
    EXPECT_EQ(0, flag);
}

}  // namespace
}  // namespace zelk
