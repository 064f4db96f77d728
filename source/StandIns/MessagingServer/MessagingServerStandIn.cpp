#include "MessagingServerStandIn.h"

#include "StandIns/Common/InProcessServer.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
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

// One mutex for the records, the setup and every object's connections; it is never held while
// a client's object is called, since a sink may call back in.
struct Recorder {
    std::mutex mutex;
    std::vector<MessagingCall> calls;
    MessagingServerSetup setup;
    std::vector<ServerObject*> servers;  // live ones, in order of creation
    DWORD nextCookie = 1;
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    DWORD registration = 0;
    std::function<void(const MessagingCall&)> listener;
};

// Never destroyed: a client destroyed while the process ends may still release its server.
Recorder& TheRecorder()
{
    static Recorder* recorder = new Recorder;
    return *recorder;
}

MessagingServerSetup CurrentSetup()
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    return recorder.setup;
}

HRESULT Record(MessagingCall call)
{
    Recorder& recorder = TheRecorder();
    std::function<void(const MessagingCall&)> listener;
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.calls.push_back(call);
        listener = recorder.listener;
    }
    // Told outside the lock: a listener may look at the records.
    if (listener) listener(call);
    return call.result;
}

MessagingCall::Arg ArgOf(BSTR text)
{
    if (!text) return {std::wstring(), true};
    return {std::wstring(text, SysStringLen(text)), false};
}

// Part of its server: counts with it, so that a client holding only the connection point
// keeps the server alive.
class ConnectionPoint final : public IConnectionPoint {
public:
    explicit ConnectionPoint(ServerObject& owner) : m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
            *ppv = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override
    {
        if (!pIID) return E_POINTER;
        *pIID = IID_IMessagingEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;

    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override
    {
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }

    // Guarded by the recorder's mutex.
    std::vector<Connection> m_connections;

private:
    ServerObject& m_owner;
};

class ServerObject final : public IMessagingServer, public IConnectionPointContainer {
public:
    ServerObject() : m_point(*this), m_id(++TheRecorder().created)
    {
        Recorder& recorder = TheRecorder();
        ++recorder.live;
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.servers.push_back(this);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, morv::IID_IMessagingServer)) {
            *ppv = static_cast<IMessagingServer*>(this);
        } else if (IsEqualIID(riid, IID_IConnectionPointContainer) && CurrentSetup().offerContainer) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0) delete this;
        return refs;
    }

    HRESULT STDMETHODCALLTYPE Reserved3() override { return RecordReserved(3); }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return RecordReserved(4); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return RecordReserved(5); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return RecordReserved(6); }
    HRESULT STDMETHODCALLTYPE Initialize(BSTR text1, BSTR text2, BSTR text3) override
    {
        return Record(Call(MessagingCall::Kind::Initialize, {ArgOf(text1), ArgOf(text2), ArgOf(text3)}));
    }
    HRESULT STDMETHODCALLTYPE Start() override { return Record(Call(MessagingCall::Kind::Start, {})); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Record(Call(MessagingCall::Kind::Stop, {})); }
    HRESULT STDMETHODCALLTYPE SendMsgByClient(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send(MessagingCall::Kind::SendMsgByClient, a, b, accepted);
    }
    HRESULT STDMETHODCALLTYPE SendMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send(MessagingCall::Kind::SendMsgByUser, a, b, accepted);
    }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return RecordReserved(12); }
    HRESULT STDMETHODCALLTYPE SendNetMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send(MessagingCall::Kind::SendNetMsgByUser, a, b, accepted);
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
        MessagingCall call = Call(MessagingCall::Kind::FindConnectionPoint, {});
        const HRESULT configured = CurrentSetup().findResult;
        if (FAILED(configured)) {
            call.result = configured;
        } else if (!IsEqualIID(riid, IID_IMessagingEvents)) {
            call.result = CONNECT_E_NOCONNECTION;
        } else {
            *ppCP = &m_point;
            m_point.AddRef();
        }
        return Record(std::move(call));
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
    ~ServerObject()
    {
        std::vector<Connection> dropped;  // the sinks are released with the mutex unlocked
        {
            Recorder& recorder = TheRecorder();
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.servers.erase(std::remove(recorder.servers.begin(), recorder.servers.end(), this),
                                   recorder.servers.end());
            dropped.swap(m_point.m_connections);
        }
        --TheRecorder().live;
    }

    HRESULT RecordReserved(int slot)
    {
        MessagingCall call = Call(MessagingCall::Kind::Reserved, {});
        call.slot = slot;
        call.result = E_NOTIMPL;
        return Record(std::move(call));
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
        return Record(std::move(call));
    }

    std::atomic<ULONG> m_refs{1};
    const int m_id;
};

