#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "SessionPlayer.h"

#include "MessagingSession.h"
#include "RecordPrinter.h"
#include "MessagingServerStandIn.h"
#include "ScriptFields.h"
#include "common/Exhaustion.h"
#include "common/JsonError.h"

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
    bool IsTrialVersion() const override { return false; }
    std::vector<std::wstring> GetExtraLogFiles() const override { return extraLogFiles; }
    std::wstring GetApplicationName() const override { return applicationName; }
    std::wstring GetApplicationVersion() const override { return applicationVersion; }
    std::wstring GetPidCode() const override { return pidCode; }
    std::wstring GetActionTableFileName() const override { return actionTableFileName; }
};

namespace {

std::unique_ptr<HostProduct> ProductOf(const Json::Value& product)
{
    if (!product.isObject()) throw ScriptError("field \"product\" must be null or an object");
    static const std::vector<Field> s_productFields = {
        {"applicationName", kString, false}, {"applicationVersion", kString, false}, {"pidCode", kString, false},
        {"actionTableFileName", kString, false}, {"trackingDisabled", kFlag, false},
        {"extraLogFiles", "array of strings", false}};
    RejectUnknownFields(product, s_productFields, "field \"product\": ");
    auto result = std::make_unique<HostProduct>();
    result->applicationName = OptionalText(product, "applicationName");
    result->applicationVersion = OptionalText(product, "applicationVersion");
    result->pidCode = OptionalText(product, "pidCode");
    result->actionTableFileName = OptionalText(product, "actionTableFileName");
    result->trackingDisabled = OptionalFlag(product, "trackingDisabled", false);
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

}  // namespace

SessionPlayer::SessionPlayer(Output& output, RecordPrinter& records)
    : m_output(output), m_records(records), m_messaging(std::make_unique<MessagingSession>(output))
{
    AddFacadeOps();
    AddAttributeOps();
    m_messaging->AddOps(m_ops);
}

SessionPlayer::~SessionPlayer() = default;

void SessionPlayer::AddFacadeOps()
{
    m_ops["RegisterProductInfo"] = {{{"product", "null or product object", true}}, [this](const Json::Value& call, int) {
        if (!call.isMember("product")) throw ScriptError("missing field \"product\"");
        const Json::Value& product = call["product"];
        if (product.isNull()) {
            ZelkClientUtil::RegisterProductInfo(nullptr);
            return;
        }
        m_products.push_back(ProductOf(product));
        ZelkClientUtil::RegisterProductInfo(m_products.back().get());
    }};
    m_ops["Start"] = {{}, [this](const Json::Value&, int line) {
        ZelkClientUtil::Start();
        m_output.Status(line, "Start", StatusName(ZelkClientUtil::GetClientStatus()));
    }};
    m_ops["Stop"] = {{}, [](const Json::Value&, int) { ZelkClientUtil::Stop(); }};
    m_ops["ReportFaultOnApplicationAbort"] = {{}, [this](const Json::Value&, int) {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        m_records.ShowDone();
    }};
    m_ops["LogAction"] = {{{"name", kString, true}, {"group", kString, true}, {"remap", kFlag, false}},
                          [this](const Json::Value& call, int line) {
        const std::wstring name = RequiredText(call, "name");
        const std::wstring group = RequiredText(call, "group");
        const bool remap = OptionalFlag(call, "remap", false);
        m_output.Result(line, "LogAction", ZelkClientUtil::LogAction(name, group, remap));
    }};
    m_ops["RegisterShouldBeIngoredAction"] = {{{"name", kString, true}}, [](const Json::Value& call, int) {
        ZelkClientUtil::RegisterShouldBeIngoredAction(RequiredText(call, "name"));
    }};
    m_ops["LogCustomData"] = {{{"key", kString, true}, {"value", kString, true}, {"predicate", kFlag, false}},
                              [this](const Json::Value& call, int) {
        ZelkClientUtil::LogCustomData(RequiredText(call, "key"), RequiredText(call, "value"), Predicate(call));
        m_records.ShowDone();
    }};
    m_ops["LogExtensibleData"] = {{{"key", kString, true}, {"value", kTyped, true}, {"predicate", kFlag, false}},
                                  [this](const Json::Value& call, int) {
        if (!call.isMember("value")) throw ScriptError("missing field \"value\"");
        ZelkClientUtil::LogExtensibleData(RequiredText(call, "key"), TypedValue(call["value"], "field \"value\""),
                                          Predicate(call));
        m_records.ShowDone();
    }};
    m_ops["InsertAnotherActionAndLog"] = {{{"name", kString, true},
                                           {"group", kString, true},
                                           {"remap", kFlag, false},
                                           {"customData", kTextMap, false},
                                           {"extensibleData", kTypedMap, false}},
                                          [this](const Json::Value& call, int) {
        ZelkClientUtil::InsertAnotherActionAndLog(RequiredText(call, "name"), RequiredText(call, "group"),
                                                  OptionalFlag(call, "remap", false), TextMap(call, "customData"),
                                                  TypedMap(call, "extensibleData"));
        m_records.ShowDone();
    }};
    m_ops["TrackingServer.Configure"] = {{{"registered", kFlag, false},
                                          {"createResult", kHresult, false},
                                          {"callResult", kHresult, false},
                                          {"errorDescription", kString, false}},
                                         [](const Json::Value& call, int) {
        // All read first, so that a field of the wrong type changes nothing.
        const bool registered = OptionalFlag(call, "registered", true);
        const HRESULT createResult = call.isMember("createResult") ? HresultOf(call["createResult"], "createResult") : S_OK;
        const HRESULT callResult = call.isMember("callResult") ? HresultOf(call["callResult"], "callResult") : S_OK;
        const std::wstring errorDescription = OptionalText(call, "errorDescription");
        if (!errorDescription.empty() && !call.isMember("callResult"))
            throw ScriptError("field \"errorDescription\" goes with \"callResult\"");
        if (call.isMember("registered")) {
            if (!registered) {
                standins::TrackingServerStandIn::Unregister();
            } else if (FAILED(standins::TrackingServerStandIn::Register())) {
                throw ScriptError("the tracking server could not be registered");
            }
        }
        if (call.isMember("createResult")) standins::TrackingServerStandIn::SetCreateResult(createResult);
        if (call.isMember("callResult")) standins::TrackingServerStandIn::SetResult(callResult, errorDescription);
    }};
}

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

void SessionPlayer::ListOps(std::ostream& out, bool json) const { host::ListOps(m_ops, out, json); }

bool SessionPlayer::PlayLine(const std::string& text, int line)
{
    // Reading the line, finding its op and reporting what went wrong are the tool's own work:
    // without memory for them the session cannot go on.
    try {
        return PlayCall(text, line);
    } catch (const std::bad_alloc&) {
    } catch (const ToolOutOfMemory&) {
    }
    m_output.NoteFailure("cannot read the line", "out of memory", line);
    return false;
}

bool SessionPlayer::PlayCall(const std::string& text, int line)
{
    if (text.find_first_not_of(" \t\r") == std::string::npos) return true;

    Json::Value call;
    try {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &call, &errors)) {
            // The line is the script's; the reader's column is kept.
            tools::JsonError error;
            if (tools::FirstJsonError(errors, error)) {
                m_output.Error("not JSON at column " + std::to_string(error.column) + ": " + error.message, line);
            } else {
                m_output.Error("not JSON: " + errors, line);
            }
            return false;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        if (tools::IsExhaustion(error)) throw std::bad_alloc();
        // Nesting deeper than the reader's limit.
        m_output.Error(std::string("not JSON: ") + error.what(), line);
        return false;
    }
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
        std::vector<std::string> names;
        for (const auto& known : m_ops) names.push_back(known.first);
        m_output.Error("unknown op \"" + op + "\"" + Suggestion(op, names), line);
        return false;
    }
    try {
        RejectUnknownFields(call, handler->second.fields, "");
    } catch (const ScriptError& error) {
        m_output.Error(op + ": " + error.what(), line);
        return false;
    }
    // From here on a failure is the call's (the op's own reading of its fields aside, which
    // raises ToolOutOfMemory): that line's error, and the session goes on.
    m_records.Begin(line, op);
    try {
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

namespace {

enum class LineRead { Line, End, TooLong };

// One line of the script, without its line feed, read in pieces so that a line without end
// (a device, an endless stream) is refused at the bound instead of filling memory.
LineRead ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    char piece[4096];
    for (;;) {
        in.getline(piece, sizeof piece);
        const auto extracted = static_cast<std::size_t>(in.gcount());
        if (in.good()) {
            // The line feed was taken with the rest.
            line.append(piece, extracted - 1);
            return line.size() > kScriptLineBound ? LineRead::TooLong : LineRead::Line;
        }
        if (in.eof()) {
            line.append(piece, extracted);
            if (line.size() > kScriptLineBound) return LineRead::TooLong;
            return extracted > 0 || !line.empty() ? LineRead::Line : LineRead::End;
        }
        // The piece is full and the line goes on.
        line.append(piece, extracted);
        if (line.size() > kScriptLineBound) return LineRead::TooLong;
        in.clear();
    }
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
            errno = 0;
            const LineRead read = ReadLine(script, text);
            if (read == LineRead::End) break;
            if (read == LineRead::TooLong) {
                m_output.NoteFailure("cannot read the script", kScriptLineTooLong, line);
                break;
            }
        } catch (const std::bad_alloc&) {
            m_output.NoteFailure("cannot read the script", "out of memory", line);
            break;
        } catch (const std::exception&) {
            const int error = errno;
            m_output.NoteFailure("cannot read the script", error != 0 ? std::strerror(error) : "a read failed", line);
            break;
        }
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
