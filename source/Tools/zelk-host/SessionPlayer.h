// Plays a session script: one JSON object a line, each one call of the facade (or of the
// messaging classes and the server stand-ins), in order.
#pragma once

#include "Platform/Win32/Win32.h"

#include "Output.h"
#include "ScriptFields.h"

#include <json/json.h>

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
    // Whether the tracking server's calls reach the output (the stand-in's do); only then does
    // an extra action that sends nothing say that it was skipped. Shown by default.
    void SetServerCallsShown(bool shown) { m_serverCallsShown = shown; }
    // Every op with its fields and their types; with json, one JSON object an op.
    void ListOps(std::ostream& out, bool json) const;

private:
    // PlayLine's work; throws std::bad_alloc or ToolOutOfMemory when the tool's own work fails.
    bool PlayCall(const std::string& text, int line);
    void AddFacadeOps();
    void AddAttributeOps();
    bool ExplainData(const Json::Value& call, int line, const std::string& op);

    Output& m_output;
    Ops m_ops;
    // The library only borrows product information: every object registered stays alive.
    std::list<std::unique_ptr<HostProduct>> m_products;
    std::unique_ptr<MessagingSession> m_messaging;
    bool m_serverCallsShown = true;
    // Whether an action is pending, as the results of LogAction and Stop tell it: data logged
    // while none is pending go onto the empty action, which is never sent. Unknown after a
    // call that raised, since it may have ended before or after the pending action changed.
    enum class Pending { None, Some, Unknown };
    Pending m_pending = Pending::None;
};

}  // namespace zelk::host