ULONG STDMETHODCALLTYPE ConnectionPoint::AddRef()
{
    return m_owner.AddRef();
}

ULONG STDMETHODCALLTYPE ConnectionPoint::Release()
{
    return m_owner.Release();
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC) return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer*>(&m_owner);
    m_owner.AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    MessagingCall call = m_owner.Call(MessagingCall::Kind::Advise, {});
    if (!pUnkSink || !pdwCookie) {
        call.result = E_POINTER;
        return Record(std::move(call));
    }
    *pdwCookie = 0;
    const HRESULT configured = CurrentSetup().adviseResult;
    if (FAILED(configured)) {
        call.result = configured;
        return Record(std::move(call));
    }
    // The connection's reference to the sink is the one this QueryInterface hands over.
    ComPtr<IDispatch> sink;
    if (FAILED(pUnkSink->QueryInterface(IID_IMessagingEvents, sink.PutVoid())) || !sink) {
        (void)sink.Detach();
        call.result = CONNECT_E_CANNOTCONNECT;
        return Record(std::move(call));
    }
    {
        Recorder& recorder = TheRecorder();
        std::lock_guard<std::mutex> lock(recorder.mutex);
        DWORD cookie = recorder.nextCookie++;
        if (cookie == 0) cookie = recorder.nextCookie++;
        m_connections.push_back({cookie, std::move(sink)});
        *pdwCookie = cookie;
        call.cookie = cookie;
    }
    return Record(std::move(call));
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Unadvise(DWORD dwCookie)
{
    MessagingCall call = m_owner.Call(MessagingCall::Kind::Unadvise, {});
    call.cookie = dwCookie;
    ComPtr<IDispatch> dropped;  // released with the mutex unlocked
    {
        Recorder& recorder = TheRecorder();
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
    return Record(std::move(call));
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
    switch (kind) {
    case MessagingCall::Kind::Initialize: return "Initialize";
    case MessagingCall::Kind::Start: return "Start";
    case MessagingCall::Kind::Stop: return "Stop";
    case MessagingCall::Kind::SendMsgByClient: return "SendMsgByClient";
    case MessagingCall::Kind::SendMsgByUser: return "SendMsgByUser";
    case MessagingCall::Kind::SendNetMsgByUser: return "SendNetMsgByUser";
    case MessagingCall::Kind::Reserved: return "Reserved";
    case MessagingCall::Kind::FindConnectionPoint: return "FindConnectionPoint";
    case MessagingCall::Kind::Advise: return "Advise";
    case MessagingCall::Kind::Unadvise: return "Unadvise";
    }
    return "?";
}

HRESULT MessagingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_MessagingServerStandIn, &s_factory, morv::kMessagingServerProgId,
                                   &TheRecorder().registration);
}

void MessagingServerStandIn::Unregister()
{
    UnregisterInProcessServer(morv::kMessagingServerProgId, &TheRecorder().registration);
}

void MessagingServerStandIn::Configure(const MessagingServerSetup& setup)
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.setup = setup;
}

std::vector<MessagingCall> MessagingServerStandIn::Calls()
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    return recorder.calls;
}

void MessagingServerStandIn::SetCallListener(std::function<void(const MessagingCall&)> listener)
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.listener = std::move(listener);
}

void MessagingServerStandIn::ClearCalls()
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.calls.clear();
}

size_t MessagingServerStandIn::SubscriberCount()
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    size_t count = 0;
    for (const ServerObject* server : recorder.servers) count += server->m_point.m_connections.size();
    return count;
}

std::vector<HRESULT> MessagingServerStandIn::Deliver(DISPID id, const std::vector<EventArg>& args)
{
    std::vector<Connection> targets;
    {
        Recorder& recorder = TheRecorder();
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
    return TheRecorder().created;
}

int MessagingServerStandIn::LiveObjects()
{
    return TheRecorder().live;
}

}  // namespace zelk::standins
