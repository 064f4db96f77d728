// Plays a session script: one JSON object a line, each one call of the facade (or of the
// messaging classes and the server stand-ins), in order.
#pragma once

#include "Platform/Win32/Win32.h"

#include "Output.h"
#include "RecordPrinter.h"
#include "Stage.h"

#include <istream>
#include <string>

namespace zelk::host {

class SessionPlayer {
public:
    // tableDir: see Stage (empty: zelk-host's own folder).
    SessionPlayer(Output& output, RecordPrinter& records, std::wstring tableDir = std::wstring());
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Plays every line; false when any line could not be played. Stops at the first failure of
    // the tool's own (reading the script, reading a line, showing an effect), which the output
    // then holds.
    bool Play(std::istream& script);
    // Plays one line (numbered from 1); false when it could not be played.
    bool PlayLine(const std::string& text, int line);

private:
    // PlayLine's work; throws std::bad_alloc or ToolOutOfMemory when the tool's own work fails.
    bool PlayCall(const std::string& text, int line);

    Output& m_output;
    Stage m_stage;
};

}  // namespace zelk::host
