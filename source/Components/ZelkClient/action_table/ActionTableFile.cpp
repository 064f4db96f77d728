#include "Platform/Win32/Win32.h"

#include "ActionTableFile.h"

#include "kelvo/FileSystem.h"

#include <exception>
#include <utility>

namespace zelk {

std::string TableText(std::string bytes)
{
    // Windows editors write the mark; JSON lets a parser ignore it, JsonCpp's reader does not.
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (bytes.compare(0, 3, kByteOrderMark) == 0) bytes.erase(0, 3);
    return bytes;
}

void LineAndColumn(const std::string& text, std::size_t offset, std::size_t& line, std::size_t& column)
{
    line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    column = offset - lineStart + 1;
}

bool ParseTableText(const std::string& text, Json::Value& root, TableReadError& error)
{
    try {
        // The classic reader with its default features (comments allowed, any top-level value).
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        Json::Reader reader;
        if (reader.parse(text.data(), text.data() + text.size(), root, true)) return true;
        const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
        error = TableReadError{};
        if (text.empty()) {
            error.message = "the file is missing, unreadable or empty";
        } else if (errors.empty()) {
            error.message = "not JSON";
        } else {
            // The position goes after the message, so its closing full stop goes.
            std::string message = errors.front().message;
            if (!message.empty() && message.back() == '.') message.pop_back();
            error.message = "not JSON: " + message;
            LineAndColumn(text, static_cast<std::size_t>(errors.front().offset_start), error.line, error.column);
        }
    } catch (const std::exception& exception) {
        // Too deeply nested for the parser, or too large for memory: not a usable table.
        error = TableReadError{std::string("not usable: ") + exception.what(), 0, 0};
    }
    return false;
}

bool ReadTableFile(const std::wstring& path, Json::Value& root, TableReadError& error)
{
    try {
        return ParseTableText(TableText(kelvo::FileUtility::Load(path)), root, error);
    } catch (const std::exception& exception) {
        error = TableReadError{std::string("not usable: ") + exception.what(), 0, 0};
        return false;
    }
}

}  // namespace zelk
