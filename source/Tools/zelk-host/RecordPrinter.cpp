#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "RecordPrinter.h"

#include "kelvo/StringUtil.h"

#include <string>
#include <string_view>

namespace zelk::host {

using kelvo::StringUtil;

// The status as zelk-host and its --json output name it.
const char* StatusName(ZelkClientUtil::ClientStatus status)
{
    using Status = ZelkClientUtil::ClientStatus;
    switch (status) {
    case Status::Running: return "running";
    case Status::NotStarted: return "not started";
    case Status::GateClosed: return "gate closed";
    case Status::TableUnusable: return "table unusable";
    case Status::ServerNotCreated: return "server not created";
    case Status::Stopped: return "stopped";
    }
    return "unknown";
}

namespace {

std::string Utf8(std::wstring_view text) { return StringUtil::ToString(std::wstring(text)); }

// The first line of a text, for the readable form (the JSON form has it whole).
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Why a call did nothing, as the library's record tells it.
std::string WhyNotDone(const ZelkClientUtil::Record& record)
{
    using Reason = ZelkClientUtil::NotDoneReason;
    switch (record.reason) {
    case Reason::ClientOff: return std::string("client off: ") + StatusName(record.status);
    case Reason::NotInTable: return "not in the table";
    case Reason::PredicateFalse: return "the predicate answered false";
    case Reason::NoActionPending: return "no action is pending, so the data are never sent";
    }
    return "unknown";
}

// Why a send sent nothing.
std::string WhyNotSent(const ZelkClientUtil::Record& record)
{
    using Outcome = ZelkClientUtil::SendOutcome;
    switch (record.sendOutcome) {
    case Outcome::Sent: return std::string();
    case Outcome::NothingPending: return "no action is pending";
    case Outcome::IgnoredWithoutCustomData: return "its name is ignored and it carries no custom data";
    case Outcome::ServerCallFailed: return "the server's LogEvent failed with " + platform::HResultText(record.result);
    }
    return "unknown";
}

}  // namespace

RecordPrinter::RecordPrinter(Output& output) : m_output(output) {}

void RecordPrinter::Begin(int line, const std::string& op)
{
    m_line = line;
    m_op = op;
    m_notDone = false;
}

void RecordPrinter::Told(const ZelkClientUtil::Record& record)
{
    // The library swallows what its listener throws: a record not shown whole is noted here.
    m_output.Guard([&] {
        using Kind = ZelkClientUtil::RecordKind;
        switch (record.kind) {
        case Kind::Diagnostic: {
            const std::string text = Utf8(record.text);
            Json::Value to(Json::arrayValue);
            std::string where;
            if (record.target & ZelkClientUtil::ToDebugger) {
                to.append("debugger");
                where = "the debugger";
            }
            if (record.target & ZelkClientUtil::ToHostLog) {
                to.append("host log");
                where += where.empty() ? "the host log" : " and the host log";
            }
            m_output.Call(m_line, m_op, {{"outcome", "diagnostic"}, {"to", to}, {"text", text}},
                          ": told " + where + ": " + FirstLine(text));
            break;
        }
        case Kind::NotDone: {
            m_notDone = true;
            const std::string why = WhyNotDone(record);
            m_output.Call(m_line, m_op, {{"outcome", "not done"}, {"why", why}}, ": not done (" + why + ")");
            break;
        }
        case Kind::Send: {
            const std::string name = Utf8(record.actionName);
            if (record.sendOutcome == ZelkClientUtil::SendOutcome::Sent) {
                m_output.Call(m_line, m_op, {{"outcome", "sent"}, {"name", name}}, ": sent \"" + name + "\"");
                break;
            }
            // The extra action's own send: it was what the call was for.
            if (record.call == ZelkClientUtil::Call::InsertAnotherActionAndLog) m_notDone = true;
            const std::string why = WhyNotSent(record);
            Output::Members members{{"outcome", "not sent"}};
            if (!name.empty()) members.emplace_back("name", name);
            members.emplace_back("why", why);
            m_output.Call(m_line, m_op, members,
                          ": not sent" + (name.empty() ? std::string() : " \"" + name + "\"") + " (" + why + ")");
            break;
        }
        case Kind::LeftOut: {
            const std::string key = Utf8(record.key);
            const std::string type(record.typeName);
            m_output.Call(m_line, m_op, {{"outcome", "left out"}, {"key", key}, {"type", type}},
                          ": the payload leaves out \"" + key + "\" (" + type + "): not a type it carries");
            break;
        }
        case Kind::ServerCallFailed: {
            const std::string call = Utf8(record.serverCall);
            const std::string hresult = platform::HResultText(record.result);
            const std::string description = Utf8(record.description);
            Output::Members members{{"outcome", "server call failed"}, {"call", call}, {"hresult", hresult}};
            if (!description.empty()) members.emplace_back("description", description);
            m_output.Call(m_line, m_op, members,
                          ": the tracking server's " + call + " failed with " + hresult +
                              (description.empty() ? std::string() : " (" + description + ")"));
            break;
        }
        }
    });
}

void RecordPrinter::ShowDone()
{
    if (!m_notDone) m_output.Call(m_line, m_op, {}, std::string());
}

}  // namespace zelk::host
