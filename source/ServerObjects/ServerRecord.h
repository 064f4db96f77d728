// One call a server received as one line of JSON, {"server":...,"call":...,"args":[...]}: the
// record that the recording servers append to their output file and that zelk-host --json
// prints, written by this one writer so that the two compare byte for byte.
#pragma once

#include "RecordedArg.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zelk::standins {

namespace detail {

inline void AppendUtf8(std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

inline void AppendEscape(std::string& out, std::uint32_t unit)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

}  // namespace detail

// A JSON string of text, lossless: characters as UTF-8, the escapes JsonCpp writes for quotes,
// backslashes and control characters, and a unit that is no character (a lone surrogate) as its
// own \uXXXX escape, never as U+FFFD. Where wchar_t holds 32 bits every surrogate value stands
// alone, and a value beyond U+10FFFF, which no UTF-16 unit can name, is written as U+FFFD.
inline void AppendJsonText(std::string& out, const std::wstring& text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t unit = static_cast<std::make_unsigned_t<wchar_t>>(text[i]);
        switch (unit) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (unit < 0x20) {
            detail::AppendEscape(out, unit);
            continue;
        }
        if (sizeof(wchar_t) == 2 && unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const std::uint32_t next = static_cast<std::make_unsigned_t<wchar_t>>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                detail::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            detail::AppendEscape(out, unit);
        } else {
            detail::AppendUtf8(out, unit > 0x10FFFF ? 0xFFFD : unit);
        }
    }
    out += '"';
}

// The record of one call: its texts (null for a null BSTR), then its numbers (a cookie, a slot).
inline std::string ServerRecordLine(std::string_view server, std::string_view call,
                                    const std::vector<RecordedArg>& texts, const std::vector<long long>& numbers = {})
{
    std::string line = "{\"server\":\"";
    line.append(server);
    line += "\",\"call\":\"";
    line.append(call);
    line += "\",\"args\":[";
    bool first = true;
    for (const RecordedArg& text : texts) {
        if (!first) line += ',';
        first = false;
        if (text.isNull) {
            line += "null";
        } else {
            AppendJsonText(line, text.text);
        }
    }
    for (const long long number : numbers) {
        if (!first) line += ',';
        first = false;
        line += std::to_string(number);
    }
    line += "]}";
    return line;
}

}  // namespace zelk::standins
