#include "Platform/Win32/Win32.h"

#include "ScriptFields.h"

#include "kelvo/StringUtil.h"

#include <cstdint>

namespace zelk::host {

using kelvo::StringUtil;

void RejectUnknownFields(const Json::Value& call, const std::vector<Field>& fields, const std::string& where)
{
    for (const std::string& name : call.getMemberNames()) {
        // At the top level (no where), "op" is the call's own name.
        if (where.empty() && name == "op") continue;
        bool known = false;
        for (const Field& field : fields) known = known || name == field.name;
        if (!known) throw ScriptError(where + "unknown field \"" + name + "\"");
    }
}

void ListOps(const Ops& ops, std::ostream& out)
{
    for (const auto& [name, op] : ops) {
        out << name;
        const char* separator = ": ";
        for (const Field& field : op.fields) {
            out << separator << field.name << " (" << field.type << (field.required ? "" : ", optional") << ")";
            separator = ", ";
        }
        out << '\n';
    }
}

const Json::Value& Member(const Json::Value& call, const char* key)
{
    static const Json::Value s_null;
    return call.isMember(key) ? call[key] : s_null;
}

std::string RequiredText8(const Json::Value& call, const char* key)
{
    const Json::Value& value = Member(call, key);
    if (value.isNull()) throw ScriptError(std::string("missing field \"") + key + "\"");
    if (!value.isString()) throw ScriptError(std::string("field \"") + key + "\" must be a string");
    return value.asString();
}

std::wstring RequiredText(const Json::Value& call, const char* key)
{
    return StringUtil::ToWString(RequiredText8(call, key));
}

std::wstring OptionalText(const Json::Value& call, const char* key)
{
    const Json::Value& value = Member(call, key);
    if (value.isNull()) return std::wstring();
    if (!value.isString()) throw ScriptError(std::string("field \"") + key + "\" must be a string");
    return StringUtil::ToWString(value.asString());
}

bool OptionalFlag(const Json::Value& call, const char* key, bool fallback)
{
    const Json::Value& value = Member(call, key);
    if (value.isNull()) return fallback;
    if (!value.isBool()) throw ScriptError(std::string("field \"") + key + "\" must be true or false");
    return value.asBool();
}

std::function<bool()> Predicate(const Json::Value& call)
{
    const Json::Value& value = Member(call, "predicate");
    if (value.isNull()) return nullptr;
    if (!value.isBool()) throw ScriptError("field \"predicate\" must be true or false");
    const bool result = value.asBool();
    return [result] { return result; };
}

kelvo::Any TypedValue(const Json::Value& value, const std::string& where)
{
    if (!value.isObject()) throw ScriptError(where + " must be a typed value such as {\"int\": 7}");
    if (value.empty()) return kelvo::Any();
    if (value.size() != 1) throw ScriptError(where + " must hold exactly one type");
    const std::string type = value.getMemberNames().front();
    const Json::Value& v = value[type];
    const auto wrong = [&](const char* expected) {
        return ScriptError(where + ": \"" + type + "\" needs " + expected);
    };
    if (type == "int") {
        if (!v.isInt()) throw wrong("a 32-bit integer");
        return kelvo::Any(v.asInt());
    }
    if (type == "int64") {
        if (!v.isInt64()) throw wrong("a 64-bit integer");
        return kelvo::Any(static_cast<int64_t>(v.asInt64()));
    }
    if (type == "double") {
        if (!v.isNumeric()) throw wrong("a number");
        return kelvo::Any(v.asDouble());
    }
    if (type == "float") {
        if (!v.isNumeric()) throw wrong("a number");
        return kelvo::Any(v.asFloat());
    }
    if (type == "bool") {
        if (!v.isBool()) throw wrong("true or false");
        return kelvo::Any(v.asBool());
    }
    if (type == "wstring") {
        if (!v.isString()) throw wrong("a string");
        return kelvo::Any(StringUtil::ToWString(v.asString()));
    }
    if (type == "string") {
        if (!v.isString()) throw wrong("a string");
        return kelvo::Any(v.asString());
    }
    throw ScriptError(where + ": unknown type \"" + type + "\"");
}

std::map<std::wstring, std::wstring> TextMap(const Json::Value& call, const char* key)
{
    std::map<std::wstring, std::wstring> map;
    const Json::Value& value = Member(call, key);
    if (value.isNull()) return map;
    if (!value.isObject()) throw ScriptError(std::string("field \"") + key + "\" must be an object of strings");
    for (const std::string& name : value.getMemberNames()) {
        if (!value[name].isString()) throw ScriptError(std::string("field \"") + key + "\": \"" + name + "\" must be a string");
        map[StringUtil::ToWString(name)] = StringUtil::ToWString(value[name].asString());
    }
    return map;
}

std::map<std::wstring, kelvo::Any> TypedMap(const Json::Value& call, const char* key)
{
    std::map<std::wstring, kelvo::Any> map;
    const Json::Value& value = Member(call, key);
    if (value.isNull()) return map;
    if (!value.isObject()) throw ScriptError(std::string("field \"") + key + "\" must be an object of typed values");
    for (const std::string& name : value.getMemberNames()) {
        map[StringUtil::ToWString(name)] = TypedValue(value[name], std::string(key) + " \"" + name + "\"");
    }
    return map;
}

}  // namespace zelk::host
