// Reading a session script: opening it, taking its lines within a bound, and making of each line
// a call to play or the error that says why it cannot be played.
#pragma once

#include "OpTable.h"

#include <json/json.h>

#include <cstddef>
#include <fstream>
#include <istream>
#include <string>

namespace zelk::host {

// The longest script line played, far above what a call carries (a megabyte of custom data with
// its escapes), and what is said of a longer one.
inline constexpr std::size_t kScriptLineBound = 16u * 1024 * 1024;
inline constexpr const char* kScriptLineTooLong = "a line is longer than 16 MiB";

// The script at a path, or standard input for "-", open to be read.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& path);
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Why the script cannot be read, in the system's words; null when it can.
    const char* Problem() const { return m_problem; }
    std::istream& Stream() { return *m_stream; }

private:
    std::ifstream m_file;
    std::istream* m_stream;
    const char* m_problem = nullptr;
};

enum class LineRead { Line, End, TooLong };

// One line of the script, without its line feed, read in pieces so that a line without end
// (a device, an endless stream) is refused at the bound instead of filling memory. A failed read
// throws as the stream's exception mask says.
LineRead ReadLine(std::istream& in, std::string& line);

// What a script line holds: nothing (a blank line), a call of a known op whose fields it knows,
// or the error that makes it unplayable (not JSON, not an object, no "op", an unknown op or field).
struct ScriptLine {
    enum class Kind { Blank, Call, Error };
    Kind kind = Kind::Blank;
    const Op* op = nullptr;
    Json::Value call;
    std::string error;
};

// Throws std::bad_alloc or ToolOutOfMemory when memory runs out while it reads.
ScriptLine ReadScriptLine(const std::string& text);

}  // namespace zelk::host
