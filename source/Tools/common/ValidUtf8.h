// Text that the tools write as JSON: whatever bytes a script, a table or a log holds, what is
// written is UTF-8, each invalid sequence shown as U+FFFD.
#pragma once

#include <json/json.h>
#include <utf8.h>

#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace zelk::tools {

inline std::string ValidUtf8(const std::string& text)
{
    if (utf8::is_valid(text.begin(), text.end())) return text;
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid), 0xFFFDu);
    return valid;
}

// A copy of value with every string and member name made valid UTF-8.
inline Json::Value WithValidUtf8(const Json::Value& value)
{
    if (value.isString()) return ValidUtf8(value.asString());
    if (value.isArray()) {
        Json::Value result(Json::arrayValue);
        for (const Json::Value& item : value) result.append(WithValidUtf8(item));
        return result;
    }
    if (value.isObject()) {
        Json::Value result(Json::objectValue);
        for (const std::string& name : value.getMemberNames()) result[ValidUtf8(name)] = WithValidUtf8(value[name]);
        return result;
    }
    return value;
}

// One line of JSON, non-ASCII text written as it is; whole or std::bad_alloc. (Json::writeString
// writes through a string stream, which swallows a failed allocation and returns a short text.)
inline std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream text;
    writer->write(WithValidUtf8(value), &text);
    if (!text) throw std::bad_alloc();
    return text.str();
}

}  // namespace zelk::tools
