// zelk-host: a host of its own. It plays a session script of facade calls against the real
// library and the stand-in servers, and prints every effect: what the servers receive, the
// host log, the debugger output, the platform's warnings and the results of the calls.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/HResultText.h"
#include "Platform/Win32/StandardOutput.h"

#include "OpTable.h"
#include "Options.h"
#include "Output.h"
#include "MessagingServerStandIn.h"
#include "ScriptFields.h"
#include "ScriptReader.h"
#include "SessionListeners.h"
#include "SessionPlayer.h"
#include "StdoutCapture.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "kelvo/BehaviorConfig.h"
#include "kelvo/StringUtil.h"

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

int CannotRead(const std::string& path, const std::string& reason)
{
    std::cerr << "zelk-host: cannot read the script " << (path == "-" ? "from standard input" : path) << ": " << reason
              << "\n";
    return 2;
}

// Every effect after it would be lost unseen: say so where it can still be read.
int WriteFailed(const char* reason)
{
    std::cerr << "zelk-host: cannot write to standard output: " << reason << "\n";
    return 2;
}

int SessionFailed(const zelk::host::Output& output)
{
    std::cerr << "zelk-host: ";
    if (output.FailureLine() > 0) std::cerr << "line " << output.FailureLine() << ": ";
    std::cerr << output.FailureWhat() << ": " << output.FailureReason() << "\n";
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

// Help, version and the list of ops are output like any other: a write that failed is told.
int Printed()
{
    if (std::cout) {
        errno = 0;
        std::cout.flush();
    }
    if (!std::cout) return WriteFailed(errno != 0 ? std::strerror(errno) : "the write failed");
    return 0;
}

// Why the platform library could not write its logs into folder; null when it can. A folder
// that is not there yet is made, as the platform library would make it; one that is there is
// asked to take a file (made and removed at once), since only writing tells.
const char* LogFolderProblem(const std::string& folder)
{
    const std::filesystem::path path = std::filesystem::u8path(folder);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status)) return "is not a folder";
        const std::filesystem::path probe = path / ".zelk-host-write-check";
        const bool written = static_cast<bool>(std::ofstream(probe, std::ios::binary));
        std::filesystem::remove(probe, error);
        return written ? nullptr : "cannot be written";
    }
    if (std::filesystem::create_directories(path, error) || std::filesystem::is_directory(path, error)) return nullptr;
    return "cannot be made";
}

// The servers' registrations, undone however the session ends.
class ServerRegistrations {
public:
    // S_OK, or the first registration's failure (platform::kProgIdOfAnotherClass: the machine has
    // a server of that ProgID, which the stand-ins leave alone).
    HRESULT Register()
    {
        m_registered = true;
        const HRESULT tracking = zelk::standins::TrackingServerStandIn::Register();
        if (FAILED(tracking)) return tracking;
        return zelk::standins::MessagingServerStandIn::Register();
    }
    ~ServerRegistrations()
    {
        if (!m_registered) return;
        zelk::standins::TrackingServerStandIn::Unregister();
        zelk::standins::MessagingServerStandIn::Unregister();
    }

private:
    bool m_registered = false;
};

// What the tool is doing, named when it fails for want of memory.
const char* s_doing = "setting up its options";

int Run(int argc, char** argv)
{
    zelk::host::Settings settings;
    zelk::host::Options options(settings);
    s_doing = "reading its options";
    switch (options.Read(argc, argv)) {
    case zelk::host::OptionsRead::Settings: break;
    case zelk::host::OptionsRead::Printed: return Printed();
    case zelk::host::OptionsRead::Refused: return 2;
    }
    const auto& [json, listOps, productType, debugSwitches, logDir, registeredServers, scriptPath] = settings;

    if (listOps) {
        s_doing = "listing the ops";
        zelk::host::ListOps(std::cout, json);
        return Printed();
    }

    s_doing = "opening the script";
    zelk::host::ScriptFile script(scriptPath);
    if (const char* problem = script.Problem()) return CannotRead(scriptPath, problem);

    s_doing = "setting up the session";
    // Lines end in LF on every platform, as the recording servers write them, so that the two
    // compare byte for byte.
    zelk::platform::UseBinaryStandardOutput();
    if (!logDir.empty()) {
        // The session plays all the same; its log lines are shown, only not kept.
        if (const char* problem = LogFolderProblem(logDir)) {
            std::cerr << "zelk-host: warning: --log-dir " << logDir << " " << problem
                      << ": the platform library's logs are not written\n";
        }
    }

    // The library's messages to standard output become effects; ours go past the capture.
    std::ostream realStdout(std::cout.rdbuf());
    zelk::host::Output output(realStdout, json);
    zelk::host::StdoutCapture capture(
        [&](const std::string& line) { output.Stdout(line); },
        [&](const std::wstring& line) { output.Guard([&] { output.Stdout(StringUtil::ToString(line)); }); },
        [&] { output.NoteFailure("cannot capture the library's standard output", "out of memory"); });

    WarnOfUnknownSettings(productType, debugSwitches);
    if (!productType.empty())
        kelvo::standin::SetConfigRecord(kelvo::BehaviorConfigRecordNames::ProductType, StringUtil::ToWString(productType));
    for (const std::string& name : debugSwitches) kelvo::standin::SetDebugSwitch(StringUtil::ToWString(name), true);
    if (!logDir.empty()) kelvo::standin::SetLogFolder(StringUtil::ToWString(logDir));

    zelk::host::RecordPrinter records(output);
    const zelk::host::SessionListeners listeners(output, records, !registeredServers);

    // The host's own apartment, so that the servers stay registered whatever the library enters
    // and leaves. Against the registry's servers the host enters none: COM loads or starts them.
    std::optional<zelk::ScopedComInit> com;
    ServerRegistrations servers;
    if (!registeredServers) {
        com.emplace();
        const HRESULT registered = servers.Register();
        if (registered == zelk::platform::kProgIdOfAnotherClass) {
            std::cerr << "zelk-host: a tracking or messaging server is registered on this machine, which the "
                         "stand-ins leave alone; play against it with --registered-servers\n";
            return 2;
        }
        if (FAILED(registered)) {
            std::cerr << "zelk-host: cannot register the server stand-ins: " << zelk::platform::HResultText(registered)
                      << "\n";
            return 2;
        }
    }

    bool allPlayed = false;
    {
        zelk::host::SessionPlayer player(output, records);
        s_doing = "playing the session";
        allPlayed = player.Play(script.Stream());
        s_doing = "ending the session";
    }

    if (output.Failed()) return SessionFailed(output);
    return allPlayed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Never std::terminate: a failure of the tool's own work ends the run with a word.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "zelk-host: out of memory while " << s_doing << "\n";
    } catch (const std::exception& error) {
        std::cerr << "zelk-host: failed while " << s_doing << ": " << error.what() << "\n";
    } catch (...) {
        std::cerr << "zelk-host: failed while " << s_doing << "\n";
    }
    return 2;
}
