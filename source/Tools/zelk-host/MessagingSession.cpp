#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "MessagingSession.h"

#include "MORVCom.h"
#include "MessagingServerStandIn.h"
#include "ScriptFields.h"
#include "kelvo/StringUtil.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace zelk::host {

namespace {

// An id is a string or a number; it names the object in the output as it was written.
std::string IdOf(const Json::Value& call, const char* key)
{
    const Json::Value& id = Member(call, key);
    if (id.isString()) return id.asString();
    // The number 7 and the string "7" give the same id, so they name the same object. A number
    // with a fraction is refused.
    if (id.isIntegral()) return std::to_string(id.asInt64());
    throw ScriptError(std::string("field \"") + key + "\" must name an object (a string or a number)");
}

Json::Value TextArgs(std::initializer_list<std::string> texts)
{
    Json::Value args(Json::arrayValue);
    for (const std::string& text : texts) args.append(text);
    return args;
}


}  // namespace

// The host's own class: reports each of the four events it receives.
class HostMessenger : public morv::MORVCom {
public:
    HostMessenger(Output& output, std::string id, const std::string& text1, const std::string& text2,
                  const std::string& text3)
        : MORVCom(text1, text2, text3), m_output(output), m_id(std::move(id))
    {
    }
    // Copies the MORVCom part and shares the Output, but takes an id of its own, so that events of
    // the copy and of the original can be told apart.
    HostMessenger(const HostMessenger& other, std::string id) : MORVCom(other), m_output(other.m_output), m_id(std::move(id)) {}
    // Assigns the MORVCom part alone: the target goes on reporting under its own id. The reference
    // member also rules out an implicit assignment of the whole object.
    void AssignFrom(const HostMessenger& other) { MORVCom::operator=(other); }

    // Events arrive through the sink's COM call, which must not raise: a failure is noted.
    void OnRecvServerMsg(const std::string& text) override
    {
        m_output.Guard([&] { m_output.Received("OnRecvServerMsg", m_id, TextArgs({text})); });
    }
    void OnRecvUserMsg(const std::string& text1, const std::string& text2) override
    {
        m_output.Guard([&] { m_output.Received("OnRecvUserMsg", m_id, TextArgs({text1, text2})); });
    }
    void OnRecvLocalMsg(const std::string& text1, const std::string& text2, const std::string& text3) override
    {
        m_output.Guard([&] { m_output.Received("OnRecvLocalMsg", m_id, TextArgs({text1, text2, text3})); });
    }
    void StatusChanged(int status) override
    {
        m_output.Guard([&] {
            // Built by hand because TextArgs takes only strings, and the status is to appear as a
            // JSON number.
            Json::Value args(Json::arrayValue);
            args.append(status);
            m_output.Received("StatusChanged", m_id, args);
        });
    }

private:
    // Held by reference, so the Output must outlive every messenger, copies included.
    Output& m_output;
    std::string m_id;
};

MessagingSession::MessagingSession(Output& output) : m_output(output) {}

// Defined here, where HostMessenger is a complete type, because destroying m_objects deletes the
// messengers through their unique_ptr.
MessagingSession::~MessagingSession() = default;

// The reference stays good until the object is destroyed by MORVCom.Destroy or with the session.
// The key is a parameter because copying and assigning also look up "from".
HostMessenger& MessagingSession::Find(const Json::Value& call, const char* key)
{
    const std::string id = IdOf(call, key);
    const auto found = m_objects.find(id);
    if (found == m_objects.end()) throw ScriptError("no MORVCom object \"" + id + "\"");
    return *found->second;
}

