// The server stand-ins' ops: how the tracking and messaging servers answer the calls that follow,
// and events that the messaging server delivers.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "OpTable.h"

#include "MessagingServerStandIn.h"
#include "ScriptFields.h"
#include "Stage.h"
#include "TrackingServerStandIn.h"
#include "kelvo/StringUtil.h"

#include <string>
#include <vector>

namespace zelk::host {

std::vector<Op> StandInOps()
{
    std::vector<Op> ops;
    ops.push_back({"TrackingServer.Configure",
                   {{"registered", kFlag, false},
                    {"createResult", kHresult, false},
                    {"callResult", kHresult, false},
                    {"errorDescription", kString, false}},
                   [](Stage&, const Json::Value& call, int) {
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
    }});
    ops.push_back({"MessagingServer.Configure",
                   {{"connectionPoints", kFlag, false},
                    {"adviseResult", kHresult, false},
                    {"sendResult", kHresult, false},
                    {"sendFlag", kInt32, false}},
                   [](Stage&, const Json::Value& call, int) {
        standins::MessagingServerSetup setup;
        setup.offerContainer = OptionalFlag(call, "connectionPoints", true);
        if (call.isMember("adviseResult")) setup.adviseResult = HresultOf(call["adviseResult"], "adviseResult");
        if (call.isMember("sendResult")) setup.sendResult = HresultOf(call["sendResult"], "sendResult");
        if (call.isMember("sendFlag")) {
            if (!call["sendFlag"].isInt()) throw ScriptError("field \"sendFlag\" must be a 32-bit integer");
            setup.sendFlag = call["sendFlag"].asInt();
        }
        standins::MessagingServerStandIn::Configure(setup);
    }});
    ops.push_back({"MessagingServer.Fire", {{"dispid", kInt32, true}, {"args", "array of strings, integers and nulls", false}},
                   [](Stage& stage, const Json::Value& call, int line) {
        const Json::Value& dispid = Member(call, "dispid");
        if (!dispid.isInt()) throw ScriptError("field \"dispid\" must be a 32-bit integer");
        std::vector<standins::EventArg> args;
        const Json::Value& values = Member(call, "args");
        if (!values.isNull() && !values.isArray()) throw ScriptError("field \"args\" must be an array of strings and integers");
        for (const Json::Value& value : values) {
            if (value.isString()) {
                args.push_back(standins::EventArg::Text(kelvo::StringUtil::ToWString(value.asString())));
            } else if (value.isInt()) {
                args.push_back(standins::EventArg::Int(value.asInt()));
            } else if (value.isNull()) {
                args.push_back(standins::EventArg::NullText());
            } else {
                throw ScriptError("field \"args\" must be an array of strings and integers");
            }
        }
        // What each subscriber's Invoke returned, in order of subscription.
        Json::Value results(Json::arrayValue);
        for (const HRESULT hr : standins::MessagingServerStandIn::Deliver(dispid.asInt(), args)) {
            results.append(platform::HResultText(hr));
        }
        stage.output.Result(line, "MessagingServer.Fire", results);
    }});
    return ops;
}

}  // namespace zelk::host
