// Controls of the platform-library stand-in that only the host side uses (tests, zelk-host):
// the settings and switches the real host would make, and listeners for what the library emits.
#pragma once

#include "kelvo/Kelvo.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvo::standin {

// Identifies a listener for its removal; never 0.
using ListenerId = int;

// The folder of the host log and the journal log. Empty restores the default: the environment
// variable KELVO_LOG_DIR when set, else a folder of the user's own: %LOCALAPPDATA%\KelvoDevService
// on Windows, $XDG_STATE_HOME/KelvoDevService or ~/.local/state/KelvoDevService elsewhere (the
// temp folder's KelvoDevService only when none of these variables is set).
KELVO_API void SetLogFolder(const std::wstring& folder);
KELVO_API std::wstring GetLogFolder();
// The file a log manager writes: <folder>/<name>.log, its folder being the log folder when the
// manager was made with an empty one.
KELVO_API std::wstring GetLogFilePath(const LogManager& log);

// Told every line written to any log, from the writing thread, whether or not the file took it.
// A line being told on another thread may still reach a listener that was just removed.
using LogListener = std::function<void(LogTypeOfLogManager type, const std::wstring& text)>;
KELVO_API ListenerId AddLogListener(LogListener listener);
KELVO_API void RemoveLogListener(ListenerId id);

// One call of the log manager's interface with its arguments as they came, so that a test can
// check how its caller reached the log, not only what was written.
struct LogCall {
    enum class Kind { CreateOrGetForWrite, Get, WriteLine, GetJournalFullLogInstance };
    Kind kind = Kind::WriteLine;
    // The manager handed out (CreateOrGetForWrite, Get) or called (the others).
    const LogManager* manager = nullptr;
    // CreateOrGetForWrite's arguments.
    std::wstring logName;
    std::wstring folder;
    bool truncate = false;
    // WriteLine's arguments.
    LogTypeOfLogManager type = EnLogTypeGeneral;
    std::wstring text;
    bool flushNow = false;
};
// Told every such call, from the calling thread, after the call has done its work.
using LogCallListener = std::function<void(const LogCall& call)>;
KELVO_API ListenerId AddLogCallListener(LogCallListener listener);
KELVO_API void RemoveLogCallListener(ListenerId id);

// Turns a debug switch on or off by name, registered or not; a call overrides the environment
// variable KELVO_DEBUG_SWITCHES (names separated by commas or semicolons).
KELVO_API void SetDebugSwitch(const std::wstring& name, bool on);
// Forgets every call of SetDebugSwitch; the environment variable still counts.
KELVO_API void ClearDebugSwitches();

struct DebugModeInfo {
    std::wstring name;
    std::wstring title;
    DebugModeGroup::EnDebugModeGroupType group;
    std::wstring author;
    std::wstring date;
    std::wstring description;
};
// The switches alive now, in the order they were made.
KELVO_API std::vector<DebugModeInfo> RegisteredDebugModes();

struct DebugWarn {
    std::string file;
    int line;
    std::string function;
    std::wstring text;
    std::wstring author;
    std::wstring date;
};
// Told every ShowDebugWarn, from the calling thread.
using DebugWarnListener = std::function<void(const DebugWarn& warn)>;
KELVO_API ListenerId AddDebugWarnListener(DebugWarnListener listener);
KELVO_API void RemoveDebugWarnListener(ListenerId id);

// The records IBehaviorConfig answers with.
KELVO_API void SetConfigRecord(const std::wstring& name, const std::wstring& value);
KELVO_API void ClearConfigRecords();
// How many times IBehaviorConfig was asked for a record, since the process started.
KELVO_API int ConfigRecordQueries();

}  // namespace kelvo::standin
