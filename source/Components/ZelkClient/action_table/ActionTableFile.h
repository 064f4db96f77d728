// Reading an action table file: the bytes the platform library gives, a leading UTF-8
// byte-order mark skipped, then JsonCpp's classic reader with its default features, and the
// values of its entries. Load and the table tool both read through here, so that the tool
// reports what the library sees.
// Not exported.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace zelk {

// Why a table could not be read; where the parser gives a position, line and column count
// from 1 (bytes, after the byte-order mark), and are 0 otherwise.
struct TableReadError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

// The most bytes a table file may hold: far above any real table (1,000,000 entries take about
// 60 MB), and low enough that an endless or huge file is refused before anything is read.
constexpr std::uint64_t kTableFileBound = 128ull * 1024 * 1024;

// The reasons given for a file that is refused before it is read.
extern const char kNotARegularFileReason[];
extern const char kTableTooLargeReason[];

// Whether the file at path may be read as a table, asked of the system before anything is read:
// false with the system's reason for a file that is not there ("no such file"), that may not be
// read ("access denied"), that another process holds ("in use by another process"), a
// directory, a device or a FIFO ("not a regular file"), an empty file or one larger than
// kTableFileBound. The library and the table tool give the same reason for the same file.
// *size, when given, gets the file's size.
bool CheckTableFile(const std::wstring& path, TableReadError& error, std::uint64_t* size = nullptr);

// The text as the parser sees it: the file's bytes without a leading UTF-8 byte-order mark.
std::string TableText(std::string bytes);

// Parses text into root as the library does; false with the reason when it is not a table
// the library can load (not JSON, or nested deeper than the parser goes). Running out of memory
// is no reason of the table's: it throws std::bad_alloc.
bool ParseTableText(const std::string& text, Json::Value& root, TableReadError& error);

// Checks, reads and parses the file at path; false with the reason when it cannot be loaded.
// Throws std::bad_alloc when memory runs out.
bool ReadTableFile(const std::wstring& path, Json::Value& root, TableReadError& error);

// Whether an exception that a read or parse raised means memory ran out: std::bad_alloc, or
// JsonCpp's runtime error for a string copy it could not allocate (JsonCpp allocates those
// with malloc and reports a null as an error of its own).
bool IsExhaustion(const std::exception& exception) noexcept;

// 1-based line and column of a byte offset into text.
void LineAndColumn(const std::string& text, std::size_t offset, std::size_t& line, std::size_t& column);

// The values of one entry of "items" or "remap_items" as the library reads them: texts as views
// of the document (absent or null: empty), the code a whole number (absent or null: 0).
struct TableEntry {
    std::string_view internalName;  // "remap_items" only
    std::string_view name;
    std::string_view group;
    uint64_t code = 0;
};

// Why the library passes over an entry: it does not, or the entry is not an object, or the member
// named is not of its type (a text not a string, the code not a whole number from 0 to 2^64-1),
// the first such in the order the library reads them.
enum class EntryFault { None, NotAnObject, InternalName, Name, Group, Code };

// An entry of "items": name, group, code, in that order. The values are set only when the
// result is EntryFault::None. A table is outside input: neither reader lets JsonCpp throw.
EntryFault ReadItem(const Json::Value& entry, TableEntry& values);
// An entry of "remap_items": internal_name, code, name, group, in that order.
EntryFault ReadRemap(const Json::Value& entry, TableEntry& values);

// The array named key of a document whose top level is an object; null otherwise.
const Json::Value* TableList(const Json::Value& root, const char* key);
// The same, of a document the caller may use up.
Json::Value* TableList(Json::Value& root, const char* key);

}  // namespace zelk
