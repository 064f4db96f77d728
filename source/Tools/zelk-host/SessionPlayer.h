// Plays a session script: one JSON object a line, each one call of the facade (or of the
// messaging classes and the server stand-ins), in order.
#pragma once

#include "Platform/Win32/Win32.h"

#include "Output.h"
#include "ScriptFields.h"
#include "ZelkClientUtil.h"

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

// Shows what the library tells of each call (its listener's records) as effects of the line being
// played, so that every "why" is the library's own.
// The longest script line played, far above what a call carries (a megabyte of custom data with
// its escapes), and what is said of a longer one.
inline constexpr std::size_t kScriptLineBound = 16u * 1024 * 1024;
inline constexpr const char* kScriptLineTooLong = "a line is longer than 16 MiB";

class SessionPlayer {
public:
    explicit SessionPlayer(Output& output);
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
    // A record of the library's listener, shown as an effect of the line being played.
    void Told(const ZelkClientUtil::Record& record);
    // After a call that returns nothing: the call alone, unless a record said it was not done.
    void ShowDone(int line, const std::string& op);

    Output& m_output;
    Ops m_ops;
    // The library only borrows product information: every object registered stays alive.
    std::list<std::unique_ptr<HostProduct>> m_products;
    std::unique_ptr<MessagingSession> m_messaging;
    // The line being played and its op, which the records told meanwhile belong to, and whether
    // one of them said that the call was not done.
    int m_line = 0;
    std::string m_op;
    bool m_notDone = false;
};

}  // namespace zelk::host
