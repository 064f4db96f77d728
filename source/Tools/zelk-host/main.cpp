// zelk-host: a host of its own. It plays a session script of facade calls against the real
// library and the stand-in servers, and prints every effect: what the servers receive, the
// host log, the debugger output, the platform's warnings and the results of the calls.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/DebugOutput.h"

#include "Output.h"
#include "MessagingServerStandIn.h"
#include "ScriptFields.h"
#include "SessionPlayer.h"
#include "StdoutCapture.h"
#include "StandIns/Common/ServerRecord.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "kelvo/BehaviorConfig.h"
#include "kelvo/StringUtil.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using kelvo::StringUtil;

// The numbers that follow a messaging call's texts: the cookie of Advise and Unadvise, the slot
// of a reserved operation.
std::vector<long long> NumbersOf(const zelk::standins::MessagingCall& call)
{
    using Kind = zelk::standins::MessagingCall::Kind;
    if (call.kind == Kind::Advise || call.kind == Kind::Unadvise) return {static_cast<long long>(call.cookie)};
    if (call.kind == Kind::Reserved) return {call.slot};
    return {};
}

// The readable form's arguments; the JSON form is the servers' own record.
Json::Value ArgsOf(const std::vector<zelk::standins::RecordedArg>& texts, const std::vector<long long>& numbers)
{
    Json::Value args(Json::arrayValue);
    for (const auto& arg : texts) args.append(arg.isNull ? Json::Value() : Json::Value(StringUtil::ToString(arg.text)));
    for (const long long number : numbers) args.append(static_cast<Json::Int64>(number));
    return args;
}

void ShowServerCall(zelk::host::Output& output, const char* server, const char* call,
                    const std::vector<zelk::standins::RecordedArg>& texts, const std::vector<long long>& numbers = {})
{
    output.ServerCall(server, call, ArgsOf(texts, numbers),
                      zelk::standins::ServerRecordLine(server, call, texts, numbers));
}

int CannotRead(const std::string& path, const std::string& reason)
{
    std::cerr << "zelk-host: cannot read the script " << path << ": " << reason << "\n";
    return 2;
}

// Every effect after it would be lost unseen: say so where it can still be read.
int WriteFailed(const std::string& reason)
{
    std::cerr << "zelk-host: cannot write to standard output: " << reason << "\n";
    return 2;
}

