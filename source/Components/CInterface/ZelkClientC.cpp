// The C interface: each function checks its pointers, converts the texts and calls the C++ facade
// or messaging client inside CallGuarded, which turns whatever they throw into a status.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComBoundary.h"

#include "ZelkClientC.h"

#include "MORVCom.h"
#include "ProductInformation.h"
#include "ZelkClientUtil.h"
#include "kelvo/StringUtil.h"
#include "listener/Listening.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using zelk::ProductInformation;
using zelk::ZelkClientUtil;

namespace {

// The status of a failure HRESULT: running out of memory is told apart, as a caller can act on it.
int StatusOf(HRESULT hr) noexcept { return hr == E_OUTOFMEMORY ? ZELK_E_OUT_OF_MEMORY : ZELK_E_FAILED; }

// The one place where exceptions stop: every entry point runs its body through it.
template <class Body>
int CallGuarded(Body&& body) noexcept
{
    try {
        // The body's own status passes through unchanged. As this function is noexcept, anything
        // thrown outside the try would end the process, so conversions and other work that may
        // throw belong in the body.
        return body();
    } catch (...) {
        // The helper takes no argument and works on the exception being handled, so it has to be
        // called inside this handler.
        return StatusOf(zelk::HResultFromCaughtException());
    }
}

// For the calls that report nothing: done unless they threw.
template <class Body>
int CallGuardedDone(Body&& body) noexcept
{
    return CallGuarded([&] {
        body();
        return ZELK_OK;
    });
}

// For the calls that return nothing but may not do what was asked: the facade's account of it.
template <class Body>
int CallGuardedOutcome(Body&& body) noexcept
{
    return CallGuarded([&] {
        body();
        // Asked straight after the body, so that the answer concerns the call just made. A body
        // that throws doesn't get here and yields a failure status instead.
        return zelk::detail::LastCallDone() ? ZELK_OK : ZELK_NOT_DONE;
    });
}

// Inside the listener only the getters and queries work.
bool Refused() noexcept { return zelk::detail::InsideListener(); }

// A struct that a host fills begins with its size: a host built against an older header gives
// a smaller one, a newer header a larger one. What the first version had must be there; what
// the given size does not cover reads as zero, and members this library does not know are left.
template <class Struct>
bool CopySized(const Struct& given, size_t firstVersionSize, Struct& copy)
{
    // The size is the one member read before it is known how much memory the host's struct really
    // has.
    if (given.size < firstVersionSize) return false;
    // Zeroing comes first, because the copy below may fill only the front. If a struct of 64 bytes
    // grew to 72, an older host's 64 bytes would be copied and the last 8 would stay zero.
    copy = Struct{};
    // The smaller of the two sizes limits the copy: a larger one would read past an older host's
    // struct or write past this library's.
    std::memcpy(&copy, &given, given.size < sizeof(Struct) ? given.size : sizeof(Struct));
    copy.size = sizeof(Struct);
    return true;
}

// The C enums are the C++ ones, value for value.
static_assert(ZELK_RECORD_SERVER_CALL_FAILED == static_cast<int>(ZelkClientUtil::RecordKind::ServerCallFailed) &&
                  ZELK_RECORD_DIAGNOSTIC == static_cast<int>(ZelkClientUtil::RecordKind::Diagnostic) &&
                  ZELK_RECORD_CALL_REPORT_FAULT_ON_APPLICATION_ABORT ==
                      static_cast<int>(ZelkClientUtil::Call::ReportFaultOnApplicationAbort) &&
                  ZELK_RECORD_CALL_START == static_cast<int>(ZelkClientUtil::Call::Start) &&
                  ZELK_REASON_NO_ACTION_PENDING == static_cast<int>(ZelkClientUtil::NotDoneReason::NoActionPending) &&
                  ZELK_REASON_CLIENT_OFF == static_cast<int>(ZelkClientUtil::NotDoneReason::ClientOff) &&
                  ZELK_SEND_SERVER_CALL_FAILED == static_cast<int>(ZelkClientUtil::SendOutcome::ServerCallFailed) &&
                  ZELK_SEND_SENT == static_cast<int>(ZelkClientUtil::SendOutcome::Sent) &&
                  ZELK_TO_DEBUGGER == ZelkClientUtil::ToDebugger && ZELK_TO_HOST_LOG == ZelkClientUtil::ToHostLog,
              "the C record's numbers are the facade's");

// Measured to the end of a named member and not with sizeof, so the minimum stays put when members
// are appended. With 8-byte pointers and size_t the count lies at offset 56, which gives 64.
// Naming a later member here would turn away hosts built against the first header.
constexpr size_t kFirstProductInfoSize = offsetof(ZelkProductInfo, extraLogFileCount) + sizeof(size_t);
constexpr size_t kFirstMessagingEventsSize = offsetof(ZelkMessagingEvents, statusChangedContext) + sizeof(void*);

int StatusOf(ZelkClientUtil::ClientStatus status)
{
    using Status = ZelkClientUtil::ClientStatus;
    // The cases are spelled out, not cast, so the C numbers don't depend on the order of the C++
    // enum. A new ClientStatus needs a case here, or it is reported as not started.
    switch (status) {
    case Status::Running: return ZELK_CLIENT_RUNNING;
    case Status::NotStarted: return ZELK_CLIENT_NOT_STARTED;
    case Status::GateClosed: return ZELK_CLIENT_GATE_CLOSED;
    case Status::TableUnusable: return ZELK_CLIENT_TABLE_UNUSABLE;
    case Status::ServerNotCreated: return ZELK_CLIENT_SERVER_NOT_CREATED;
    case Status::Stopped: return ZELK_CLIENT_STOPPED;
    }
    return ZELK_CLIENT_NOT_STARTED;
}

std::wstring Wide(const char* utf8) { return kelvo::StringUtil::ToWString(utf8); }
std::string Utf8Of(std::wstring_view text) { return kelvo::StringUtil::ToString(std::wstring(text)); }

// The host's C listener behind the facade's: each record converted, its texts owned for the call.
void Forward(ZelkListener listener, void* context, const ZelkClientUtil::Record& record)
{
    // The record handed over holds bare pointers into these strings, so they must be locals that
    // outlive the listener's call. Conversions that throw do so before the host's function is
    // entered.
    const std::string text = Utf8Of(record.text);
    const std::string actionName = Utf8Of(record.actionName);
    const std::string key = Utf8Of(record.key);
    // Already 8-bit, so it isn't converted; the copy supplies the terminating zero that the C side
    // relies on.
    const std::string typeName(record.typeName);
    const std::string serverCall = Utf8Of(record.serverCall);
    const std::string description = Utf8Of(record.description);
    ZelkRecord c{};
    // The library's own size, by which a host can tell which members it may read.
    c.size = sizeof c;
    c.kind = static_cast<int>(record.kind);
    c.call = static_cast<int>(record.call);
    c.text = text.c_str();
    c.target = static_cast<int>(record.target);
    c.reason = static_cast<int>(record.reason);
    c.status = StatusOf(record.status);
    c.sendOutcome = static_cast<int>(record.sendOutcome);
    c.actionName = actionName.c_str();
    c.key = key.c_str();
    c.typeName = typeName.c_str();
    c.serverCall = serverCall.c_str();
    c.result = record.result;
    c.description = description.c_str();
    listener(context, &c);
}

// Sets *needed whether or not the text fits. "abc" needs 4 bytes: a capacity of 3 leaves the
// buffer untouched and returns ZELK_E_BUFFER_TOO_SMALL. An empty text still needs 1, so a null
// buffer with capacity 0 is turned back before the memcpy.
int CopyOut(const std::string& text, char* buffer, size_t capacity, size_t* needed)
{
    *needed = text.size() + 1;
    if (capacity < *needed) return ZELK_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return ZELK_OK;
}

// Two overloads, so that GetText can serve getters of either string type without knowing which it
// has.
std::string Utf8(const std::wstring& text) { return kelvo::StringUtil::ToString(text); }
// The global id is 8-bit on the facade already.
std::string Utf8(std::string text) { return text; }

template <class Getter>
int GetText(Getter getter, char* buffer, size_t capacity, size_t* needed)
{
    // There is no Refused() test, since getters have to work inside the listener. A null buffer is
    // accepted only with capacity 0, which is how a caller asks for the length.
    if (!needed || (!buffer && capacity != 0)) return ZELK_E_BAD_ARGUMENT;
    return CallGuarded([&] { return CopyOut(Utf8(getter()), buffer, capacity, needed); });
}

// The type of the setter picks between the two overloads. The listener test comes before the null
// test, so a null text passed from inside the listener gives ZELK_E_FAILED, not
// ZELK_E_BAD_ARGUMENT.
int SetText(void (*setter)(const std::wstring&), const char* text)
{
    if (Refused()) return ZELK_E_FAILED;
    if (!text) return ZELK_E_BAD_ARGUMENT;
    return CallGuardedDone([&] { setter(Wide(text)); });
}

// The global id: 8-bit on the facade as well, so the bytes are kept as they are.
int SetText(void (*setter)(const std::string&), const char* text)
{
    if (Refused()) return ZELK_E_FAILED;
    if (!text) return ZELK_E_BAD_ARGUMENT;
    return CallGuardedDone([&] { setter(text); });
}

bool IsValid(const ZelkValue* value)
{
    if (!value) return false;
    switch (value->type) {
    case ZELK_VALUE_INT32:
    case ZELK_VALUE_DOUBLE:
    case ZELK_VALUE_BOOL: return true;
    case ZELK_VALUE_TEXT: return value->as.text != nullptr;
    }
    // A host can put any number in type, so an unlisted one is refused here. AnyOf depends on
    // that.
    return false;
}

// Call only with a value that IsValid accepted: the default branch takes whatever is left to be
// text and reads the pointer. A type added to the enum needs a case in both functions.
kelvo::Any AnyOf(const ZelkValue& value)
{
    switch (value.type) {
    case ZELK_VALUE_INT32: return kelvo::Any(static_cast<int>(value.as.int32));
    case ZELK_VALUE_DOUBLE: return kelvo::Any(value.as.real);
    case ZELK_VALUE_BOOL: return kelvo::Any(value.as.boolean != 0);
    default: return kelvo::Any(Wide(value.as.text));
    }
}

// A null C function becomes an empty std::function, which the facade can tell from a predicate.
// The context is captured as a bare pointer and stays the host's.
std::function<bool()> PredicateOf(ZelkPredicate predicate, void* context)
{
    if (!predicate) return nullptr;
    return [predicate, context] { return predicate(context) != 0; };
}

// A copy of the host's product information, owned here so that the host's struct may go.
std::unique_ptr<ProductInformation> CopyOf(const ZelkProductInfo& info)
{
    auto copy = std::make_unique<ProductInformation>();
    copy->trackingDisabled = info.trackingDisabled != 0;
    copy->applicationName = Wide(info.applicationName);
    copy->applicationVersion = Wide(info.applicationVersion);
    copy->pidCode = Wide(info.pidCode);
    copy->actionTableFileName = Wide(info.actionTableFileName);
    // Relies on IsValid having checked the list and each of its entries; no pointer is tested
    // again here.
    for (size_t i = 0; i < info.extraLogFileCount; ++i) copy->extraLogFiles.push_back(Wide(info.extraLogFiles[i]));
    return copy;
}

// Owns the object whose raw pointer the facade was given, so it must live until another
// registration, or a null one, takes its place.
std::unique_ptr<ProductInformation> s_registeredProductInfo;

bool IsValid(const ZelkProductInfo& info)
{
    if (!info.applicationName || !info.applicationVersion || !info.pidCode || !info.actionTableFileName) return false;
    // A null list is fine as long as the count is 0, since the loop below then reads nothing.
    if (!info.extraLogFiles && info.extraLogFileCount != 0) return false;
    for (size_t i = 0; i < info.extraLogFileCount; ++i) {
        if (!info.extraLogFiles[i]) return false;
    }
    return true;
}

// Checks the array pointer alone; what the entries hold is left to the caller.
template <class Entry>
bool IsValidArray(const Entry* entries, size_t count)
{
    return entries || count == 0;
}

}  // namespace

