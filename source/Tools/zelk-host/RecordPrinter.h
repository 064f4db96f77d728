// Shows what the library tells of each call (its listener's records) as effects of the line being
// played, so that every "why" is the library's own.
#pragma once

#include "Output.h"
#include "ZelkClientUtil.h"

#include <string>

namespace zelk::host {

class RecordPrinter {
public:
    explicit RecordPrinter(Output& output);

    // The script line and op that the records told from now on belong to.
    void Begin(int line, const std::string& op);
    // A record of the library's listener, shown as an effect of the line being played.
    void Told(const ZelkClientUtil::Record& record);
    // After a call that returns nothing: the call alone, unless a record said it was not done.
    void ShowDone();

private:
    Output& m_output;
    int m_line = 0;
    std::string m_op;
    bool m_notDone = false;
};

// The status as zelk-host and its --json output name it.
const char* StatusName(ZelkClientUtil::ClientStatus status);

}  // namespace zelk::host
