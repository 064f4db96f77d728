// zelk-host's line player on arbitrary script lines: whatever a line holds, every line of its
// --json output is one JSON object.
#include "Platform/Win32/Win32.h"

#include "FuzzSupport.h"
#include "MessagingServerStandIn.h"
#include "Output.h"
#include "SessionListeners.h"
#include "SessionPlayer.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientUtil.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <sstream>
#include <string>

namespace {

void SetUpOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    static zelk::ScopedComInit com;
    if (FAILED(zelk::standins::TrackingServerStandIn::Register()) ||
        FAILED(zelk::standins::MessagingServerStandIn::Register()))
        zelk::fuzz::Fail("cannot register the server stand-ins");
    kelvo::standin::SetLogFolder(kelvo::StringUtil::ToWString(zelk::fuzz::ScratchFolder()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    std::ostringstream out;
    {
        zelk::host::Output output(out, true);
        zelk::host::RecordPrinter records(output);
        const zelk::host::SessionListeners listeners(output, records, true);
        {
            zelk::host::SessionPlayer player(output, records);
            std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
            std::string line;
            for (int number = 1; number <= 32 && std::getline(script, line); ++number) {
                player.PlayLine(line, number);
            }
            // The player owns the product information it registered; zelk-host's lives as long as
            // the process, this one only for the input.
            zelk::ZelkClientUtil::Stop();
            zelk::ZelkClientUtil::RegisterProductInfo(nullptr);
        }
    }
    // Whatever bytes the script holds, every output line is valid UTF-8 JSON.
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        Json::Value value;
        zelk::fuzz::Check(zelk::fuzz::ParseStrictJson(line, value) && value.isObject(),
                          "an output line is not one JSON object: " + line);
    }
    return 0;
}
