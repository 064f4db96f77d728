// zelk-table's commands, each writing to out and returning the exit status: 0 clean, 1 warnings
// or misses only, 2 errors (a table the library cannot use, a file that cannot be read).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::table {

struct Finding {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Warning;
    std::string file;
    std::string list;     // "items" or "remap_items" for a finding about an entry; empty otherwise
    long long entry = -1;  // index in that list; -1 when the finding is about no entry
    std::size_t line = 0;  // 1-based, 0 when not known
    std::size_t column = 0;
    std::string message;
};

// What check says of one table: its findings, and how many of its entries a lookup can find.
struct TableReport {
    std::vector<Finding> findings;
    std::size_t reachable = 0;
};

// Reads the file at path itself, by its bytes as given ("-": standard input), so that every name
// the system can open opens; the library's rule applies: a file that is not a regular file or is
// larger than the library's bound is refused unread, and no more than the bound and one byte is
// read from standard input. False with the reason when there is nothing to use (missing, a
// directory, unreadable, refused or empty).
bool ReadInput(const std::string& path, std::string& bytes, std::string& reason);

// Every finding for the table file at path ("-": standard input), parsed as the library parses it.
TableReport CheckTable(const std::string& path);

int RunCheck(const std::vector<std::string>& files, bool json, std::ostream& out);
// What LogAction would record for name and group (or, with remap, for an internal name).
int RunLookup(const std::string& file, const std::string& name, const std::string& group, bool remap,
              std::ostream& out, std::ostream& err);
// The distinct actions that host logs report missing, with counts and the entries to add.
int RunMisses(const std::vector<std::string>& logs, bool json, std::ostream& out, std::ostream& err);

}  // namespace zelk::table
