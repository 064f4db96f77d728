#include "MessagingServerStandIn.h"

#include "StandIns/Common/CallRecorder.h"
#include "StandIns/Common/EventsConnectionPoint.h"
#include "StandIns/Common/InProcessServer.h"
#include "Platform/Win32/ComBoundary.h"
#include "Platform/Win32/ComObject.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

namespace zelk::standins {
namespace {

using morv::IID_IMessagingEvents;
using morv::IMessagingServer;

class ServerObject;

struct Connection {
    DWORD cookie;
    ComPtr<IDispatch> sink;
};

// One mutex for the setup and every object's connections; it is never held while a client's
// object is called, since a sink may call back in. The records keep their own.
struct Recorder {
    std::mutex mutex;
    CallRecorder<MessagingCall> calls;
    MessagingServerSetup setup;
    std::vector<ServerObject*> servers;  // live ones, in order of creation
    DWORD nextCookie = 1;
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    DWORD registration = 0;
};

MessagingServerSetup CurrentSetup()
{
    Recorder& recorder = TheRecorder<Recorder>();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    return recorder.setup;
}

// A method's COM boundary, counting a call that raised (MessagingServerStandIn::FailedCalls).
template <class Body>
HRESULT Boundary(Body&& body) noexcept
{
    return ComBoundary([&] { return TheRecorder<Recorder>().calls.Counted(body); });
}

HRESULT Record(const MessagingCall& call)
{
    TheRecorder<Recorder>().calls.Record(call);
    return call.result;
}

// Records and refuses as the setup says.
class ConnectionPoint final : public EventsConnectionPoint<ServerObject> {
public:
    using EventsConnectionPoint::EventsConnectionPoint;

    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override
    {
        return Boundary([&] { return Connect(pUnkSink, pdwCookie); });
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override
    {
        return Boundary([&] { return Disconnect(dwCookie); });
    }

    // Guarded by the recorder's mutex.
    std::vector<Connection> m_connections;

private:
    HRESULT Connect(IUnknown* pUnkSink, DWORD* pdwCookie);
    HRESULT Disconnect(DWORD dwCookie);
};

class ServerObject final : public ComObject<ComInterface<IMessagingServer, morv::IID_IMessagingServer>,
                                            ComInterface<IConnectionPointContainer, IID_IConnectionPointContainer>> {
public:
    // Counted live only once it is listed: a failed push_back leaves the count as it was.
    ServerObject() : m_point(*this), m_id(++TheRecorder<Recorder>().created)
    {
        Recorder& recorder = TheRecorder<Recorder>();
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.servers.push_back(this);
        }
        ++recorder.live;
    }


    HRESULT STDMETHODCALLTYPE Reserved3() override { return RecordReserved(3); }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return RecordReserved(4); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return RecordReserved(5); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return RecordReserved(6); }
    HRESULT STDMETHODCALLTYPE Initialize(BSTR text1, BSTR text2, BSTR text3) override
    {
        return Boundary(
            [&] { return Record(Call(MessagingCall::Kind::Initialize, {ArgOf(text1), ArgOf(text2), ArgOf(text3)})); });
    }
    HRESULT STDMETHODCALLTYPE Start() override
    {
        return Boundary([&] { return Record(Call(MessagingCall::Kind::Start, {})); });
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        return Boundary([&] { return Record(Call(MessagingCall::Kind::Stop, {})); });
    }
    HRESULT STDMETHODCALLTYPE SendMsgByClient(BSTR a, BSTR b, LONG* accepted) override
    {
        return Boundary([&] { return Send(MessagingCall::Kind::SendMsgByClient, a, b, accepted); });
    }
    HRESULT STDMETHODCALLTYPE SendMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Boundary([&] { return Send(MessagingCall::Kind::SendMsgByUser, a, b, accepted); });
    }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return RecordReserved(12); }
    HRESULT STDMETHODCALLTYPE SendNetMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Boundary([&] { return Send(MessagingCall::Kind::SendNetMsgByUser, a, b, accepted); });
    }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        return Boundary([&] {
            MessagingCall call = Call(MessagingCall::Kind::FindConnectionPoint, {});
            const HRESULT configured = CurrentSetup().findResult;
            if (FAILED(configured)) {
                call.result = configured;
            } else if (!IsEqualIID(riid, IID_IMessagingEvents)) {
                call.result = CONNECT_E_NOCONNECTION;
            }
            const HRESULT hr = Record(call);
            // Handed out only once recorded, so that a failed record leaks no reference.
            if (SUCCEEDED(hr)) {
                *ppCP = &m_point;
                m_point.AddRef();
            }
            return hr;
        });
    }

    MessagingCall Call(MessagingCall::Kind kind, std::vector<MessagingCall::Arg> args) const
    {
        MessagingCall call;
        call.kind = kind;
        call.args = std::move(args);
        call.objectId = m_id;
        return call;
    }

    ConnectionPoint m_point;

