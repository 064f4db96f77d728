// The session's listeners: on the library's records, which the printer shows, and on the
// library's outside world (the platform's log, warnings and debugger output, and the server
// stand-ins' calls when they play), each effect shown through the output. Off again however the
// session ends.
#pragma once

#include "Output.h"
#include "RecordPrinter.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"

namespace zelk::host {

class SessionListeners {
public:
    SessionListeners(Output& output, RecordPrinter& records, bool serverStandIns);
    ~SessionListeners();
    SessionListeners(const SessionListeners&) = delete;
    SessionListeners& operator=(const SessionListeners&) = delete;

private:
    kelvo::standin::ListenerId m_log = 0;
    kelvo::standin::ListenerId m_warn = 0;
};

}  // namespace zelk::host
