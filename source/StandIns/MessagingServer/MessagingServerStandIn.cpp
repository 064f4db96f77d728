#include "MessagingServerStandIn.h"

#include "StandIns/Common/CallLog.h"
#include "ServerObjects/InProcessServer.h"
#include "ServerObjects/MessagingServerObject.h"
#include "Platform/Win32/ComBoundary.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

namespace zelk::standins {
namespace {

// One mutex for the setup and the list of live objects; it is never held while a client's object
// is called, since a sink may call back in. The records and each object's connections keep their
// own.
struct StandInState {
    std::mutex mutex;
    CallLog<MessagingCall> calls;
    MessagingServerSetup setup;
    std::vector<const MessagingConnections*> servers;  // the live objects', in order of creation
    MessagingCookies cookies;  // shared, so that every object's connections sort in order of subscription
    // Also the source of object ids: the first object gets 1, and the number never goes down.
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    DWORD registration = 0;
};

MessagingServerSetup CurrentSetup()
{
    StandInState& state = TheState<StandInState>();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.setup;
}

static_assert(static_cast<int>(MessagingCall::Kind::Initialize) == static_cast<int>(MessagingServerCall::Initialize) &&
                  static_cast<int>(MessagingCall::Kind::SendNetMsgByUser) ==
                      static_cast<int>(MessagingServerCall::SendNetMsgByUser) &&
                  static_cast<int>(MessagingCall::Kind::Reserved) == static_cast<int>(MessagingServerCall::Reserved) &&
                  static_cast<int>(MessagingCall::Kind::Unadvise) == static_cast<int>(MessagingServerCall::Unadvise),
              "a recorded call's kind is the call it was");

// What the stand-in's objects do with a call: keep it, and answer and refuse as the setup says.
struct StandInSink : MessagingSinkDefaults {
    // Counted live only once it is listed: a failed push_back leaves the count as it was.
    static int Created(const MessagingConnections& connections)
    {
        StandInState& state = TheState<StandInState>();
        const int id = ++state.created;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.servers.push_back(&connections);
        }
        ++state.live;
        return id;
    }
    static void Destroyed(const MessagingConnections& connections)
    {
        StandInState& state = TheState<StandInState>();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.servers.erase(std::remove(state.servers.begin(), state.servers.end(), &connections),
                                   state.servers.end());
        }
        --state.live;
    }
    // Counts a call that raised (MessagingServerStandIn::FailedCalls).
    template <class Body>
    static HRESULT Boundary(Body&& body) noexcept
    {
        return ComBoundary([&] { return TheState<StandInState>().calls.Counted(body); });
    }
    static MessagingCookies& Cookies(MessagingCookies&) { return TheState<StandInState>().cookies; }
    static HRESULT Refusal(MessagingServerCall call)
    {
        const MessagingServerSetup setup = CurrentSetup();
        const HRESULT configured = call == MessagingServerCall::Advise ? setup.adviseResult : setup.findResult;
        return FAILED(configured) ? configured : S_OK;
    }
    static bool OffersContainer() { return CurrentSetup().offerContainer; }
    // A record or its listener that raises fails the call.
    static HRESULT Receive(const ReceivedMessagingCall& received, std::initializer_list<BSTR> texts,
                           const MessagingConnections&, ObjectState&)
    {
        MessagingCall call{static_cast<MessagingCall::Kind>(received.call), ArgsOf(texts), received.cookie,
                           received.slot, received.result, received.objectId};
        if (received.accepted) {
            const MessagingServerSetup setup = CurrentSetup();
            if (setup.setFlag) *received.accepted = setup.sendFlag;
            call.result = setup.sendResult;
        }
        TheState<StandInState>().calls.Record(call);
        return call.result;
    }
};

// A function rather than a value, so that each call reads the setup in force at that moment.
HRESULT ConfiguredCreation() { return CurrentSetup().createResult; }

InProcessClassFactory<MessagingServerObject<StandInSink>, ConfiguredCreation> s_factory;

}  // namespace

