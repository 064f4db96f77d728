// Reading the fields of a script line; a field that is missing or of the wrong type makes the
// line unplayable, with a ScriptError saying why.
#pragma once

#include "kelvo/Any.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace zelk::host {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const Json::Value& Member(const Json::Value& call, const char* key);
std::string RequiredText8(const Json::Value& call, const char* key);
std::wstring RequiredText(const Json::Value& call, const char* key);
std::wstring OptionalText(const Json::Value& call, const char* key);
bool OptionalFlag(const Json::Value& call, const char* key, bool fallback);
// "predicate": true or false; absent is an empty predicate.
std::function<bool()> Predicate(const Json::Value& call);
// {"int": 7}, {"double": 1.5}, {"bool": true}, {"wstring": "t"}, {"string": "t"}, {"int64": 7},
// {"float": 1.5} or {} for an empty value.
kelvo::Any TypedValue(const Json::Value& value, const std::string& where);
std::map<std::wstring, std::wstring> TextMap(const Json::Value& call, const char* key);
std::map<std::wstring, kelvo::Any> TypedMap(const Json::Value& call, const char* key);

}  // namespace zelk::host