// A switch name or product type with a typo would quietly change nothing: say so, and what was
// probably meant. The session plays all the same.
void WarnOfUnknownSettings(const std::string& productType, const std::vector<std::string>& debugSwitches)
{
    std::vector<std::string> switches;
    for (const auto& mode : kelvo::standin::RegisteredDebugModes()) switches.push_back(StringUtil::ToString(mode.name));
    for (const std::string& name : debugSwitches) {
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) continue;
        std::cerr << "zelk-host: warning: --debug-switch \"" << name << "\" is not a switch the platform registers"
                  << zelk::host::Suggestion(name, switches) << "\n";
    }
    const std::vector<std::string> productTypes = {StringUtil::ToString(kelvo::ProductTypeRecordValues::FamilyEditor)};
    if (!productType.empty() && std::find(productTypes.begin(), productTypes.end(), productType) == productTypes.end()) {
        std::cerr << "zelk-host: warning: --product-type \"" << productType << "\" is not a product type the platform knows"
                  << zelk::host::Suggestion(productType, productTypes) << "\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"zelk-host: plays a session script of ZelkClient calls and prints every effect"};
    // A script path may start with a slash; it is never an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("zelk-host ") + ZELK_VERSION_TEXT);
    bool json = false;
    bool listOps = false;
    std::string productType;
    std::vector<std::string> debugSwitches;
    std::string logDir;
    std::string scriptPath = "-";
    app.add_flag("--json", json, "one JSON object a line for every effect");
    app.add_option("--product-type", productType, "the behaviour configuration's ProductType record");
    // One name per occurrence, so that a script path after it stays the script.
    app.add_option("--debug-switch", debugSwitches, "turn this platform debug switch on (repeatable)")
        ->allow_extra_args(false);
    app.add_option("--log-dir", logDir, "the platform library's log folder (host log, journal log)");
    bool registeredServers = false;
    app.add_flag("--registered-servers", registeredServers,
                 "register no server stand-in: play against the servers the registry holds");
    app.add_flag("--list-ops", listOps, "print every op of a script line with its fields and their types");
    app.add_option("script", scriptPath, "JSON Lines session script; - or absent: standard input");
    app.footer("Each script line is one call, such as {\"op\": \"LogAction\", \"name\": \"Open\", \"group\": \"File\"};\n"
               "zelk-host --list-ops prints every op with its fields.\n"
               "Exit status: 0 every line played, 1 a line was reported and skipped,\n"
               "2 bad options, an unreadable script or a failed write to standard output.\n");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }

    if (listOps) {
        zelk::host::Output output(std::cout, false);
        zelk::host::SessionPlayer(output).ListOps(std::cout, json);
        std::cout.flush();
        if (!std::cout) return WriteFailed(std::strerror(errno));
        return 0;
    }

    std::ifstream file;
    if (scriptPath != "-") {
        const std::filesystem::path path = std::filesystem::u8path(scriptPath);
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) return CannotRead(scriptPath, "Is a directory");
        errno = 0;
        file.open(path, std::ios::binary);
        if (!file) return CannotRead(scriptPath, errno != 0 ? std::strerror(errno) : "cannot be opened");
    }
    std::istream& script = scriptPath == "-" ? std::cin : file;

    // The library's messages to standard output become effects; ours go past the capture.
    std::ostream realStdout(std::cout.rdbuf());
    zelk::host::Output output(realStdout, json);
    zelk::host::StdoutCapture capture([&](const std::string& line) { output.Stdout(line); },
                                      [&](const std::wstring& line) { output.Stdout(StringUtil::ToString(line)); });

    WarnOfUnknownSettings(productType, debugSwitches);
    if (!productType.empty())
        kelvo::standin::SetConfigRecord(kelvo::BehaviorConfigRecordNames::ProductType, StringUtil::ToWString(productType));
    for (const std::string& name : debugSwitches) kelvo::standin::SetDebugSwitch(StringUtil::ToWString(name), true);
    if (!logDir.empty()) kelvo::standin::SetLogFolder(StringUtil::ToWString(logDir));

    const auto logListener = kelvo::standin::AddLogListener([&](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
        output.LogLine(static_cast<int>(type), StringUtil::ToString(text));
    });
    const auto warnListener = kelvo::standin::AddDebugWarnListener([&](const kelvo::standin::DebugWarn& warn) {
        Json::Value value;
        value["file"] = warn.file;
        value["line"] = warn.line;
        value["function"] = warn.function;
        value["text"] = StringUtil::ToString(warn.text);
        value["author"] = StringUtil::ToString(warn.author);
        value["date"] = StringUtil::ToString(warn.date);
        output.Warning(value);
    });
    zelk::platform::SetDebugOutputListener([&](const std::wstring& text) { output.Debugger(StringUtil::ToString(text)); });
    // The host's own apartment, so that the servers stay registered whatever the library enters
    // and leaves. Against the registry's servers the host enters none: COM loads or starts them.
    std::optional<zelk::ScopedComInit> com;
    if (!registeredServers) {
        zelk::standins::TrackingServerStandIn::SetCallListener([&](const zelk::standins::TrackingCall& call) {
            ShowServerCall(output, "tracking", zelk::standins::KindName(call.kind), call.args);
        });
        zelk::standins::MessagingServerStandIn::SetCallListener([&](const zelk::standins::MessagingCall& call) {
            ShowServerCall(output, "messaging", zelk::standins::KindName(call.kind), call.args, NumbersOf(call));
        });
        com.emplace();
        if (FAILED(zelk::standins::TrackingServerStandIn::Register()) ||
            FAILED(zelk::standins::MessagingServerStandIn::Register())) {
            std::cerr << "zelk-host: cannot register the server stand-ins\n";
            return 2;
        }
    }

    bool allPlayed = false;
    {
        zelk::host::SessionPlayer player(output);
        // The registry's servers record their calls elsewhere: nothing can be told from their absence here.
        player.SetServerCallsShown(!registeredServers);
        errno = 0;
        allPlayed = player.Play(script);
    }
    const int readError = errno;
    const bool scriptFailed = script.bad();

    if (!registeredServers) {
        zelk::standins::TrackingServerStandIn::SetCallListener(nullptr);
        zelk::standins::TrackingServerStandIn::Unregister();
        zelk::standins::MessagingServerStandIn::SetCallListener(nullptr);
        zelk::standins::MessagingServerStandIn::Unregister();
    }
    zelk::platform::SetDebugOutputListener(nullptr);
    kelvo::standin::RemoveDebugWarnListener(warnListener);
    kelvo::standin::RemoveLogListener(logListener);

    if (output.Failed()) return WriteFailed(output.Failure());
    if (scriptFailed) return CannotRead(scriptPath, readError != 0 ? std::strerror(readError) : "a read failed");
    return allPlayed ? 0 : 1;
}
