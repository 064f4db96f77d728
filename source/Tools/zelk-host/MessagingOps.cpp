// The messaging ops: the host's objects derived from morv::MORVCom, made, copied, started,
// stopped and destroyed by id, and their sends.
#include "Platform/Win32/Win32.h"

#include "OpTable.h"

#include "HostMessenger.h"
#include "ScriptFields.h"
#include "Stage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelk::host {

namespace {

// An id is a string or a number; it names the object in the output as it was written.
std::string IdOf(const Json::Value& call, const char* key)
{
    const Json::Value& id = Member(call, key);
    if (id.isString()) return id.asString();
    if (id.isIntegral()) return std::to_string(id.asInt64());
    throw ScriptError(std::string("field \"") + key + "\" must name an object (a string or a number)");
}

HostMessenger& Find(Stage& stage, const Json::Value& call, const char* key)
{
    const std::string id = IdOf(call, key);
    const auto found = stage.messengers.find(id);
    if (found == stage.messengers.end()) throw ScriptError("no MORVCom object \"" + id + "\"");
    return *found->second;
}

}  // namespace

std::vector<Op> MessagingOps()
{
    std::vector<Op> ops;
    ops.push_back({"MORVCom", {{"id", kObjectId, true}, {"texts", "array of three strings", true}},
                   [](Stage& stage, const Json::Value& call, int) {
        const std::string id = IdOf(call, "id");
        const Json::Value& texts = Member(call, "texts");
        if (!texts.isArray() || texts.size() != 3 || !texts[0].isString() || !texts[1].isString() || !texts[2].isString())
            throw ScriptError("field \"texts\" must be an array of three strings");
        if (stage.messengers.count(id)) throw ScriptError("MORVCom object \"" + id + "\" exists already");
        stage.messengers[id] = std::make_unique<HostMessenger>(stage.output, id, texts[0].asString(),
                                                               texts[1].asString(), texts[2].asString());
    }});
    ops.push_back({"MORVCom.Copy", {{"id", kObjectId, true}, {"from", kObjectId, true}},
                   [](Stage& stage, const Json::Value& call, int) {
        const std::string id = IdOf(call, "id");
        HostMessenger& from = Find(stage, call, "from");
        if (stage.messengers.count(id)) throw ScriptError("MORVCom object \"" + id + "\" exists already");
        stage.messengers[id] = std::make_unique<HostMessenger>(from, id);
    }});
    ops.push_back({"MORVCom.Assign", {{"id", kObjectId, true}, {"from", kObjectId, true}},
                   [](Stage& stage, const Json::Value& call, int) {
        HostMessenger& target = Find(stage, call, "id");
        target.AssignFrom(Find(stage, call, "from"));
    }});
    ops.push_back({"MORVCom.Start", {{"id", kObjectId, true}},
                   [](Stage& stage, const Json::Value& call, int) { Find(stage, call, "id").Start(); }});
    ops.push_back({"MORVCom.Stop", {{"id", kObjectId, true}},
                   [](Stage& stage, const Json::Value& call, int) { Find(stage, call, "id").Stop(); }});
    ops.push_back({"MORVCom.Destroy", {{"id", kObjectId, true}}, [](Stage& stage, const Json::Value& call, int) {
        Find(stage, call, "id");
        stage.messengers.erase(IdOf(call, "id"));
    }});
    using Send = bool (morv::MORVCom::*)(const std::string&, const std::string&);
    const std::pair<const char*, Send> sends[] = {
        {"MORVCom.SendMsgByClient", &morv::MORVCom::SendMsgByClient},
        {"MORVCom.SendMsgByUser", &morv::MORVCom::SendMsgByUser},
        {"MORVCom.SendNetMsgByUser", &morv::MORVCom::SendNetMsgByUser},
    };
    for (const auto& [name, send] : sends) {
        const std::string op = name;
        const Send member = send;
        ops.push_back({op, {{"id", kObjectId, true}, {"a", kString, true}, {"b", kString, true}},
                       [op, member](Stage& stage, const Json::Value& call, int line) {
            HostMessenger& object = Find(stage, call, "id");
            const bool result = (object.*member)(RequiredText8(call, "a"), RequiredText8(call, "b"));
            stage.output.Result(line, op, result);
        }});
    }
    return ops;
}

}  // namespace zelk::host
