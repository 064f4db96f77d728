#include "Platform/Win32/Win32.h"

#include "ActionTableFile.h"

#include "kelvo/FileSystem.h"

#include <exception>
#include <utility>

namespace zelk {

const char kNotARegularFileReason[] = "not a regular file";
const char kTableTooLargeReason[] = "larger than 134217728 bytes, the most a table may hold";
static_assert(kTableFileBound == 134217728, "the reason names the bound");

bool CheckTableFile(const std::wstring& path, TableReadError& error)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        // Wine (like Windows for some devices) will not describe what is not a file or a folder.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_ACCESS_DENIED &&
            code != ERROR_NOT_ENOUGH_MEMORY && code != ERROR_FILENAME_EXCED_RANGE) {
            error = TableReadError{kNotARegularFileReason, 0, 0};
            return false;
        }
        return true;
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        error = TableReadError{kNotARegularFileReason, 0, 0};
        return false;
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > kTableFileBound) {
        error = TableReadError{kTableTooLargeReason, 0, 0};
        return false;
    }
    return true;
}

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
        if (!CheckTableFile(path, error)) return false;
        return ParseTableText(TableText(kelvo::FileUtility::Load(path)), root, error);
    } catch (const std::exception& exception) {
        error = TableReadError{std::string("not usable: ") + exception.what(), 0, 0};
        return false;
    }
}

}  // namespace zelk
