// The messaging server's COM object, shared by the stand-in and the recording server. It keeps
// the connections of its one connection point, each sink under a cookie of its own, hands that
// point out only from a FindConnectionPoint that succeeded, keeps no connection from an Advise
// that failed (recorded included), and raises events at its sinks. Every call it receives goes to
// Sink, which decides what receiving it means (keeping it, writing a record, answering a send)
// and what the call returns. Sinks are called and released with no lock held: a sink may call
// back in.
// Sink provides (MessagingSinkDefaults has all but the last three)
//   struct ObjectState;  // what one object keeps for itself, made with the object
//   template <class Body> static HRESULT Boundary(Body&& body) noexcept;  // runs a method's body
//   static MessagingCookies& Cookies(MessagingCookies& own);  // the object's own, or shared ones
//   static HRESULT Refusal(MessagingServerCall call);  // FindConnectionPoint, Advise: a failure refuses
//   static bool OffersContainer();  // whether QueryInterface hands out IConnectionPointContainer now
//   static int Created(const MessagingConnections& connections);  // a new object; its id
//   static void Destroyed(const MessagingConnections& connections);
//   static HRESULT Receive(const ReceivedMessagingCall& call, std::initializer_list<BSTR> texts,
//                          const MessagingConnections& connections, ObjectState& state);
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComBoundary.h"
#include "Platform/Win32/ComObject.h"
#include "Platform/Win32/ComPtr.h"

#include "EventsConnectionPoint.h"
#include "IMessagingServer.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace zelk::standins {

// The calls a messaging server receives, its connection point's included, and their names in
// that order.
enum class MessagingServerCall {
    Initialize, Start, Stop, SendMsgByClient, SendMsgByUser, SendNetMsgByUser, Reserved,
    FindConnectionPoint, Advise, Unadvise,
};
inline constexpr const char* kMessagingCallNames[] = {"Initialize",       "Start",         "Stop",
                                                      "SendMsgByClient",  "SendMsgByUser", "SendNetMsgByUser",
                                                      "Reserved",         "FindConnectionPoint",
                                                      "Advise",           "Unadvise"};

// One call as a server object received it, for its Sink.
struct ReceivedMessagingCall {
    MessagingServerCall call;
    HRESULT result;            // what the object answers unless its Sink says otherwise: S_OK, or why not
    int objectId;              // the id Sink::Created gave the object
    DWORD cookie = 0;          // Advise: the cookie handed out (0 when none); Unadvise: the one asked for
    int slot = 0;              // Reserved: which slot of IMessagingServer
    LONG* accepted = nullptr;  // a send's flag; null (the result E_POINTER) when the caller gave none
};

// The cookies of new connections, from 1 up and never 0 (the cookie of none).
class MessagingCookies {
public:
    DWORD Next() noexcept
    {
        const DWORD cookie = m_next++;
        return cookie != 0 ? cookie : m_next++;
    }

private:
    std::atomic<DWORD> m_next{1};
};

struct MessagingConnection {
    DWORD cookie;
    ComPtr<IDispatch> sink;
};

// Raises event id at each of targets' sinks in turn, with no lock held; arguments(invoke) calls
// invoke with the argument array for one sink and returns what it returned, so that it may make
// a fresh array for each. What each sink's Invoke returned, in order.
template <class Arguments>
std::vector<HRESULT> FireEvent(const std::vector<MessagingConnection>& targets, DISPID id, Arguments&& arguments)
{
    std::vector<HRESULT> results;
    for (const MessagingConnection& target : targets) {
        results.push_back(arguments([&](DISPPARAMS* params) {
            UINT argError = 0;
            return target.sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr,
                                       &argError);
        }));
    }
    return results;
}

// One server object's connections, in order of connection, under a lock of their own.
class MessagingConnections {
public:
    // The sink is released with the lock unlocked where the connection cannot be kept.
    void Add(MessagingConnection connection)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(std::move(connection));
    }
    // Takes away the connection of cookie; its sink, null when there was none, for the caller to
    // release with the lock unlocked.
    ComPtr<IDispatch> Remove(DWORD cookie)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                        [cookie](const MessagingConnection& c) { return c.cookie == cookie; });
        if (found == m_connections.end()) return nullptr;
        ComPtr<IDispatch> sink = std::move(found->sink);
        m_connections.erase(found);
        return sink;
    }
    // Each connection as it is now, its sink with a reference of its own.
    std::vector<MessagingConnection> Snapshot() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }
    std::size_t Count() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections.size();
    }
    // FireEvent at the sinks connected now.
    template <class Arguments>
    std::vector<HRESULT> Fire(DISPID id, Arguments&& arguments) const
    {
        return FireEvent(Snapshot(), id, arguments);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<MessagingConnection> m_connections;
};

// What a Sink that changes none of it has: a plain COM boundary, cookies of each object's own,
// no refusal, the container always offered.
struct MessagingSinkDefaults {
    template <class Body>
    static HRESULT Boundary(Body&& body) noexcept
    {
        return ComBoundary(body);
    }
    static MessagingCookies& Cookies(MessagingCookies& own) noexcept { return own; }
    static HRESULT Refusal(MessagingServerCall) noexcept { return S_OK; }
    static bool OffersContainer() noexcept { return true; }
    struct ObjectState {};
};

