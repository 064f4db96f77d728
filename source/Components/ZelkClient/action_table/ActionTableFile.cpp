#include "Platform/Win32/Win32.h"

#include "ActionTableFile.h"

#include "Platform/Win32/UniqueHandle.h"

#include "kelvo/FileSystem.h"

#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

namespace zelk {

namespace {

// The members an entry is read by, found in one walk over its members; null when absent.
struct Members {
    const Json::Value* name = nullptr;
    const Json::Value* group = nullptr;
    const Json::Value* code = nullptr;
    const Json::Value* internalName = nullptr;
};

Members MembersOf(const Json::Value& entry)
{
    Members members;
    const auto end = entry.end();
    for (auto it = entry.begin(); it != end; ++it) {
        const char* keyEnd = nullptr;
        const char* begin = it.memberName(&keyEnd);
        const std::string_view key(begin, static_cast<std::size_t>(keyEnd - begin));
        if (key == "name") {
            members.name = &*it;
        } else if (key == "group") {
            members.group = &*it;
        } else if (key == "code") {
            members.code = &*it;
        } else if (key == "internal_name") {
            members.internalName = &*it;
        }
    }
    return members;
}

// A text member's bytes, as a view of the document: absent (or null) reads as empty; anything
// but a string makes the entry unusable.
bool ReadText(const Json::Value* member, std::string_view& out)
{
    if (!member || member->isNull()) {
        out = {};
        return true;
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!member->getString(&begin, &end)) return false;
    out = std::string_view(begin, static_cast<std::size_t>(end - begin));
    return true;
}

// "code": absent reads as 0; it must otherwise be a whole number from 0 to 2^64-1.
bool ReadCode(const Json::Value* member, uint64_t& out)
{
    if (!member || member->isNull()) {
        out = 0;
        return true;
    }
    if (!member->isUInt64()) return false;
    out = member->asUInt64();
    return true;
}

}  // namespace

EntryFault ReadItem(const Json::Value& entry, TableEntry& values)
{
    if (!entry.isObject()) return EntryFault::NotAnObject;
    const Members members = MembersOf(entry);
    TableEntry read;
    if (!ReadText(members.name, read.name)) return EntryFault::Name;
    if (!ReadText(members.group, read.group)) return EntryFault::Group;
    if (!ReadCode(members.code, read.code)) return EntryFault::Code;
    values = read;
    return EntryFault::None;
}

EntryFault ReadRemap(const Json::Value& entry, TableEntry& values)
{
    if (!entry.isObject()) return EntryFault::NotAnObject;
    const Members members = MembersOf(entry);
    TableEntry read;
    if (!ReadText(members.internalName, read.internalName)) return EntryFault::InternalName;
    if (!ReadCode(members.code, read.code)) return EntryFault::Code;
    if (!ReadText(members.name, read.name)) return EntryFault::Name;
    if (!ReadText(members.group, read.group)) return EntryFault::Group;
    values = read;
    return EntryFault::None;
}

const Json::Value* TableList(const Json::Value& root, const char* key)
{
    if (!root.isObject()) return nullptr;
    const Json::Value& list = root[key];
    return list.isArray() ? &list : nullptr;
}

Json::Value* TableList(Json::Value& root, const char* key)
{
    return const_cast<Json::Value*>(TableList(static_cast<const Json::Value&>(root), key));
}


const char kNotARegularFileReason[] = "not a regular file";
const char kTableTooLargeReason[] = "larger than 134217728 bytes, the most a table may hold";
static_assert(kTableFileBound == 134217728, "the reason names the bound");

namespace {

const char kDirectoryReason[] = "a directory, not a file";
const char kEmptyReason[] = "the file is empty";
const char kUnreadableReason[] = "the file cannot be read";

// The reason for a Win32 error met describing or opening the file; other, for any error that
// names none of these.
const char* ReasonOf(DWORD code, const char* other)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such file";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "in use by another process";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_NOT_ENOUGH_MEMORY: throw std::bad_alloc();
    default: return other;
    }
}

bool Refused(TableReadError& error, const char* reason)
{
    error = TableReadError{reason, 0, 0};
    return false;
}

}  // namespace

bool CheckTableFile(const std::wstring& path, TableReadError& error, std::uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        // Wine (like Windows for some devices) will not describe what is not a file or a folder.
        return Refused(error, ReasonOf(GetLastError(), kNotARegularFileReason));
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Refused(error, kDirectoryReason);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return Refused(error, kNotARegularFileReason);
    const std::uint64_t bytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (bytes > kTableFileBound) return Refused(error, kTableTooLargeReason);
    // Opened as the read will open it, to learn what would keep it from reading: no right to it,
    // or another process holding it without sharing.
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return Refused(error, ReasonOf(GetLastError(), kUnreadableReason));
    const UniqueHandle file(opened);
    if (size) *size = bytes;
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
            error.message = kEmptyReason;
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
        if (IsExhaustion(exception)) throw std::bad_alloc();
        // Too deeply nested for the parser: not a usable table.
        error = TableReadError{std::string("not usable: ") + exception.what(), 0, 0};
    }
    return false;
}

bool ReadTableFile(const std::wstring& path, Json::Value& root, TableReadError& error)
{
    try {
        std::uint64_t size = 0;
        if (!CheckTableFile(path, error, &size)) return false;
        std::string bytes = kelvo::FileUtility::Load(path);
        // The file was there and could be opened: empty, or (the system gave it a size, though
        // some files it shows have none) the platform's read failed.
        if (bytes.empty()) return Refused(error, size == 0 ? kEmptyReason : kUnreadableReason);
        return ParseTableText(TableText(std::move(bytes)), root, error);
    } catch (const std::exception& exception) {
        if (IsExhaustion(exception)) throw std::bad_alloc();
        error = TableReadError{std::string("not usable: ") + exception.what(), 0, 0};
        return false;
    }
}

bool IsExhaustion(const std::exception& exception) noexcept
{
    return dynamic_cast<const std::bad_alloc*>(&exception) != nullptr ||
           std::strstr(exception.what(), "Failed to allocate") != nullptr;
}

}  // namespace zelk
