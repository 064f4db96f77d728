// The facade's ops: its calls, each shown with what it returns or whether it was done, and its
// attributes.
#include "OpTable.h"

#include "ProductInformation.h"
#include "RecordPrinter.h"
#include "ScriptFields.h"
#include "Stage.h"
#include "ZelkClientUtil.h"
#include "kelvo/FileSystem.h"
#include "kelvo/StringUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace zelk::host {

namespace {

using kelvo::StringUtil;

std::unique_ptr<ProductInformation> ProductOf(const Json::Value& product)
{
    if (!product.isObject()) throw ScriptError("field \"product\" must be null or an object");
    static const std::vector<Field> s_productFields = {
        {"applicationName", kString, false}, {"applicationVersion", kString, false}, {"pidCode", kString, false},
        {"actionTableFileName", kString, false}, {"trackingDisabled", kFlag, false},
        {"extraLogFiles", "array of strings", false}};
    RejectUnknownFields(product, s_productFields, "field \"product\": ");
    auto result = std::make_unique<ProductInformation>();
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

void AddAttributeOps(std::vector<Op>& ops)
{
    ops.push_back({"SetGlobalId", {{"value", kString, true}}, [](Stage&, const Json::Value& call, int) {
        ZelkClientUtil::SetGlobalId(RequiredText8(call, "value"));
    }});
    ops.push_back({"GetGlobalId", {}, [](Stage& stage, const Json::Value&, int line) {
        stage.output.Result(line, "GetGlobalId", ZelkClientUtil::GetGlobalId());
    }});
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
        ops.push_back({std::string("Set") + attribute.name, {{"value", kString, true}},
                       [set](Stage&, const Json::Value& call, int) { set(RequiredText(call, "value")); }});
        ops.push_back({getter, {}, [get, getter](Stage& stage, const Json::Value&, int line) {
            stage.output.Result(line, getter, StringUtil::ToString(get()));
        }});
    }
    ops.push_back({"GetAppVersion", {}, [](Stage& stage, const Json::Value&, int line) {
        stage.output.Result(line, "GetAppVersion", StringUtil::ToString(ZelkClientUtil::GetAppVersion()));
    }});
}

}  // namespace

std::vector<Op> FacadeOps()
{
    std::vector<Op> ops;
    ops.push_back({"RegisterProductInfo", {{"product", "null or product object", true}},
                   [](Stage& stage, const Json::Value& call, int) {
        if (!call.isMember("product")) throw ScriptError("missing field \"product\"");
        const Json::Value& product = call["product"];
        if (product.isNull()) {
            ZelkClientUtil::RegisterProductInfo(nullptr);
            return;
        }
        stage.products.push_back(ProductOf(product));
        std::wstring& table = stage.products.back()->actionTableFileName;
        if (!stage.tableDir.empty()) {
            // The name the library takes when the product gives none is the class's default.
            if (table.empty()) table = ProductInformation().actionTableFileName;
            table = kelvo::FilePath::Combine(stage.tableDir, table);
        }
        ZelkClientUtil::RegisterProductInfo(stage.products.back().get());
    }});
    ops.push_back({"Start", {}, [](Stage& stage, const Json::Value&, int line) {
        ZelkClientUtil::Start();
        stage.output.Status(line, "Start", StatusName(ZelkClientUtil::GetClientStatus()));
    }});
    ops.push_back({"Stop", {}, [](Stage&, const Json::Value&, int) { ZelkClientUtil::Stop(); }});
    ops.push_back({"ReportFaultOnApplicationAbort", {}, [](Stage& stage, const Json::Value&, int) {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        stage.records.ShowDone();
    }});
    ops.push_back({"LogAction", {{"name", kString, true}, {"group", kString, true}, {"remap", kFlag, false}},
                   [](Stage& stage, const Json::Value& call, int line) {
        const std::wstring name = RequiredText(call, "name");
        const std::wstring group = RequiredText(call, "group");
        const bool remap = OptionalFlag(call, "remap", false);
        stage.output.Result(line, "LogAction", ZelkClientUtil::LogAction(name, group, remap));
    }});
    ops.push_back({"RegisterShouldBeIngoredAction", {{"name", kString, true}}, [](Stage&, const Json::Value& call, int) {
        ZelkClientUtil::RegisterShouldBeIngoredAction(RequiredText(call, "name"));
    }});
    ops.push_back({"LogCustomData", {{"key", kString, true}, {"value", kString, true}, {"predicate", kFlag, false}},
                   [](Stage& stage, const Json::Value& call, int) {
        ZelkClientUtil::LogCustomData(RequiredText(call, "key"), RequiredText(call, "value"), Predicate(call));
        stage.records.ShowDone();
    }});
    ops.push_back({"LogExtensibleData", {{"key", kString, true}, {"value", kTyped, true}, {"predicate", kFlag, false}},
                   [](Stage& stage, const Json::Value& call, int) {
        if (!call.isMember("value")) throw ScriptError("missing field \"value\"");
        ZelkClientUtil::LogExtensibleData(RequiredText(call, "key"), TypedValue(call["value"], "field \"value\""),
                                          Predicate(call));
        stage.records.ShowDone();
    }});
    ops.push_back({"InsertAnotherActionAndLog",
                   {{"name", kString, true},
                    {"group", kString, true},
                    {"remap", kFlag, false},
                    {"customData", kTextMap, false},
                    {"extensibleData", kTypedMap, false}},
                   [](Stage& stage, const Json::Value& call, int) {
        ZelkClientUtil::InsertAnotherActionAndLog(RequiredText(call, "name"), RequiredText(call, "group"),
                                                  OptionalFlag(call, "remap", false), TextMap(call, "customData"),
                                                  TypedMap(call, "extensibleData"));
        stage.records.ShowDone();
    }});
    AddAttributeOps(ops);
    return ops;
}

}  // namespace zelk::host