// The host's messaging client: the C++ client whose events go to the host's functions.
struct ZelkMessagingClient final : public morv::MORVCom {
    ZelkMessagingClient(const char* text1, const char* text2, const char* text3, const ZelkMessagingEvents& events)
        : MORVCom(text1, text2, text3), m_events(events)
    {
    }

    void OnRecvLocalMsg(const std::string& text1, const std::string& text2, const std::string& text3) override
    {
        // The strings belong to the caller of this event, so the pointers are good only until the
        // host's function returns. An event without a function is dropped.
        if (m_events.onRecvLocalMsg)
            m_events.onRecvLocalMsg(m_events.onRecvLocalMsgContext, text1.c_str(), text2.c_str(), text3.c_str());
    }
    void OnRecvUserMsg(const std::string& text1, const std::string& text2) override
    {
        if (m_events.onRecvUserMsg) m_events.onRecvUserMsg(m_events.onRecvUserMsgContext, text1.c_str(), text2.c_str());
    }
    void OnRecvServerMsg(const std::string& text) override
    {
        if (m_events.onRecvServerMsg) m_events.onRecvServerMsg(m_events.onRecvServerMsgContext, text.c_str());
    }
    void StatusChanged(int status) override
    {
        if (m_events.statusChanged) m_events.statusChanged(m_events.statusChangedContext, status);
    }

private:
    // A copy by value, so the host's struct may go once the client is created. Being const, it
    // can't change while events arrive.
    const ZelkMessagingEvents m_events;
};

