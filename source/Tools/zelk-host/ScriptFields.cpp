#include "Platform/Win32/Win32.h"

#include "ScriptFields.h"

#include "Suggestion.h"

#include "kelvo/StringUtil.h"


#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zelk::host {

using kelvo::StringUtil;

// The names are checked one by one and the first unknown one ends the check. A ScriptError thrown
// inside passes through OwnWork unchanged, since that converts std::bad_alloc alone. Whether
// required fields are present is left to the readers.
void RejectUnknownFields(const Json::Value& call, const std::vector<Field>& fields, const std::string& where)
{
    return OwnWork([&]() -> void {
        for (const std::string& name : call.getMemberNames()) {
            // At the top level (no where), "op" is the call's own name.
            if (where.empty() && name == "op") continue;
            bool known = false;
            std::vector<std::string> names;
            for (const Field& field : fields) {
                known = known || name == field.name;
                names.push_back(field.name);
            }
            if (!known) throw ScriptError(where + "unknown field \"" + name + "\"" + Suggestion(name, names));
        }
    });
}

// Gives an absent member and a null one the same answer, for callers that treat them alike. The
// reference points into call or to the static null, so it must not outlive call.
const Json::Value& Member(const Json::Value& call, const char* key)
{
    static const Json::Value s_null;
    return call.isMember(key) ? call[key] : s_null;
}

// Only an absent field is missing; a null one is of the wrong type.
std::string RequiredText8(const Json::Value& call, const char* key)
{
    return OwnWork([&]() -> std::string {
        if (!call.isMember(key)) throw ScriptError(std::string("missing field \"") + key + "\"");
        const Json::Value& value = call[key];
        if (!value.isString()) throw ScriptError(std::string("field \"") + key + "\" must be a string");
        return value.asString();
    });
}

// The text is read as RequiredText8 reads it and then widened. A ToolOutOfMemory from the inner
// reader passes the outer OwnWork untouched.
std::wstring RequiredText(const Json::Value& call, const char* key)
{
    return OwnWork([&]() -> std::wstring {
        return StringUtil::ToWString(RequiredText8(call, key));
    });
}

// An absent field gives the empty text, but an explicit null is refused as not being a string.
std::wstring OptionalText(const Json::Value& call, const char* key)
{
    return OwnWork([&]() -> std::wstring {
        if (!call.isMember(key)) return std::wstring();
        const Json::Value& value = call[key];
        if (!value.isString()) throw ScriptError(std::string("field \"") + key + "\" must be a string");
        return StringUtil::ToWString(value.asString());
    });
}

bool OptionalFlag(const Json::Value& call, const char* key, bool fallback)
{
    return OwnWork([&]() -> bool {
        if (!call.isMember(key)) return fallback;
        const Json::Value& value = call[key];
        if (!value.isBool()) throw ScriptError(std::string("field \"") + key + "\" must be true or false");
        return value.asBool();
    });
}

// The answer is copied into the function, which therefore stays valid after call is gone. An empty
// std::function means that the line gave no predicate, which differs from one that answers true.
std::function<bool()> Predicate(const Json::Value& call)
{
    return OwnWork([&]() -> std::function<bool()> {
        if (!call.isMember("predicate")) return nullptr;
        const Json::Value& value = call["predicate"];
        if (!value.isBool()) throw ScriptError("field \"predicate\" must be true or false");
        const bool result = value.asBool();
        return [result] { return result; };
    });
}

kelvo::Any TypedValue(const Json::Value& value, const std::string& where)
{
    return OwnWork([&]() -> kelvo::Any {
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
            // long long, not int64_t: the type, and the name the library gives it, are then the
            // same on every platform.
            return kelvo::Any(static_cast<long long>(v.asInt64()));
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
    });
}

std::map<std::wstring, std::wstring> TextMap(const Json::Value& call, const char* key)
{
    return OwnWork([&]() -> std::map<std::wstring, std::wstring> {
        std::map<std::wstring, std::wstring> map;
        if (!call.isMember(key)) return map;
        const Json::Value& value = call[key];
        if (!value.isObject()) throw ScriptError(std::string("field \"") + key + "\" must be an object of strings");
        for (const std::string& name : value.getMemberNames()) {
            if (!value[name].isString()) throw ScriptError(std::string("field \"") + key + "\": \"" + name + "\" must be a string");
            map[StringUtil::ToWString(name)] = StringUtil::ToWString(value[name].asString());
        }
        return map;
    });
}

std::map<std::wstring, kelvo::Any> TypedMap(const Json::Value& call, const char* key)
{
    return OwnWork([&]() -> std::map<std::wstring, kelvo::Any> {
        std::map<std::wstring, kelvo::Any> map;
        if (!call.isMember(key)) return map;
        const Json::Value& value = call[key];
        if (!value.isObject()) throw ScriptError(std::string("field \"") + key + "\" must be an object of typed values");
        for (const std::string& name : value.getMemberNames()) {
            // The place passed on names both field and entry, so a bad value under "price" is
            // reported as extensibleData "price".
            map[StringUtil::ToWString(name)] = TypedValue(value[name], std::string(key) + " \"" + name + "\"");
        }
        return map;
    });
}

HRESULT HresultOf(const Json::Value& value, const char* key)
{
    return OwnWork([&]() -> HRESULT {
        if (value.isString()) {
            const std::string text = value.asString();
            try {
                std::size_t used = 0;
                const unsigned long parsed = std::stoul(text, &used, 0);
                if (used == text.size() && parsed <= 0xFFFFFFFFul) return static_cast<HRESULT>(static_cast<uint32_t>(parsed));
            } catch (const std::exception&) {
            }
        } else if (value.isInt64() && value.asInt64() >= INT32_MIN && value.asInt64() <= UINT32_MAX) {
            return static_cast<HRESULT>(static_cast<uint32_t>(value.asInt64()));
        }
        throw ScriptError(std::string("field \"") + key + "\" must be an HRESULT such as \"0x80004005\" or -2147467259");
    });
}

}  // namespace zelk::host
