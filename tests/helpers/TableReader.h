// JsonCpp's classic reader with the action table's settings (comments allowed, any top-level
// value): what a table file must satisfy to load. Header only, for the tests and the fuzzers.
#pragma once

#include <json/json.h>

#include <exception>
#include <string>

namespace zelk::test {

// True when the reader accepts text; false also when it throws (too deeply nested).
inline bool ParseAsTheTableReader(const std::string& text, Json::Value& root)
{
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    Json::Reader reader;
    try {
        return reader.parse(text.data(), text.data() + text.size(), root, true);
    } catch (const std::exception&) {
        return false;
    }
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
}

}  // namespace zelk::test
