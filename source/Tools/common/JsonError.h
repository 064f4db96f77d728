// Where JsonCpp's reader stopped and why, read from the report it writes for a text it rejects
// ("* Line 3, Column 12\n  Missing ',' or '}' in object declaration\n", the first error first).
#pragma once

#include <cstddef>
#include <string>

namespace zelk::tools {

struct JsonError {
    std::size_t line = 0;    // 1-based, as the reader counts them
    std::size_t column = 0;  // 1-based
    std::string message;     // the first error's words
};

// The first error of a report of JsonCpp's CharReader; false when the report is not of that form.
inline bool FirstJsonError(const std::string& report, JsonError& error)
{
    std::size_t at = report.find("* Line ");
    if (at == std::string::npos) return false;
    at += 7;
    const auto expect = [&](const char* text) {
        const std::string expected(text);
        if (report.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        return true;
    };
    const auto number = [&](std::size_t& value) {
        const std::size_t start = at;
        for (value = 0; at < report.size() && report[at] >= '0' && report[at] <= '9'; ++at)
            value = value * 10 + static_cast<std::size_t>(report[at] - '0');
        return at > start;
    };
    if (!number(error.line) || !expect(", Column ") || !number(error.column) || !expect("\n  ")) return false;
    error.message = report.substr(at, report.find('\n', at) - at);
    return true;
}

}  // namespace zelk::tools
