// zelk-host's line player on arbitrary script lines: whatever a line holds, every line of its
// --json output is one JSON object.
#include "Platform/Win32/Win32.h"

#include "FuzzSupport.h"
#include "MessagingServerStandIn.h"
#include "Output.h"
#include "Platform/Win32/DebugOutput.h"
#include "SessionPlayer.h"
#include "ServerObjects/ServerRecord.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientUtil.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <sstream>
#include <string>

namespace {

using kelvo::StringUtil;

// The effects of the stand-ins go to the output of the input being played.
zelk::host::Output* s_output = nullptr;

void SetUpOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    static zelk::ScopedComInit com;
    if (FAILED(zelk::standins::TrackingServerStandIn::Register()) ||
        FAILED(zelk::standins::MessagingServerStandIn::Register()))
        zelk::fuzz::Fail("cannot register the server stand-ins");
    kelvo::standin::SetLogFolder(StringUtil::ToWString(zelk::fuzz::ScratchFolder()));
    kelvo::standin::AddLogListener([](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
        if (s_output) s_output->LogLine(static_cast<int>(type), StringUtil::ToString(text));
    });
    zelk::platform::SetDebugOutputListener([](const std::wstring& text) {
        if (s_output) s_output->Debugger(StringUtil::ToString(text));
    });
    zelk::standins::TrackingServerStandIn::SetCallListener([](const zelk::standins::TrackingCall& call) {
        if (!s_output) return;
        Json::Value args(Json::arrayValue);
        for (const auto& arg : call.args) args.append(StringUtil::ToString(arg.text));
        const char* name = zelk::standins::KindName(call.kind);
        s_output->ServerCall("tracking", name, args, zelk::standins::ServerRecordLine("tracking", name, call.args));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    std::ostringstream out;
    {
        zelk::host::Output output(out, true);
        s_output = &output;
        {
            zelk::host::SessionPlayer player(output);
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
        s_output = nullptr;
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