private:
    ~ServerObject() override
    {
        std::vector<Connection> dropped;  // the sinks are released with the mutex unlocked
        {
            Recorder& recorder = TheRecorder<Recorder>();
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.servers.erase(std::remove(recorder.servers.begin(), recorder.servers.end(), this),
                                   recorder.servers.end());
            dropped.swap(m_point.m_connections);
        }
        --TheRecorder<Recorder>().live;
    }

    // IConnectionPointContainer only where the setup offers it.
    bool Offers(REFIID riid) const override
    {
        return !IsEqualIID(riid, IID_IConnectionPointContainer) || CurrentSetup().offerContainer;
    }

    HRESULT RecordReserved(int slot)
    {
        return Boundary([&] {
            MessagingCall call = Call(MessagingCall::Kind::Reserved, {});
            call.slot = slot;
            call.result = E_NOTIMPL;
            return Record(call);
        });
    }

    HRESULT Send(MessagingCall::Kind kind, BSTR a, BSTR b, LONG* accepted)
    {
        const MessagingServerSetup setup = CurrentSetup();
        MessagingCall call = Call(kind, {ArgOf(a), ArgOf(b)});
        if (!accepted) {
            call.result = E_POINTER;
        } else {
            if (setup.setFlag) *accepted = setup.sendFlag;
            call.result = setup.sendResult;
        }
        return Record(call);
    }

    const int m_id;
};

HRESULT ConnectionPoint::Connect(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    MessagingCall call = m_owner.Call(MessagingCall::Kind::Advise, {});
    if (!pUnkSink || !pdwCookie) {
        call.result = E_POINTER;
        return Record(call);
    }
    *pdwCookie = 0;
    const HRESULT configured = CurrentSetup().adviseResult;
    if (FAILED(configured)) {
        call.result = configured;
        return Record(call);
    }
    // The connection's reference to the sink is the one this QueryInterface hands over.
    ComPtr<IDispatch> sink;
    if (FAILED(pUnkSink->QueryInterface(IID_IMessagingEvents, sink.PutVoid())) || !sink) {
        (void)sink.Detach();
        call.result = CONNECT_E_CANNOTCONNECT;
        return Record(call);
    }
    Recorder& recorder = TheRecorder<Recorder>();
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        DWORD cookie = recorder.nextCookie++;
        if (cookie == 0) cookie = recorder.nextCookie++;
        m_connections.push_back({cookie, std::move(sink)});
        call.cookie = cookie;
    }
    try {
        Record(call);
    } catch (...) {
        // A failed Advise holds no sink: the connection goes again before the failure is returned.
        ComPtr<IDispatch> dropped;  // released with the mutex unlocked
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                            [&call](const Connection& c) { return c.cookie == call.cookie; });
            if (found != m_connections.end()) {
                dropped = std::move(found->sink);
                m_connections.erase(found);
            }
        }
        throw;
    }
    *pdwCookie = call.cookie;
    return call.result;
}