template <class Sink>
class MessagingServerObject final
    : public ComObject<ComInterface<morv::IMessagingServer, morv::IID_IMessagingServer>,
                       ComInterface<IConnectionPointContainer, IID_IConnectionPointContainer>> {
public:
    MessagingServerObject() : m_point(*this), m_id(Sink::Created(m_connections)) {}

    HRESULT STDMETHODCALLTYPE Reserved3() override { return Reserved(3); }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return Reserved(4); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return Reserved(5); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return Reserved(6); }
    HRESULT STDMETHODCALLTYPE Initialize(BSTR text1, BSTR text2, BSTR text3) override
    {
        return Sink::Boundary([&] { return Receive(Call(MessagingServerCall::Initialize), {text1, text2, text3}); });
    }
    HRESULT STDMETHODCALLTYPE Start() override
    {
        return Sink::Boundary([&] { return Receive(Call(MessagingServerCall::Start)); });
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        return Sink::Boundary([&] { return Receive(Call(MessagingServerCall::Stop)); });
    }
    HRESULT STDMETHODCALLTYPE SendMsgByClient(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send(MessagingServerCall::SendMsgByClient, a, b, accepted);
    }
    HRESULT STDMETHODCALLTYPE SendMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send(MessagingServerCall::SendMsgByUser, a, b, accepted);
    }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return Reserved(12); }
    HRESULT STDMETHODCALLTYPE SendNetMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send(MessagingServerCall::SendNetMsgByUser, a, b, accepted);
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
        return Sink::Boundary([&] {
            HRESULT result = Sink::Refusal(MessagingServerCall::FindConnectionPoint);
            if (SUCCEEDED(result) && !IsEqualIID(riid, morv::IID_IMessagingEvents)) result = CONNECT_E_NOCONNECTION;
            result = Receive(Call(MessagingServerCall::FindConnectionPoint, result));
            // Handed out only once received: a failure leaves the caller no reference to release.
            if (SUCCEEDED(result)) {
                *ppCP = &m_point;
                m_point.AddRef();
            }
            return result;
        });
    }

    // The connection point's.
    HRESULT Advise(IUnknown* sink, DWORD* cookie)
    {
        return Sink::Boundary([&] {
            if (!sink || !cookie) return Receive(Call(MessagingServerCall::Advise, E_POINTER));
            *cookie = 0;
            const HRESULT refusal = Sink::Refusal(MessagingServerCall::Advise);
            if (FAILED(refusal)) return Receive(Call(MessagingServerCall::Advise, refusal));
            // The connection's reference to the sink is the one this QueryInterface hands over.
            ComPtr<IDispatch> events;
            if (FAILED(sink->QueryInterface(morv::IID_IMessagingEvents, events.PutVoid())) || !events) {
                (void)events.Detach();
                return Receive(Call(MessagingServerCall::Advise, CONNECT_E_CANNOTCONNECT));
            }
            ReceivedMessagingCall connected = Call(MessagingServerCall::Advise);
            connected.cookie = Sink::Cookies(m_cookies).Next();
            m_connections.Add({connected.cookie, std::move(events)});
            // A failed Advise keeps no sink: the connection goes again before the failure is returned.
            HRESULT result = E_UNEXPECTED;
            try {
                result = Receive(connected);
            } catch (...) {
                (void)m_connections.Remove(connected.cookie);
                throw;
            }
            if (FAILED(result)) {
                (void)m_connections.Remove(connected.cookie);
                return result;
            }
            *cookie = connected.cookie;
            return result;
        });
    }
    HRESULT Unadvise(DWORD cookie)
    {
        return Sink::Boundary([&] {
            // The sink is released once the call is received.
            const ComPtr<IDispatch> dropped = m_connections.Remove(cookie);
            ReceivedMessagingCall call = Call(MessagingServerCall::Unadvise, dropped ? S_OK : CONNECT_E_NOCONNECTION);
            call.cookie = cookie;
            return Receive(call);
        });
    }

private:
    ~MessagingServerObject() override { Sink::Destroyed(m_connections); }

    bool Offers(REFIID riid) const override
    {
        return !IsEqualIID(riid, IID_IConnectionPointContainer) || Sink::OffersContainer();
    }

    ReceivedMessagingCall Call(MessagingServerCall call, HRESULT result = S_OK) const { return {call, result, m_id}; }

    HRESULT Receive(const ReceivedMessagingCall& call, std::initializer_list<BSTR> texts = {})
    {
        return Sink::Receive(call, texts, m_connections, m_state);
    }

    HRESULT Reserved(int slot)
    {
        return Sink::Boundary([&] {
            ReceivedMessagingCall call = Call(MessagingServerCall::Reserved, E_NOTIMPL);
            call.slot = slot;
            return Receive(call);
        });
    }

    HRESULT Send(MessagingServerCall kind, BSTR a, BSTR b, LONG* accepted)
    {
        return Sink::Boundary([&] {
            ReceivedMessagingCall call = Call(kind, accepted ? S_OK : E_POINTER);
            call.accepted = accepted;
            return Receive(call, {a, b});
        });
    }

    MessagingConnections m_connections;
    typename Sink::ObjectState m_state;
    MessagingCookies m_cookies;
    EventsConnectionPoint<MessagingServerObject> m_point;
    const int m_id;
};

}  // namespace zelk::standins
