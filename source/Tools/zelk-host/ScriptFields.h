// Reading the fields of a script line; a field that is missing or of the wrong type makes the
// line unplayable, with a ScriptError saying why.
#pragma once

#include "Platform/Win32/Win32.h"

#include "kelvo/Any.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk::host {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tool's own work could not get memory (reading a line's fields): the run cannot go on.
// Unlike std::bad_alloc raised by a call of the library, which is that line's error.
class ToolOutOfMemory : public std::exception {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

// Runs a piece of the tool's own work, its std::bad_alloc turned into ToolOutOfMemory.
template <class Work>
auto OwnWork(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw ToolOutOfMemory();
    }
}

// A field an op takes: its name, its type as --list-ops shows it, and whether it must be there.
struct Field {
    const char* name;
    const char* type;
    bool required;
};

// The types that --list-ops and the README name.
inline constexpr const char* kString = "string";
inline constexpr const char* kFlag = "true or false";
inline constexpr const char* kTyped = "typed value";
inline constexpr const char* kTextMap = "object of strings";
inline constexpr const char* kTypedMap = "object of typed values";
inline constexpr const char* kObjectId = "string or number";
inline constexpr const char* kInt32 = "32-bit integer";
inline constexpr const char* kHresult = "HRESULT (number or \"0x...\" text)";

// A member of call other than "op" that fields do not name makes the line unplayable, so that
// a misspelt field is not silently ignored; the nearest field is suggested.
void RejectUnknownFields(const Json::Value& call, const std::vector<Field>& fields, const std::string& where);

// The readers of fields throw ScriptError for a field that is missing or of the wrong type, and
// ToolOutOfMemory when they cannot get memory.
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
// An HRESULT as a number (signed or unsigned 32-bit) or as a "0x..." text.
HRESULT HresultOf(const Json::Value& value, const char* key);

}  // namespace zelk::host
