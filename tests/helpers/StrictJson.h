// A check of a whole text against the JSON grammar (RFC 8259), stricter than JsonCpp's reader,
// which takes raw control characters inside strings in any mode: no raw control characters,
// only the escapes the grammar has, no comments, no trailing text, valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace zelk::test {

namespace strict_json_detail {

// A recursive descent parser that builds nothing. m_at is the shared cursor: a method that returns
// true has moved it past what it matched, and one that returns false has recorded a reason through
// Fail, so callers just pass the false on. It keeps a reference to the text, which must outlive
// it, and serves for one check, since the cursor is not reset.
class Checker {
public:
    explicit Checker(const std::string& text) : m_text(text) {}

    std::string Error()
    {
        Space();
        if (!Value(0)) return Message();
        Space();
        // A valid value must also be the last thing: "1 2" gives "text after the value at byte 2",
        // counting from 0.
        if (m_at != m_text.size()) return Fail("text after the value"), Message();
        return {};
    }

private:
    // Bounds the recursion and so the stack. The outermost value has depth 0, so 513 nested arrays
    // pass and the 514th fails.
    static constexpr int kMaxDepth = 512;

    bool Fail(const char* what)
    {
        // The first reason wins, because the innermost method knows the cause best; later calls on
        // the way out do not replace it.
        if (m_what.empty()) m_what = what;
        return false;
    }
    std::string Message() const { return m_what + " at byte " + std::to_string(m_at); }
    bool AtEnd() const { return m_at >= m_text.size(); }
    // Returns 0 at the end, so callers can compare without a bounds check. A NUL byte in the text
    // looks the same; where that matters, AtEnd decides.
    unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(m_text[m_at]); }

    void Space()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++m_at;
    }

    bool Literal(const char* word)
    {
        // Text cut short fails here too: after "tru", Peek gives 0, which differs from 'e'.
        for (const char* w = word; *w; ++w, ++m_at) {
            if (Peek() != static_cast<unsigned char>(*w)) return Fail("bad literal");
        }
        return true;
    }

    bool Value(int depth)
    {
        if (depth > kMaxDepth) return Fail("nested too deeply");
        switch (Peek()) {
        case '{': return Object(depth);
        case '[': return Array(depth);
        case '"': return String();
        case 't': return Literal("true");
        case 'f': return Literal("false");
        case 'n': return Literal("null");
        default: return Number();
        }
    }

    bool Object(int depth)
    {
        ++m_at;
        Space();
        // An empty object is accepted only here. After a comma a name is required, so {"a":1,}
        // fails at byte 7.
        if (Peek() == '}') return ++m_at, true;
        for (;;) {
            Space();
            if (Peek() != '"') return Fail("expected a member name");
            if (!String()) return false;
            Space();
            if (Peek() != ':') return Fail("expected ':'");
            ++m_at;
            Space();
            if (!Value(depth + 1)) return false;
            Space();
            if (Peek() == ',') { ++m_at; continue; }
            if (Peek() == '}') return ++m_at, true;
            return Fail("expected ',' or '}'");
        }
    }

    bool Array(int depth)
    {
        ++m_at;
        Space();
        // As in Object, only an empty array may close here: in [1,] the value after the comma is
        // missing, and the check fails at byte 3.
        if (Peek() == ']') return ++m_at, true;
        for (;;) {
            Space();
            if (!Value(depth + 1)) return false;
            Space();
            if (Peek() == ',') { ++m_at; continue; }
            if (Peek() == ']') return ++m_at, true;
            return Fail("expected ',' or ']'");
        }
    }

    bool Digits()
    {
        const std::size_t start = m_at;
        while (Peek() >= '0' && Peek() <= '9') ++m_at;
        return m_at != start || Fail("expected a digit");
    }

    bool Number()
    {
        if (Peek() == '-') ++m_at;
        // A leading zero stands alone: in 01 the number ends after the 0, and Error then rejects
        // the 1 as trailing text.
        if (Peek() == '0') {
            ++m_at;
        } else if (!Digits()) {
            return Fail("expected a value");
        }
        if (Peek() == '.') {
            ++m_at;
            // At least one digit must follow the point, and likewise the exponent, so 1. and 1e+
            // are rejected.
            if (!Digits()) return false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_at;
            if (Peek() == '+' || Peek() == '-') ++m_at;
            if (!Digits()) return false;
        }
        return true;
    }

    static bool IsHex(unsigned char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // One UTF-8 sequence, shortest form, no surrogates, at most U+10FFFF.
    bool Utf8Sequence()
    {
        const unsigned char lead = Peek();
        int trails = 0;
        unsigned long value = 0;
        // The smallest value that needs this many bytes; anything below it is an overlong form. C0
        // 80 decodes to 0, which is less than 0x80, and is rejected.
        unsigned long least = 0;
        if (lead >= 0xC0 && lead <= 0xDF) { trails = 1; value = lead & 0x1Fu; least = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { trails = 2; value = lead & 0x0Fu; least = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF7) { trails = 3; value = lead & 0x07u; least = 0x10000; }
        else return Fail("invalid UTF-8");
        ++m_at;
        for (int i = 0; i < trails; ++i, ++m_at) {
            if ((Peek() & 0xC0) != 0x80) return Fail("invalid UTF-8");
            // Each trail byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC. ED A0 80
            // gives 0xD800, a surrogate, and fails below.
            value = (value << 6) | (Peek() & 0x3Fu);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Fail("invalid UTF-8");
        return true;
    }

    bool String()
    {
        ++m_at;
        for (;;) {
            // Tested before Peek, whose 0 at the end would be reported as a raw control character.
            if (AtEnd()) return Fail("unterminated string");
            const unsigned char c = Peek();
            if (c == '"') return ++m_at, true;
            if (c < 0x20) return Fail("raw control character in a string");
            if (c >= 0x80) {
                if (!Utf8Sequence()) return false;
                continue;
            }
            ++m_at;
            if (c != '\\') continue;
            const unsigned char escape = Peek();
            ++m_at;
            if (escape == 'u') {
                for (int i = 0; i < 4; ++i, ++m_at) {
                    if (!IsHex(Peek())) return Fail("bad \\u escape");
                }
            } else if (std::string("\"\\/bfnrt").find(static_cast<char>(escape)) == std::string::npos || !escape) {
                return Fail("bad escape");
            }
        }
    }

    const std::string& m_text;
    std::size_t m_at = 0;
    std::string m_what;
};

}  // namespace strict_json_detail

// Empty when text is exactly one valid JSON value (white space around it allowed); else what is
// wrong and at which byte.
inline std::string StrictJsonError(const std::string& text)
{
    return strict_json_detail::Checker(text).Error();
}

}  // namespace zelk::test
