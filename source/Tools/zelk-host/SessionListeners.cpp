#include "Platform/Win32/Win32.h"
#include "Platform/Win32/DebugOutput.h"

#include "SessionListeners.h"

#include "MessagingServerStandIn.h"
#include "ServerObjects/ServerRecord.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientUtil.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <atomic>
#include <string>
#include <vector>

namespace zelk::host {

namespace {

using kelvo::StringUtil;

// The numbers that follow a messaging call's texts: the cookie of Advise and Unadvise, the slot
// of a reserved operation.
std::vector<long long> NumbersOf(const standins::MessagingCall& call)
{
    using Kind = standins::MessagingCall::Kind;
    if (call.kind == Kind::Advise || call.kind == Kind::Unadvise) return {static_cast<long long>(call.cookie)};
    if (call.kind == Kind::Reserved) return {call.slot};
    return {};
}

// The readable form's arguments; the JSON form is the servers' own record.
Json::Value ArgsOf(const std::vector<standins::RecordedArg>& texts, const std::vector<long long>& numbers)
{
    Json::Value args(Json::arrayValue);
    for (const auto& arg : texts) args.append(arg.isNull ? Json::Value() : Json::Value(StringUtil::ToString(arg.text)));
    for (const long long number : numbers) args.append(static_cast<Json::Int64>(number));
    return args;
}

void ShowServerCall(Output& output, const char* server, const char* call, const std::vector<standins::RecordedArg>& texts,
                    const std::vector<long long>& numbers = {})
{
    output.ServerCall(server, call, ArgsOf(texts, numbers), standins::ServerRecordLine(server, call, texts, numbers));
}

// The output the listeners show effects through; null once they must show nothing more. Taking
// a listener out may fail for want of memory: switched off here first, one left behind shows
// nothing.
std::atomic<Output*> s_listening{nullptr};

// Runs show with the output while the listeners are on; a failure is noted, never thrown, since
// the debugger output and the servers' calls (COM calls among them) must not raise.
template <class Show>
void Listened(Show&& show)
{
    if (Output* output = s_listening.load()) output->Guard([&] { show(*output); });
}

}  // namespace

SessionListeners::SessionListeners(Output& output, RecordPrinter& records, bool serverStandIns)
{
    s_listening = &output;
    ZelkClientUtil::SetListener([&records](const ZelkClientUtil::Record& record) { records.Told(record); });
    m_log = kelvo::standin::AddLogListener([](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
        Listened([&](Output& out) { out.LogLine(static_cast<int>(type), StringUtil::ToString(text)); });
    });
    m_warn = kelvo::standin::AddDebugWarnListener([](const kelvo::standin::DebugWarn& warn) {
        Listened([&](Output& out) {
            Json::Value value;
            value["file"] = warn.file;
            value["line"] = warn.line;
            value["function"] = warn.function;
            value["text"] = StringUtil::ToString(warn.text);
            value["author"] = StringUtil::ToString(warn.author);
            value["date"] = StringUtil::ToString(warn.date);
            out.Warning(value);
        });
    });
    platform::SetDebugOutputListener([](const std::wstring& text) {
        Listened([&](Output& out) { out.Debugger(StringUtil::ToString(text)); });
    });
    if (!serverStandIns) return;
    standins::TrackingServerStandIn::SetCallListener([](const standins::TrackingCall& call) {
        Listened([&](Output& out) { ShowServerCall(out, "tracking", standins::KindName(call.kind), call.args); });
    });
    standins::MessagingServerStandIn::SetCallListener([](const standins::MessagingCall& call) {
        Listened([&](Output& out) {
            ShowServerCall(out, "messaging", standins::KindName(call.kind), call.args, NumbersOf(call));
        });
    });
}

SessionListeners::~SessionListeners()
{
    s_listening = nullptr;
    ZelkClientUtil::SetListener(nullptr);
    standins::TrackingServerStandIn::SetCallListener(nullptr);
    standins::MessagingServerStandIn::SetCallListener(nullptr);
    platform::SetDebugOutputListener(nullptr);
    try {
        kelvo::standin::RemoveDebugWarnListener(m_warn);
        kelvo::standin::RemoveLogListener(m_log);
    } catch (...) {
        // Switched off above: left registered, it shows nothing.
    }
}

}  // namespace zelk::host
