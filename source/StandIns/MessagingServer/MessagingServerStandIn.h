// A small messaging server of our own: a COM class implementing IMessagingServer, made known
// under the server's ProgID, with a connection point for the events. It records every call it
// receives, delivers any event to its subscribers through IDispatch::Invoke, and can be set up
// to fail where a client has to cope with it.
#pragma once

#include "Platform/Win32/Win32.h"

#include "IMessagingServer.h"
#include "../../ServerObjects/RecordedArg.h"

#include <functional>
#include <string>
#include <vector>

#if defined(ZELK_MESSAGING_STANDIN_BUILD)
#  define MESSAGING_STANDIN_API ZELK_DLL_EXPORT
#else
#  define MESSAGING_STANDIN_API ZELK_DLL_IMPORT
#endif

namespace zelk::standins {

// {5E8D3B71-2C4A-4F96-A0B7-3D19E6C2F845}
inline constexpr CLSID CLSID_MessagingServerStandIn = {0x5E8D3B71, 0x2C4A, 0x4F96,
                                                       {0xA0, 0xB7, 0x3D, 0x19, 0xE6, 0xC2, 0xF8, 0x45}};

// One argument of an event, as the server puts it into the argument array.
struct EventArg {
    static EventArg Text(std::wstring text) { return {VT_BSTR, std::move(text), false, 0}; }  // whole, NULs kept
    static EventArg NullText() { return {VT_BSTR, {}, true, 0}; }
    static EventArg Int(LONG value) { return {VT_I4, {}, false, value}; }
    static EventArg Empty() { return {VT_EMPTY, {}, false, 0}; }  // a wrong type for every event

    VARTYPE type;
    std::wstring text;
    bool isNull;
    LONG value;
};

// A DISPPARAMS that owns its arguments: element N is args[N] (nothing is reversed), no named
// arguments. Frees its BSTRs when it goes; std::bad_alloc when one of them cannot be made.
class MESSAGING_STANDIN_API EventParams {
public:
    explicit EventParams(const std::vector<EventArg>& args);
    ~EventParams();
    EventParams(const EventParams&) = delete;
    EventParams& operator=(const EventParams&) = delete;

    DISPPARAMS* Get() { return &m_params; }

private:
    std::vector<VARIANT> m_args;
    DISPPARAMS m_params{};
};

// One call as the server received it, its texts each as a RecordedArg.
struct MessagingCall {
    enum class Kind {
        Initialize, Start, Stop, SendMsgByClient, SendMsgByUser, SendNetMsgByUser, Reserved,
        FindConnectionPoint, Advise, Unadvise,
    };
    using Arg = RecordedArg;
    Kind kind;
    std::vector<Arg> args;
    DWORD cookie = 0;   // Advise: the cookie handed out (0 when refused); Unadvise: the one asked for
    int slot = 0;       // Reserved: which slot of IMessagingServer
    HRESULT result = S_OK;  // what the server returned
    int objectId = 0;   // which server object (1, 2, ... in order of creation)
};

MESSAGING_STANDIN_API const char* KindName(MessagingCall::Kind kind);

// What the server does, for every object, from the moment it is set.
struct MessagingServerSetup {
    HRESULT createResult = S_OK;        // a failure here makes CreateInstance fail with it
    bool offerContainer = true;         // false: QueryInterface refuses IConnectionPointContainer
    HRESULT findResult = S_OK;          // a failure here makes FindConnectionPoint fail with it
    HRESULT adviseResult = S_OK;        // a failure here makes Advise fail with it
    bool setFlag = true;                // false: the sends leave the flag alone
    LONG sendFlag = 1;                  // what the sends store in the flag
    HRESULT sendResult = S_OK;          // what the sends return
};

class MESSAGING_STANDIN_API MessagingServerStandIn {
public:
    // Registers the class object in the calling thread's apartment (COM must be initialised
    // there) and maps "MORVClient.MORVConnect.2" to it. Unregister undoes both.
    static HRESULT Register();
    static void Unregister();

    static void Configure(const MessagingServerSetup& setup);

    // Every call received so far, in order, from every object.
    static std::vector<MessagingCall> Calls();
    static void ClearCalls();

    // Told of each call as it arrives, on the calling thread (tools print from it).
    static void SetCallListener(std::function<void(const MessagingCall&)> listener);

    // Sinks currently advised, over all live server objects.
    static size_t SubscriberCount();

    // Calls Invoke(id) on every subscriber of every live server object, in order of subscription,
    // each with a fresh argument array made from args; returns what each Invoke returned.
    static std::vector<HRESULT> Deliver(DISPID id, const std::vector<EventArg>& args);

    // Server objects created so far, and those not yet released for the last time.
    static int ObjectsCreated();
    static int LiveObjects();

    // Calls that failed inside the server (a record or its listener raised, the caller got
    // E_OUTOFMEMORY or E_UNEXPECTED): they may be missing from Calls() and from the listener.
    static long FailedCalls();
};

}  // namespace zelk::standins