void MessagingSession::AddOps(Ops& ops)
{
    // Each field is listed with its name, its kind and whether it is required; the handler
    // follows, taking the call and its script line.
    ops["MORVCom"] = {{{"id", kObjectId, true}, {"texts", "array of three strings", true}}, [this](const Json::Value& call, int) {
        const std::string id = IdOf(call, "id");
        const Json::Value& texts = Member(call, "texts");
        // The types are checked because asString would quietly turn a number into text: ["a", "b",
        // 3] is refused, not taken as "3".
        if (!texts.isArray() || texts.size() != 3 || !texts[0].isString() || !texts[1].isString() || !texts[2].isString())
            throw ScriptError("field \"texts\" must be an array of three strings");
        // Without this check the assignment below would destroy the object already held under the
        // id.
        if (m_objects.count(id)) throw ScriptError("MORVCom object \"" + id + "\" exists already");
        // The right side is evaluated before m_objects[id], so a constructor that throws leaves no
        // null entry for Find to dereference.
        m_objects[id] = std::make_unique<HostMessenger>(m_output, id, texts[0].asString(), texts[1].asString(),
                                                        texts[2].asString());
    }};
    ops["MORVCom.Copy"] = {{{"id", kObjectId, true}, {"from", kObjectId, true}}, [this](const Json::Value& call, int) {
        const std::string id = IdOf(call, "id");
        // Looked up first, so an unknown source is reported even when the new id is taken. Copying
        // an object onto its own id fails as a duplicate.
        HostMessenger& from = Find(call, "from");
        if (m_objects.count(id)) throw ScriptError("MORVCom object \"" + id + "\" exists already");
        m_objects[id] = std::make_unique<HostMessenger>(from, id);
    }};
    ops["MORVCom.Assign"] = {{{"id", kObjectId, true}, {"from", kObjectId, true}}, [this](const Json::Value& call, int) {
        HostMessenger& target = Find(call, "id");
        target.AssignFrom(Find(call, "from"));
    }};
    ops["MORVCom.Start"] = {{{"id", kObjectId, true}}, [this](const Json::Value& call, int) { Find(call, "id").Start(); }};
    ops["MORVCom.Stop"] = {{{"id", kObjectId, true}}, [this](const Json::Value& call, int) { Find(call, "id").Stop(); }};
    ops["MORVCom.Destroy"] = {{{"id", kObjectId, true}}, [this](const Json::Value& call, int) {
        // Called for its error alone: erase would silently accept an unknown id.
        Find(call, "id");
        m_objects.erase(IdOf(call, "id"));
    }};
    using Send = bool (morv::MORVCom::*)(const std::string&, const std::string&);
    // The three methods share one signature, so a single handler body serves them through a member
    // pointer.
    const std::pair<const char*, Send> sends[] = {
        {"MORVCom.SendMsgByClient", &morv::MORVCom::SendMsgByClient},
        {"MORVCom.SendMsgByUser", &morv::MORVCom::SendMsgByUser},
        {"MORVCom.SendNetMsgByUser", &morv::MORVCom::SendNetMsgByUser},
    };
    for (const auto& [name, send] : sends) {
        // Copied into plain variables because C++17 lambdas cannot capture structured bindings;
        // the handler then holds its own copies after the loop and the array are gone.
        const std::string op = name;
        const Send member = send;
        ops[op] = {{{"id", kObjectId, true}, {"a", kString, true}, {"b", kString, true}}, [this, op, member](const Json::Value& call, int line) {
            HostMessenger& object = Find(call, "id");
            const bool result = (object.*member)(RequiredText8(call, "a"), RequiredText8(call, "b"));
            m_output.Result(line, op, result);
        }};
    }

    ops["MessagingServer.Configure"] = {{{"connectionPoints", kFlag, false}, {"adviseResult", kHresult, false}, {"sendResult", kHresult, false}, {"sendFlag", kInt32, false}}, [](const Json::Value& call, int) {
        // Starts from the defaults each time, so a field left out does not keep its value from an
        // earlier Configure.
        standins::MessagingServerSetup setup;
        setup.offerContainer = OptionalFlag(call, "connectionPoints", true);
        if (call.isMember("adviseResult")) setup.adviseResult = HresultOf(call["adviseResult"], "adviseResult");
        if (call.isMember("sendResult")) setup.sendResult = HresultOf(call["sendResult"], "sendResult");
        if (call.isMember("sendFlag")) {
            if (!call["sendFlag"].isInt()) throw ScriptError("field \"sendFlag\" must be a 32-bit integer");
            setup.sendFlag = call["sendFlag"].asInt();
        }
        standins::MessagingServerStandIn::Configure(setup);
    }};
    ops["MessagingServer.Fire"] = {{{"dispid", kInt32, true}, {"args", "array of strings, integers and nulls", false}}, [this](const Json::Value& call, int line) {
        const Json::Value& dispid = Member(call, "dispid");
        if (!dispid.isInt()) throw ScriptError("field \"dispid\" must be a 32-bit integer");
        std::vector<standins::EventArg> args;
        const Json::Value& values = Member(call, "args");
        // No args means an event without arguments. Other types are refused here because a JSON
        // object would also pass through the loop below, member by member.
        if (!values.isNull() && !values.isArray()) throw ScriptError("field \"args\" must be an array of strings and integers");
        for (const Json::Value& value : values) {
            if (value.isString()) {
                args.push_back(standins::EventArg::Text(kelvo::StringUtil::ToWString(value.asString())));
            } else if (value.isInt()) {
                // Only whole numbers within 32 bits get here; 3.5 and 3000000000 fall through to
                // the error.
                args.push_back(standins::EventArg::Int(value.asInt()));
            } else if (value.isNull()) {
                // A null stands for a null text, distinct from "", which is sent as an empty one.
                args.push_back(standins::EventArg::NullText());
            } else {
                throw ScriptError("field \"args\" must be an array of strings and integers");
            }
        }
        // What each subscriber's Invoke returned, in order of subscription.
        Json::Value results(Json::arrayValue);
        // Delivery begins once the whole list has been converted, so one bad argument means that
        // no subscriber is called. With no subscribers the result is an empty array.
        for (const HRESULT hr : standins::MessagingServerStandIn::Deliver(dispid.asInt(), args)) {
            results.append(platform::HResultText(hr));
        }
        m_output.Result(line, "MessagingServer.Fire", results);
    }};
}

}  // namespace zelk::host