HRESULT ConnectionPoint::Disconnect(DWORD dwCookie)
{
    MessagingCall call = m_owner.Call(MessagingCall::Kind::Unadvise, {});
    call.cookie = dwCookie;
    ComPtr<IDispatch> dropped;  // released with the mutex unlocked
    {
        Recorder& recorder = TheRecorder<Recorder>();
        std::lock_guard<std::mutex> lock(recorder.mutex);
        const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                        [dwCookie](const Connection& c) { return c.cookie == dwCookie; });
        if (found == m_connections.end()) {
            call.result = CONNECT_E_NOCONNECTION;
        } else {
            dropped = std::move(found->sink);
            m_connections.erase(found);
        }
    }
    return Record(call);
}

HRESULT ConfiguredCreation() { return CurrentSetup().createResult; }

InProcessClassFactory<ServerObject, ConfiguredCreation> s_factory;

}  // namespace

EventParams::EventParams(const std::vector<EventArg>& args) : m_args(args.size())
{
    for (size_t i = 0; i < args.size(); ++i) {
        VARIANT& arg = m_args[i];
        VariantInit(&arg);
        arg.vt = args[i].type;
        if (args[i].type == VT_BSTR) {
            arg.bstrVal = args[i].isNull
                              ? nullptr
                              : SysAllocStringLen(args[i].text.data(), static_cast<UINT>(args[i].text.size()));
            // A text that could not be made would arrive as a null one: no event rather than another.
            if (!args[i].isNull && !arg.bstrVal) {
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
    for (VARIANT& arg : m_args) VariantClear(&arg);
}

const char* KindName(MessagingCall::Kind kind)
{
    static const char* const names[] = {"Initialize", "Start", "Stop", "SendMsgByClient", "SendMsgByUser",
                                        "SendNetMsgByUser", "Reserved", "FindConnectionPoint", "Advise", "Unadvise"};
    return KindNameIn(kind, names);
}

HRESULT MessagingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_MessagingServerStandIn, &s_factory, morv::kMessagingServerProgId,
                                   &TheRecorder<Recorder>().registration);
}

void MessagingServerStandIn::Unregister()
{
    UnregisterInProcessServer(CLSID_MessagingServerStandIn, morv::kMessagingServerProgId,
                              &TheRecorder<Recorder>().registration);
}

void MessagingServerStandIn::Configure(const MessagingServerSetup& setup)
{
    Recorder& recorder = TheRecorder<Recorder>();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.setup = setup;
}

std::vector<MessagingCall> MessagingServerStandIn::Calls() { return TheRecorder<Recorder>().calls.Calls(); }

void MessagingServerStandIn::SetCallListener(std::function<void(const MessagingCall&)> listener)
{
    TheRecorder<Recorder>().calls.SetListener(std::move(listener));
}

void MessagingServerStandIn::ClearCalls() { TheRecorder<Recorder>().calls.Clear(); }

long MessagingServerStandIn::FailedCalls() { return TheRecorder<Recorder>().calls.Failures(); }

size_t MessagingServerStandIn::SubscriberCount()
{
    Recorder& recorder = TheRecorder<Recorder>();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    size_t count = 0;
    for (const ServerObject* server : recorder.servers) count += server->m_point.m_connections.size();
    return count;
}

std::vector<HRESULT> MessagingServerStandIn::Deliver(DISPID id, const std::vector<EventArg>& args)
{
    std::vector<Connection> targets;
    {
        Recorder& recorder = TheRecorder<Recorder>();
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (const ServerObject* server : recorder.servers) {
            targets.insert(targets.end(), server->m_point.m_connections.begin(), server->m_point.m_connections.end());
        }
    }
    std::sort(targets.begin(), targets.end(),
              [](const Connection& a, const Connection& b) { return a.cookie < b.cookie; });
    std::vector<HRESULT> results;
    for (const Connection& target : targets) {
        EventParams params(args);
        UINT argErr = 0;
        results.push_back(target.sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params.Get(),
                                              nullptr, nullptr, &argErr));
    }
    return results;
}

int MessagingServerStandIn::ObjectsCreated()
{
    return TheRecorder<Recorder>().created;
}

int MessagingServerStandIn::LiveObjects()
{
    return TheRecorder<Recorder>().live;
}

}  // namespace zelk::standins
