// Plays a session script: one JSON object a line, each one call of the facade (or of the
// messaging classes and the server stand-ins), in order.
#pragma once

#include "Platform/Win32/Win32.h"

#include "Output.h"
#include "RecordPrinter.h"
#include "ScriptFields.h"

#include <json/json.h>

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace zelk::host {

class HostProduct;
class MessagingSession;

// The longest script line played, far above what a call carries (a megabyte of custom data with
// its escapes), and what is said of a longer one.
inline constexpr std::size_t kScriptLineBound = 16u * 1024 * 1024;
inline constexpr const char* kScriptLineTooLong = "a line is longer than 16 MiB";

class SessionPlayer {
public:
    SessionPlayer(Output& output, RecordPrinter& records);
    ~SessionPlayer();
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Plays every line; false when any line could not be played. Stops at the first failure of
    // the tool's own (reading the script, reading a line, showing an effect), which the output
    // then holds.
    bool Play(std::istream& script);
    // Plays one line (numbered from 1); false when it could not be played.
    bool PlayLine(const std::string& text, int line);
    // Every op with its fields and their types; with json, one JSON object an op.
    void ListOps(std::ostream& out, bool json) const;

private:
    // PlayLine's work; throws std::bad_alloc or ToolOutOfMemory when the tool's own work fails.
    bool PlayCall(const std::string& text, int line);
    void AddFacadeOps();
    void AddAttributeOps();

    Output& m_output;
    RecordPrinter& m_records;
    Ops m_ops;
    // The library only borrows product information: every object registered stays alive.
    std::list<std::unique_ptr<HostProduct>> m_products;
    std::unique_ptr<MessagingSession> m_messaging;
};

}  // namespace zelk::host