namespace {

using SendMember = bool (morv::MORVCom::*)(const std::string&, const std::string&);

// The shared body of the three sends, which differ only in the member function they pass. A false
// from the client is an answer, not a failure: it becomes ZELK_NOT_DONE, while an exception
// becomes a negative status.
int Send(ZelkMessagingClient* client, SendMember send, const char* a, const char* b)
{
    if (!client || !a || !b) return ZELK_E_BAD_ARGUMENT;
    return CallGuarded([&] { return (client->*send)(a, b) ? ZELK_OK : ZELK_NOT_DONE; });
}

}  // namespace

extern "C" {

int ZELK_CALL ZelkClient_RegisterProductInfo(const ZelkProductInfo* info)
{
    if (Refused()) return ZELK_E_FAILED;
    ZelkProductInfo given{};
    // Validation runs on the copy, not on the host's struct, because members beyond the given size
    // may not exist there. A null info skips both checks and goes on to clear the registration.
    if (info && (!CopySized(*info, kFirstProductInfoSize, given) || !IsValid(given))) return ZELK_E_BAD_ARGUMENT;
    return CallGuardedDone([&] {
        // Built before the facade is touched: if a conversion runs out of memory, the earlier
        // registration stays whole. Texts are converted from the host's memory here, so it has to
        // stay valid until this call returns.
        std::unique_ptr<ProductInformation> copy = info ? CopyOf(given) : nullptr;
        ZelkClientUtil::RegisterProductInfo(copy.get());
        // The earlier copy goes only once the facade no longer points at it.
        s_registeredProductInfo.swap(copy);
    });
}

int ZELK_CALL ZelkClient_Start(void)
{
    if (Refused()) return ZELK_E_FAILED;
    return CallGuarded([] {
        ZelkClientUtil::Start();
        // The facade's Start isn't asked for a result; the status it leaves behind tells whether
        // the client came up.
        return ZelkClientUtil::GetClientStatus() == ZelkClientUtil::ClientStatus::Running ? ZELK_OK : ZELK_NOT_DONE;
    });
}

int ZELK_CALL ZelkClient_GetStatus(int* status)
{
    // No Refused() test here or in the other queries, so a listener can ask for the state while it
    // handles a record.
    if (!status) return ZELK_E_BAD_ARGUMENT;
    *status = StatusOf(ZelkClientUtil::GetClientStatus());
    return ZELK_OK;
}

int ZELK_CALL ZelkClient_GetServerFailure(int* failing, int32_t* result)
{
    if (!failing) return ZELK_E_BAD_ARGUMENT;
    // The facade writes to a local, as the host may pass a null result.
    std::int32_t hr = 0;
    *failing = ZelkClientUtil::GetServerFailure(&hr) ? 1 : 0;
    if (result) *result = hr;
    return ZELK_OK;
}

int ZELK_CALL ZelkClient_SetListener(ZelkListener listener, void* context)
{
    if (Refused()) return ZELK_E_FAILED;
    return CallGuardedDone([&] {
        // A null function must reach the facade as no listener at all; wrapped in the lambda
        // below, it would be called with the first record.
        if (!listener) {
            ZelkClientUtil::SetListener(nullptr);
            return;
        }
        // Only the two pointers are captured, so whatever context points to must stay alive until
        // the listener is replaced or removed.
        ZelkClientUtil::SetListener(
            [listener, context](const ZelkClientUtil::Record& record) { Forward(listener, context, record); });
    });
}

int ZELK_CALL ZelkClient_GetVersion(int* major, int* minor, int* patch, int* cInterfaceVersion)
{
    // These numbers are compiled into the library, so a host can compare them with those of the
    // header it was built against.
    if (major) *major = ZELK_VERSION_MAJOR;
    if (minor) *minor = ZELK_VERSION_MINOR;
    if (patch) *patch = ZELK_VERSION_PATCH;
    if (cInterfaceVersion) *cInterfaceVersion = ZELK_C_INTERFACE_VERSION;
    return ZELK_OK;
}

int ZELK_CALL ZelkClient_Stop(void)
{
    if (Refused()) return ZELK_E_FAILED;
    return CallGuardedDone([] { ZelkClientUtil::Stop(); });
}

// Each attribute's setter and getter, forwarded.
#define ZELK_C_ATTRIBUTE(Name)                                                                   \
    int ZELK_CALL ZelkClient_Set##Name(const char* text) { return SetText(ZelkClientUtil::Set##Name, text); } \
    int ZELK_CALL ZelkClient_Get##Name(char* buffer, size_t capacity, size_t* needed)            \
    {                                                                                            \
        return GetText(ZelkClientUtil::Get##Name, buffer, capacity, needed);                     \
    }

// Each line defines a setter and a getter, here ZelkClient_SetGlobalId and ZelkClient_GetGlobalId.
// The facade's signatures decide whether the text is converted or passed as bytes.
ZELK_C_ATTRIBUTE(GlobalId)
ZELK_C_ATTRIBUTE(UserAccount)
ZELK_C_ATTRIBUTE(DeviceNum)
ZELK_C_ATTRIBUTE(ProjectId)
ZELK_C_ATTRIBUTE(ProjectName)
ZELK_C_ATTRIBUTE(CloudTextureLibToken)
ZELK_C_ATTRIBUTE(CloudTextureLibId)
ZELK_C_ATTRIBUTE(CloudTextureLibProductCode)
#undef ZELK_C_ATTRIBUTE

int ZELK_CALL ZelkClient_GetAppVersion(char* buffer, size_t capacity, size_t* needed)
{
    return GetText(ZelkClientUtil::GetAppVersion, buffer, capacity, needed);
}

int ZELK_CALL ZelkClient_LogAction(const char* name, const char* group, int remap)
{
    if (Refused()) return ZELK_E_FAILED;
    if (!name || !group) return ZELK_E_BAD_ARGUMENT;
    // The facade's bool is the answer here, so this takes CallGuarded and not CallGuardedOutcome
    // as the data calls do.
    return CallGuarded(
        [&] { return ZelkClientUtil::LogAction(Wide(name), Wide(group), remap != 0) ? ZELK_OK : ZELK_NOT_DONE; });
}

int ZELK_CALL ZelkClient_RegisterShouldBeIngoredAction(const char* name)
{
    // Not an attribute, but it has the shape of a setter, so SetText supplies the listener test,
    // the null check and the guard.
    return SetText(ZelkClientUtil::RegisterShouldBeIngoredAction, name);
}

int ZELK_CALL ZelkClient_LogCustomData(const char* key, const char* value, ZelkPredicate predicate, void* context)
{
    if (Refused()) return ZELK_E_FAILED;
    if (!key || !value) return ZELK_E_BAD_ARGUMENT;
    return CallGuardedOutcome(
        [&] { ZelkClientUtil::LogCustomData(Wide(key), Wide(value), PredicateOf(predicate, context)); });
}

int ZELK_CALL ZelkClient_LogExtensibleData(const char* key, const ZelkValue* value, ZelkPredicate predicate,
                                          void* context)
{
    if (Refused()) return ZELK_E_FAILED;
    // IsValid also refuses a null value, which makes the dereference in the body sound.
    if (!key || !IsValid(value)) return ZELK_E_BAD_ARGUMENT;
    return CallGuardedOutcome(
        [&] { ZelkClientUtil::LogExtensibleData(Wide(key), AnyOf(*value), PredicateOf(predicate, context)); });
}

int ZELK_CALL ZelkClient_InsertAnotherActionAndLog(const char* name, const char* group, int remap,
                                                  const ZelkCustomEntry* customData, size_t customCount,
                                                  const ZelkExtensibleEntry* extensibleData, size_t extensibleCount)
{
    if (Refused()) return ZELK_E_FAILED;
    if (!name || !group || !IsValidArray(customData, customCount) || !IsValidArray(extensibleData, extensibleCount))
        return ZELK_E_BAD_ARGUMENT;
    // Both arrays are checked to the end before anything is converted or sent, so a bad last entry
    // can't leave the action half done.
    for (size_t i = 0; i < customCount; ++i) {
        if (!customData[i].key || !customData[i].value) return ZELK_E_BAD_ARGUMENT;
    }
    for (size_t i = 0; i < extensibleCount; ++i) {
        if (!extensibleData[i].key || !IsValid(&extensibleData[i].value)) return ZELK_E_BAD_ARGUMENT;
    }
    return CallGuardedOutcome([&] {
        std::map<std::wstring, std::wstring> custom;
        // Assignment through operator[] lets a later entry replace an earlier one: ("k", "1")
        // followed by ("k", "2") leaves "2". Using insert would keep the first.
        for (size_t i = 0; i < customCount; ++i) custom[Wide(customData[i].key)] = Wide(customData[i].value);
        std::map<std::wstring, kelvo::Any> extensible;
        for (size_t i = 0; i < extensibleCount; ++i)
            extensible[Wide(extensibleData[i].key)] = AnyOf(extensibleData[i].value);
        ZelkClientUtil::InsertAnotherActionAndLog(Wide(name), Wide(group), remap != 0, custom, extensible);
    });
}

int ZELK_CALL ZelkClient_ReportFaultOnApplicationAbort(void)
{
    if (Refused()) return ZELK_E_FAILED;
    return CallGuardedOutcome([] { ZelkClientUtil::ReportFaultOnApplicationAbort(); });
}

int ZELK_CALL ZelkMessaging_Create(const char* text1, const char* text2, const char* text3,
                                  const ZelkMessagingEvents* events, ZelkMessagingClient** client)
{
    // Stays all zero when events is null, so every function in it is null and each event is
    // skipped.
    ZelkMessagingEvents given{};
    if (!text1 || !text2 || !text3 || !client) return ZELK_E_BAD_ARGUMENT;
    if (events && !CopySized(*events, kFirstMessagingEventsSize, given)) return ZELK_E_BAD_ARGUMENT;
    *client = nullptr;
    // The handle is stored only after the constructor has finished; if it throws, *client keeps
    // the null set above.
    return CallGuardedDone([&] { *client = new ZelkMessagingClient(text1, text2, text3, given); });
}

int ZELK_CALL ZelkMessaging_Start(ZelkMessagingClient* client)
{
    if (!client) return ZELK_E_BAD_ARGUMENT;
    // The messaging calls don't test Refused(): the listener's restriction covers the ZelkClient_
    // functions alone.
    return CallGuardedDone([&] { client->Start(); });
}

int ZELK_CALL ZelkMessaging_Stop(ZelkMessagingClient* client)
{
    if (!client) return ZELK_E_BAD_ARGUMENT;
    return CallGuardedDone([&] { client->Stop(); });
}

int ZELK_CALL ZelkMessaging_SendMsgByClient(ZelkMessagingClient* client, const char* a, const char* b)
{
    return Send(client, &morv::MORVCom::SendMsgByClient, a, b);
}

int ZELK_CALL ZelkMessaging_SendMsgByUser(ZelkMessagingClient* client, const char* a, const char* b)
{
    return Send(client, &morv::MORVCom::SendMsgByUser, a, b);
}

int ZELK_CALL ZelkMessaging_SendNetMsgByUser(ZelkMessagingClient* client, const char* a, const char* b)
{
    return Send(client, &morv::MORVCom::SendNetMsgByUser, a, b);
}

int ZELK_CALL ZelkMessaging_Destroy(ZelkMessagingClient* client)
{
    if (!client) return ZELK_E_BAD_ARGUMENT;
    // The handle is dangling afterwards and must not be used in any further call. A null one was
    // refused above, unlike with a plain delete.
    return CallGuardedDone([&] { delete client; });
}

}  // extern "C"