// Entries keep the order given, while IDispatch reads rgvarg from the last parameter back: for a
// handler taking (x, y), args[0] reaches y.
EventParams::EventParams(const std::vector<EventArg>& args) : m_args(args.size())
{
    for (size_t i = 0; i < args.size(); ++i) {
        VARIANT& arg = m_args[i];
        VariantInit(&arg);
        arg.vt = args[i].type;
        if (args[i].type == VT_BSTR) {
            // A null text and an empty one stay distinct: the first is a null BSTR, the second an
            // allocated one of length 0. The explicit length also keeps embedded null characters.
            arg.bstrVal = args[i].isNull
                              ? nullptr
                              : SysAllocStringLen(args[i].text.data(), static_cast<UINT>(args[i].text.size()));
            // A text that could not be made would arrive as a null one: no event rather than another.
            if (!args[i].isNull && !arg.bstrVal) {
                // The destructor does not run when the constructor throws, so the strings made so
                // far are freed here. Entries not reached yet are zeroed, which is VT_EMPTY, and
                // clearing them does nothing.
                for (VARIANT& made : m_args) VariantClear(&made);
                throw std::bad_alloc();
            }
        } else if (args[i].type == VT_I4) {
            arg.lVal = args[i].value;
        }
    }
    m_params.rgvarg = m_args.empty() ? nullptr : m_args.data();
    m_params.rgdispidNamedArgs = nullptr;
    m_params.cArgs = static_cast<UINT>(m_args.size());
    m_params.cNamedArgs = 0;
}

EventParams::~EventParams()
{
    // Frees the strings, so a sink that wants a text after its Invoke returns must copy it.
    for (VARIANT& arg : m_args) VariantClear(&arg);
}

const char* KindName(MessagingCall::Kind kind) { return KindNameIn(kind, kMessagingCallNames); }

HRESULT MessagingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_MessagingServerStandIn, &s_factory, morv::kMessagingServerProgId,
                                   &TheState<StandInState>().registration);
}

void MessagingServerStandIn::Unregister()
{
    UnregisterInProcessServer(CLSID_MessagingServerStandIn, morv::kMessagingServerProgId,
                              &TheState<StandInState>().registration);
}

void MessagingServerStandIn::Configure(const MessagingServerSetup& setup)
{
    StandInState& state = TheState<StandInState>();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.setup = setup;
}

std::vector<MessagingCall> MessagingServerStandIn::Calls() { return TheState<StandInState>().calls.Calls(); }

void MessagingServerStandIn::SetCallListener(std::function<void(const MessagingCall&)> listener)
{
    TheState<StandInState>().calls.SetListener(std::move(listener));
}

void MessagingServerStandIn::ClearCalls() { TheState<StandInState>().calls.Clear(); }

long MessagingServerStandIn::FailedCalls() { return TheState<StandInState>().calls.Failures(); }

size_t MessagingServerStandIn::SubscriberCount()
{
    StandInState& state = TheState<StandInState>();
    std::lock_guard<std::mutex> lock(state.mutex);
    size_t count = 0;
    for (const MessagingConnections* server : state.servers) count += server->Count();
    return count;
}

std::vector<HRESULT> MessagingServerStandIn::Deliver(DISPID id, const std::vector<EventArg>& args)
{
    std::vector<MessagingConnection> targets;
    {
        StandInState& state = TheState<StandInState>();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const MessagingConnections* server : state.servers) {
            std::vector<MessagingConnection> connections = server->Snapshot();
            targets.insert(targets.end(), std::make_move_iterator(connections.begin()),
                           std::make_move_iterator(connections.end()));
        }
    }
    std::sort(targets.begin(), targets.end(),
              [](const MessagingConnection& a, const MessagingConnection& b) { return a.cookie < b.cookie; });
    return FireEvent(targets, id, [&](auto invoke) {
        EventParams params(args);
        return invoke(params.Get());
    });
}

int MessagingServerStandIn::ObjectsCreated()
{
    return TheState<StandInState>().created;
}

int MessagingServerStandIn::LiveObjects()
{
    return TheState<StandInState>().live;
}

}  // namespace zelk::standins
