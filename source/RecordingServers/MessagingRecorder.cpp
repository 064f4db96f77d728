// The recording messaging server: every call it receives, its connection point's included,
// becomes one record of its output file; every send is accepted.
#include "Recorders.h"
#include "RecordingServer.h"

#include "IMessagingServer.h"
#include "ServerObjects/RecordedArg.h"
#include "ServerObjects/MessagingServerObject.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zelk::recorders {
namespace {

using standins::ArgsOf;
using standins::kMessagingCallNames;
using standins::MessagingConnections;
using standins::MessagingServerCall;
using standins::ReceivedMessagingCall;

#ifdef ZELK_RECORDER_TEST_BUILD
// The test build answers as a service would: Start and Stop change the status (1, 0), and each
// send comes back as an event: by client as a local message (a, b, the call's name), by user as a
// user message (a, b), over the net as a server message (a).
VARIANT Text(const wchar_t* text, UINT length)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text, length);
    return value;
}
VARIANT Text(BSTR text) { return Text(text, text ? SysStringLen(text) : 0); }

// Invokes every subscriber with args as the argument array, element 0 its first parameter.
void Fire(const MessagingConnections& connections, DISPID id, std::vector<VARIANT> args)
{
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    (void)connections.Fire(id, [&](auto invoke) { return invoke(&params); });
}

void Answer(const ReceivedMessagingCall& call, std::initializer_list<BSTR> texts, const MessagingConnections& connections)
{
    if (call.call == MessagingServerCall::Start || call.call == MessagingServerCall::Stop) {
        VARIANT status;
        VariantInit(&status);
        status.vt = VT_I4;
        status.lVal = call.call == MessagingServerCall::Start ? 1 : 0;
        Fire(connections, morv::kStatusChangedEvent, {status});
        return;
    }
    if (!call.accepted) return;
    const BSTR a = texts.begin()[0];
    const BSTR b = texts.begin()[1];
    std::vector<VARIANT> args;
    DISPID id = 0;
    if (call.call == MessagingServerCall::SendMsgByClient) {
        const std::string name(kMessagingCallNames[static_cast<int>(call.call)]);
        const std::wstring wide(name.begin(), name.end());
        args = {Text(a), Text(b), Text(wide.c_str(), static_cast<UINT>(wide.size()))};
        id = morv::kLocalMessageEvent;
    } else if (call.call == MessagingServerCall::SendMsgByUser) {
        args = {Text(a), Text(b)};
        id = morv::kUserMessageEvent;
    } else {
        args = {Text(a)};
        id = morv::kServerMessageEvent;
    }
    Fire(connections, id, args);
    for (VARIANT& arg : args) VariantClear(&arg);
}
#else
void Answer(const ReceivedMessagingCall&, std::initializer_list<BSTR>, const MessagingConnections&) {}
#endif

// What the recording server's objects do with a call: write its record to the object's own file,
// before the call returns (a connection and its record go together); a record that cannot be
// written fails the call.
struct RecordingSink : standins::MessagingSinkDefaults {
    using ObjectState = RecordFile;
    static int Created(const MessagingConnections&)
    {
        LockModule();
        return 0;
    }
    static void Destroyed(const MessagingConnections&) { UnlockModule(); }
    static HRESULT Receive(const ReceivedMessagingCall& call, std::initializer_list<BSTR> texts,
                           const MessagingConnections& connections, RecordFile& file)
    {
        // A call refused for a pointer it was not given leaves no record.
        if (call.result == E_POINTER) return E_POINTER;
        std::vector<long long> numbers;
        if (call.call == MessagingServerCall::Advise || call.call == MessagingServerCall::Unadvise) {
            numbers = {static_cast<long long>(call.cookie)};
        } else if (call.call == MessagingServerCall::Reserved) {
            numbers = {call.slot};
        }
        CallRecord record{"messaging", kMessagingCallNames[static_cast<int>(call.call)], ArgsOf(texts),
                          std::move(numbers)};
#ifdef ZELK_RECORDER_TEST_BUILD
        // The test build fails its records while ZELK_RECORDER_FAIL_RECORDS is set, as a file that
        // cannot be written would: an object's file, once open, stays writable otherwise.
        const bool refused = GetEnvironmentVariableW(L"ZELK_RECORDER_FAIL_RECORDS", nullptr, 0) != 0;
#else
        constexpr bool refused = false;
#endif
        const HRESULT recorded = refused ? HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) : file.Write(std::move(record));
        if (call.accepted) *call.accepted = 1;
        Answer(call, texts, connections);
        return FAILED(call.result) ? call.result : recorded;
    }
};

ModuleFactory<standins::MessagingServerObject<RecordingSink>> s_factory;

}  // namespace

IClassFactory* MessagingRecorderFactory() { return &s_factory; }

}  // namespace zelk::recorders
