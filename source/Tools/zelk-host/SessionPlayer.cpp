/*
 * Plays a script against the library, one JSON object a line. The constructor fills m_ops with
 * handlers for the facade, the attributes and the messaging side. Play reads the lines, PlayLine
 * turns a lack of memory into the end of the session, and PlayCall parses the line, finds its op,
 * checks the field names and runs the handler. Handlers read their fields, call the library and
 * report through m_output, whose failure state also stops Play. m_pending carries what is known of
 * a pending action from one line to later data calls.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "SessionPlayer.h"

#include "MessagingSession.h"
#include "MessagingServerStandIn.h"
#include "ScriptFields.h"

#include "TrackingServerStandIn.h"
#include "ZelkClientUtil.h"
#include "kelvo/Any.h"
#include "kelvo/IProductBasicInformation.h"
#include "kelvo/StringUtil.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zelk::host {

using kelvo::StringUtil;

// The product information of a RegisterProductInfo line; a missing field is the empty value.
class HostProduct final : public kelvo::IProductBasicInformation {
public:
    bool trackingDisabled = false;
    std::vector<std::wstring> extraLogFiles;
    std::wstring applicationName;
    std::wstring applicationVersion;
    std::wstring pidCode;
    std::wstring actionTableFileName;

    bool IsTrackingDisabled() const override { return trackingDisabled; }
    // Fixed: no field of the product object sets it.
    bool IsTrialVersion() const override { return false; }
    std::vector<std::wstring> GetExtraLogFiles() const override { return extraLogFiles; }
    std::wstring GetApplicationName() const override { return applicationName; }
    std::wstring GetApplicationVersion() const override { return applicationVersion; }
    std::wstring GetPidCode() const override { return pidCode; }
    std::wstring GetActionTableFileName() const override { return actionTableFileName; }
};

namespace {

// Builds the whole product before handing it back, so a wrong field throws while nothing has been
// registered yet. The caller deals with null beforehand.
std::unique_ptr<HostProduct> ProductOf(const Json::Value& product)
{
    if (!product.isObject()) throw ScriptError("field \"product\" must be null or an object");
    static const std::vector<Field> s_productFields = {
        {"applicationName", kString, false}, {"applicationVersion", kString, false}, {"pidCode", kString, false},
        {"actionTableFileName", kString, false}, {"trackingDisabled", kFlag, false},
        {"extraLogFiles", "array of strings", false}};
    // The prefix also makes the check treat "op" as unknown here, since that name is exempt at the
    // top level alone.
    RejectUnknownFields(product, s_productFields, "field \"product\": ");
    auto result = std::make_unique<HostProduct>();
    result->applicationName = OptionalText(product, "applicationName");
    result->applicationVersion = OptionalText(product, "applicationVersion");
    result->pidCode = OptionalText(product, "pidCode");
    result->actionTableFileName = OptionalText(product, "actionTableFileName");
    result->trackingDisabled = OptionalFlag(product, "trackingDisabled", false);
    // Read through Member, so a null list counts as absent, whereas a null in one of the text
    // fields above is an error.
    const Json::Value& files = Member(product, "extraLogFiles");
    if (!files.isNull()) {
        if (!files.isArray()) throw ScriptError("field \"extraLogFiles\" must be an array of strings");
        for (const Json::Value& file : files) {
            if (!file.isString()) throw ScriptError("field \"extraLogFiles\" must be an array of strings");
            result->extraLogFiles.push_back(StringUtil::ToWString(file.asString()));
        }
    }
    return result;
}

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
    // Reached by a value without a case above; a status added to the enum shows up as this until
    // it gets one.
    return "unknown";
}

// Why a logging call does nothing when the client is off; empty while it runs.
std::string WhyOff()
{
    const ZelkClientUtil::ClientStatus status = ZelkClientUtil::GetClientStatus();
    if (status == ZelkClientUtil::ClientStatus::Running) return std::string();
    return std::string("client off: ") + StatusName(status);
}

// The entries of a typed map that the payload leaves out, as the line's record names them.
Json::Value LeftOutEntries(const Json::Value& values)
{
    // Starts as an array so that callers can test it with empty(). For {"a": {"int": 1}, "b":
    // {"float": 1.5}} the result is [{"key": "b", "type": "float"}].
    Json::Value entries(Json::arrayValue);
    // An absent "extensibleData" arrives here as null and leaves nothing out.
    if (!values.isObject()) return entries;
    for (const std::string& key : values.getMemberNames()) {
        // TypeLeftOut reads the value's first member without checking it, so the values must
        // already have been accepted by TypedValue; both callers convert them for the library
        // first.
        if (const char* type = TypeLeftOut(values[key])) {
            Json::Value entry;
            entry["key"] = key;
            entry["type"] = type;
            entries.append(entry);
        }
    }
    return entries;
}

}  // namespace

// The messaging ops go into the same table as the others, so PlayCall and ListOps need not know
// where an op comes from. Many handlers capture this, so the player has to stay at its address
// while they can be run.
SessionPlayer::SessionPlayer(Output& output)
    : m_output(output), m_messaging(std::make_unique<MessagingSession>(output))
{
    AddFacadeOps();
    AddAttributeOps();
    m_messaging->AddOps(m_ops);
}

// Defined here because destroying m_messaging needs MessagingSession as a complete type.
SessionPlayer::~SessionPlayer() = default;

// Each entry pairs the fields an op accepts with the handler that plays it. The required flag
// serves the listing; a missing field is found by the handler itself or by the reader it calls.
// Fields are read before the library is called, so a line with a bad one has no effect on the
// library.
void SessionPlayer::AddFacadeOps()
{
    m_ops["RegisterProductInfo"] = {{{"product", "null or product object", true}}, [this](const Json::Value& call, int) {
        if (!call.isMember("product")) throw ScriptError("missing field \"product\"");
        const Json::Value& product = call["product"];
        if (product.isNull()) {
            ZelkClientUtil::RegisterProductInfo(nullptr);
            return;
        }
        // The library is given a bare pointer, so m_products keeps the product alive, along with
        // those registered earlier. Growth of the container moves the owning pointers and leaves
        // the products where they are. ProductOf runs first: if it throws, the previous
        // registration stands.
        m_products.push_back(ProductOf(product));
        ZelkClientUtil::RegisterProductInfo(m_products.back().get());
    }};
    m_ops["Start"] = {{}, [this](const Json::Value&, int line) {
        ZelkClientUtil::Start();
        m_output.Status(line, "Start", StatusName(ZelkClientUtil::GetClientStatus()));
    }};
    m_ops["Stop"] = {{}, [this](const Json::Value&, int) {
        // Set before the call so that an exception from Stop leaves Unknown behind, and not a
        // claim about pending actions that may no longer hold.
        m_pending = Pending::Unknown;
        ZelkClientUtil::Stop();
        m_pending = Pending::None;
    }};
    m_ops["ReportFaultOnApplicationAbort"] = {{}, [](const Json::Value&, int) {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
    }};
    m_ops["LogAction"] = {{{"name", kString, true}, {"group", kString, true}, {"remap", kFlag, false}},
                          [this](const Json::Value& call, int line) {
        const std::wstring name = RequiredText(call, "name");
        const std::wstring group = RequiredText(call, "group");
        const bool remap = OptionalFlag(call, "remap", false);
        // Unknown while the call runs, for the same reason as in Stop: if LogAction throws, later
        // data calls must not say that no action is pending. Reading the fields comes earlier, so
        // a malformed line leaves the state as it was.
        m_pending = Pending::Unknown;
        const bool result = ZelkClientUtil::LogAction(name, group, remap);
        // A miss, like a client that is off, leaves nothing pending.
        m_pending = result ? Pending::Some : Pending::None;
        if (result) {
            m_output.Result(line, "LogAction", result);
        } else {
            // False has two causes. The client's status is asked first, and only a running client
            // leaves the table as the explanation.
            const std::string off = WhyOff();
            m_output.NothingDone(line, "LogAction", off.empty() ? "not in the table" : off);
        }
    }};
    m_ops["RegisterShouldBeIngoredAction"] = {{{"name", kString, true}}, [](const Json::Value& call, int) {
        ZelkClientUtil::RegisterShouldBeIngoredAction(RequiredText(call, "name"));
    }};
    m_ops["LogCustomData"] = {{{"key", kString, true}, {"value", kString, true}, {"predicate", kFlag, false}},
                              [this](const Json::Value& call, int line) {
        // The values are passed on before anything is explained; ExplainData afterwards reports
        // why they had no effect, if they had none.
        ZelkClientUtil::LogCustomData(RequiredText(call, "key"), RequiredText(call, "value"), Predicate(call));
        ExplainData(call, line, "LogCustomData");
    }};
    m_ops["LogExtensibleData"] = {{{"key", kString, true}, {"value", kTyped, true}, {"predicate", kFlag, false}},
                                  [this](const Json::Value& call, int line) {
        if (!call.isMember("value")) throw ScriptError("missing field \"value\"");
        ZelkClientUtil::LogExtensibleData(RequiredText(call, "key"), TypedValue(call["value"], "field \"value\""),
                                          Predicate(call));
        // When the data went nowhere, the record already says so, and a list of left-out entries
        // would add a second, misleading reason.
        if (!ExplainData(call, line, "LogExtensibleData")) return;
        Json::Value values;
        // Wrapped as a map of one entry, the form LeftOutEntries takes, so {"key": "k", "value":
        // {"int64": 7}} reports "k" with type "int64".
        values[call["key"].asString()] = call["value"];
        const Json::Value leftOut = LeftOutEntries(values);
        if (!leftOut.empty()) m_output.LeftOut(line, "LogExtensibleData", leftOut);
    }};
    m_ops["InsertAnotherActionAndLog"] = {{{"name", kString, true},
                                           {"group", kString, true},
                                           {"remap", kFlag, false},
                                           {"customData", kTextMap, false},
                                           {"extensibleData", kTypedMap, false}},
                                          [this](const Json::Value& call, int line) {
        // The outcome is worked out from what the call makes m_output show, so both counters are
        // taken beforehand and compared afterwards.
        const int serverCalls = m_output.ServerCalls();
        const int misses = m_output.MissDiagnostics();
        ZelkClientUtil::InsertAnotherActionAndLog(RequiredText(call, "name"), RequiredText(call, "group"),
                                                  OptionalFlag(call, "remap", false), TextMap(call, "customData"),
                                                  TypedMap(call, "extensibleData"));
        // The order of the tests matters: a client that is off also sends nothing, and a table
        // miss also leaves the server count unchanged, so either would be taken for an ignored
        // name if the count were tested first.
        const std::string off = WhyOff();
        if (!off.empty()) {
            m_output.NothingDone(line, "InsertAnotherActionAndLog", off);
        } else if (m_output.MissDiagnostics() != misses) {
            m_output.NothingDone(line, "InsertAnotherActionAndLog", "not in the table");
        } else if (m_serverCallsShown && m_output.ServerCalls() == serverCalls) {
            // Found, yet not sent: an ignored name without custom data is skipped quietly.
            m_output.NothingDone(line, "InsertAnotherActionAndLog", "its name is ignored and it carries no custom data");
        } else {
            const Json::Value leftOut = LeftOutEntries(Member(call, "extensibleData"));
            if (!leftOut.empty()) m_output.LeftOut(line, "InsertAnotherActionAndLog", leftOut);
        }
    }};
    m_ops["TrackingServer.Configure"] = {{{"registered", kFlag, false}, {"createResult", kHresult, false}},
                                         [](const Json::Value& call, int) {
        // Both read first, so that a field of the wrong type changes nothing.
        const bool registered = OptionalFlag(call, "registered", true);
        // The S_OK stands in for an absent field and is not applied, as the setter below runs only
        // when the field is there. An absent "registered" likewise leaves the registration alone.
        const HRESULT createResult = call.isMember("createResult") ? HresultOf(call["createResult"], "createResult") : S_OK;
        if (call.isMember("registered")) {
            if (!registered) {
                standins::TrackingServerStandIn::Unregister();
            } else if (FAILED(standins::TrackingServerStandIn::Register())) {
                // Thrown before the create result is set, so a failed registration leaves that
                // result unchanged too.
                throw ScriptError("the tracking server could not be registered");
            }
        }
        if (call.isMember("createResult")) standins::TrackingServerStandIn::SetCreateResult(createResult);
    }};
}

// The wide-text attributes share one pattern and are generated from a table of setter and getter
// pairs; adding a row there adds two ops. The global id is written out by itself because its
// setter takes the narrow text, and the version because it has a getter op alone.
void SessionPlayer::AddAttributeOps()
{
    m_ops["SetGlobalId"] = {{{"value", kString, true}},
                            [](const Json::Value& call, int) { ZelkClientUtil::SetGlobalId(RequiredText8(call, "value")); }};
    m_ops["GetGlobalId"] = {{}, [this](const Json::Value&, int line) {
        m_output.Result(line, "GetGlobalId", ZelkClientUtil::GetGlobalId());
    }};
    const struct {
        const char* name;
        void (*set)(const std::wstring&);
        std::wstring (*get)();
    } attributes[] = {
        {"UserAccount", ZelkClientUtil::SetUserAccount, ZelkClientUtil::GetUserAccount},
        {"DeviceNum", ZelkClientUtil::SetDeviceNum, ZelkClientUtil::GetDeviceNum},
        {"ProjectId", ZelkClientUtil::SetProjectId, ZelkClientUtil::GetProjectId},
        {"ProjectName", ZelkClientUtil::SetProjectName, ZelkClientUtil::GetProjectName},
        {"CloudTextureLibToken", ZelkClientUtil::SetCloudTextureLibToken, ZelkClientUtil::GetCloudTextureLibToken},
        {"CloudTextureLibId", ZelkClientUtil::SetCloudTextureLibId, ZelkClientUtil::GetCloudTextureLibId},
        {"CloudTextureLibProductCode", ZelkClientUtil::SetCloudTextureLibProductCode,
         ZelkClientUtil::GetCloudTextureLibProductCode},
    };
    for (const auto& attribute : attributes) {
        const std::string getter = std::string("Get") + attribute.name;
        // Copied out of the table because the handlers run long after this array has gone;
        // capturing attribute by reference would leave them dangling.
        auto set = attribute.set;
        auto get = attribute.get;
        m_ops[std::string("Set") + attribute.name] = {{{"value", kString, true}}, [set](const Json::Value& call, int) {
            set(RequiredText(call, "value"));
        }};
        m_ops[getter] = {{}, [this, get, getter](const Json::Value&, int line) {
            m_output.Result(line, getter, StringUtil::ToString(get()));
        }};
    }
    m_ops["GetAppVersion"] = {{}, [this](const Json::Value&, int line) {
        m_output.Result(line, "GetAppVersion", StringUtil::ToString(ZelkClientUtil::GetAppVersion()));
    }};
}

// The qualification is needed: inside the class, the plain name would find this member and not the
// free function.
void SessionPlayer::ListOps(std::ostream& out, bool json) const { host::ListOps(m_ops, out, json); }

// A data call records nothing while the client is off or when its predicate says no, and what it
// records with no action pending is never sent: its record says which. True when the data will
// travel with the pending action.
bool SessionPlayer::ExplainData(const Json::Value& call, int line, const std::string& op)
{
    // The reasons are tried from the widest to the narrowest and the first that applies is
    // reported, so a line gets one explanation even when several hold.
    const std::string off = WhyOff();
    if (!off.empty()) {
        m_output.NothingDone(line, op, off);
        return false;
    }
    // An absent predicate counts as true here, as the call then sets no condition.
    if (!OptionalFlag(call, "predicate", true)) {
        m_output.NothingDone(line, op, "the predicate answered false");
        return false;
    }
    // Unknown passes as well as Some: after a Stop or LogAction that threw, nothing can be said
    // about a pending action, so no reason is reported.
    if (m_pending == Pending::None) {
        m_output.NothingDone(line, op, "no action is pending, so the data are never sent");
        return false;
    }
    return true;
}

bool SessionPlayer::PlayLine(const std::string& text, int line)
{
    // Reading the line, finding its op and reporting what went wrong are the tool's own work:
    // without memory for them the session cannot go on.
    try {
        // Both kinds of exception caught below fall out of their empty handlers to the common
        // note. That note takes fixed texts and does not allocate, so it works even with no memory
        // left, and it makes Play end its loop.
        return PlayCall(text, line);
    } catch (const std::bad_alloc&) {
    } catch (const ToolOutOfMemory&) {
    }
    m_output.NoteFailure("cannot read the line", "out of memory", line);
    return false;
}

// Returns true when the line was blank or its handler finished, and false once an error has been
// reported for it. A call that did nothing still counts as played. The checks run from the outside
// in, each relying on the one before: JSON, object, "op", known op, known fields, then the call.
bool SessionPlayer::PlayCall(const std::string& text, int line)
{
    // The carriage return is in the set so that an empty line of a script with CRLF endings counts
    // as blank.
    if (text.find_first_not_of(" \t\r") == std::string::npos) return true;

    Json::Value call;
    try {
        Json::CharReaderBuilder builder;
        // Strict mode refuses comments, repeated keys and text after the value, so a field given
        // twice is an error and not a silent choice of one.
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &call, &errors)) {
            // JsonCpp's report starts with the position ("* Line 1, Column 12"), then the message;
            // the line is the script's, the column is kept.
            std::string reason = errors;
            const auto start = reason.find("\n  ");
            if (start != std::string::npos) reason = reason.substr(start + 3, reason.find('\n', start + 3) - start - 3);
            std::string where;
            const auto column = errors.find("Column ");
            // A "Column " found after start belongs to the message itself and is not taken as the
            // position.
            if (column != std::string::npos && column < start) {
                const auto digits = column + 7;
                const std::string number = errors.substr(digits, errors.find_first_not_of("0123456789", digits) - digits);
                if (!number.empty()) where = " at column " + number;
            }
            m_output.Error("not JSON" + where + ": " + reason, line);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Lack of memory is not bad JSON. It has to be caught ahead of the general handler, which
        // would match it too, and goes on to PlayLine.
        throw;
    } catch (const std::exception& error) {
        // Nesting deeper than the reader's limit.
        m_output.Error(std::string("not JSON: ") + error.what(), line);
        return false;
    }
    // The strict reader also accepts an array as the root, so [1] gets this far; the member
    // lookups below need an object.
    if (!call.isObject()) {
        m_output.Error("a line must be one JSON object", line);
        return false;
    }
    if (!call.isMember("op")) {
        m_output.Error("missing \"op\"", line);
        return false;
    }
    if (!call["op"].isString()) {
        m_output.Error("field \"op\" must be a string", line);
        return false;
    }
    const std::string op = call["op"].asString();
    const auto handler = m_ops.find(op);
    if (handler == m_ops.end()) {
        // The suggestion draws on the names in m_ops, so messaging ops are offered for a
        // misspelling as well.
        std::vector<std::string> names;
        for (const auto& known : m_ops) names.push_back(known.first);
        m_output.Error("unknown op \"" + op + "\"" + Suggestion(op, names), line);
        return false;
    }
    try {
        // Done before the handler runs, so a line with a misspelt field makes no call at all. The
        // empty place marks the top level, where "op" is allowed.
        RejectUnknownFields(call, handler->second.fields, "");
    } catch (const ScriptError& error) {
        m_output.Error(op + ": " + error.what(), line);
        return false;
    }
    // From here on a failure is the call's (the op's own reading of its fields aside, which
    // raises ToolOutOfMemory): that line's error, and the session goes on.
    try {
        // The order of the handlers below matters: ScriptError and ToolOutOfMemory are both
        // std::exceptions and would be swallowed by the last one. _com_error is not derived from
        // it and needs its own. A std::bad_alloc from the library does reach the last handler and
        // stays an error of this line.
        handler->second.run(call, line);
    } catch (const ScriptError& error) {
        m_output.Error(op + ": " + error.what(), line);
        return false;
    } catch (const ToolOutOfMemory&) {
        throw;
    } catch (const _com_error& error) {
        m_output.Error(op + ": the call raised a COM error " + platform::HResultText(error.Error()), line);
        return false;
    } catch (const std::exception& error) {
        m_output.Error(op + ": the call raised " + error.what(), line);
        return false;
    }
    return true;
}

namespace {

long ServerFailures()
{
    return standins::TrackingServerStandIn::FailedCalls() + standins::MessagingServerStandIn::FailedCalls();
}

}  // namespace

bool SessionPlayer::Play(std::istream& script)
{
    bool allPlayed = true;
    std::string text;
    // A failed read or write ends the session: nothing after it could be played or shown. With
    // badbit raised, a failed read says whether memory or the system failed it.
    script.exceptions(std::ios::badbit);
    for (int line = 1; !m_output.Failed(); ++line) {
        try {
            // Cleared first, so that a value left from earlier work is not given as the reason for
            // a failed read.
            errno = 0;
            // The end of the script raises nothing, as badbit alone is in the exception mask, and
            // ends the loop here. A last line without a line break is still returned and played.
            if (!std::getline(script, text)) break;
        } catch (const std::bad_alloc&) {
            m_output.NoteFailure("cannot read the script", "out of memory", line);
            break;
        } catch (const std::exception&) {
            const int error = errno;
            m_output.NoteFailure("cannot read the script", error != 0 ? std::strerror(error) : "a read failed", line);
            break;
        }
        // Taken anew for each line, so a failure is charged to the line during which it happened.
        const long failedBefore = ServerFailures();
        if (!PlayLine(text, line)) allPlayed = false;
        // A call that failed inside a server stand-in never reached its listener: an effect of
        // the line that cannot be shown.
        if (ServerFailures() != failedBefore)
            m_output.NoteFailure("a server stand-in failed a call of the line", "it could not record it", line);
    }
    return allPlayed;
}

}  // namespace zelk::host
