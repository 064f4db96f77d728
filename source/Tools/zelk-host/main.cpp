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
#include "PlatformSettings.h"
#include "RecordPrinter.h"
#include "ScriptReader.h"
#include "SessionListeners.h"
#include "SessionPlayer.h"
#include "StandInServers.h"
#include "StdoutCapture.h"
#include "kelvo/StringUtil.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>

namespace {

using namespace zelk::host;

// The run ended for a failure of the tool's own work, told where it happened.
struct RunEnded {};

// Runs work as the step of the run that doing names ("reading its options"): whatever it throws
// ends the run with a word on what the tool was doing, never std::terminate.
template <class Work>
auto Doing(const char* doing, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const RunEnded&) {
        throw;  // told by a step within this one
    } catch (const std::bad_alloc&) {
        std::cerr << "zelk-host: out of memory while " << doing << "\n";
    } catch (const std::exception& error) {
        std::cerr << "zelk-host: failed while " << doing << ": " << error.what() << "\n";
    } catch (...) {
        std::cerr << "zelk-host: failed while " << doing << "\n";
    }
    throw RunEnded();
}

int CannotRead(const std::string& path, const char* reason)
{
    std::cerr << "zelk-host: cannot read the script ";
    if (path == "-") {
        std::cerr << "from standard input";
    } else {
        std::cerr << path;
    }
    std::cerr << ": " << reason << "\n";
    return 2;
}

// Help, version and the list of ops are output like any other: a write that failed is told.
// Every effect after it would be lost unseen: say so where it can still be read.
int Printed()
{
    if (std::cout) {
        errno = 0;
        std::cout.flush();
    }
    if (std::cout) return 0;
    std::cerr << "zelk-host: cannot write to standard output: " << (errno != 0 ? std::strerror(errno) : "the write failed")
              << "\n";
    return 2;
}

int SessionFailed(const Output& output)
{
    std::cerr << "zelk-host: ";
    if (output.FailureLine() > 0) std::cerr << "line " << output.FailureLine() << ": ";
    std::cerr << output.FailureWhat() << ": " << output.FailureReason() << "\n";
    return 2;
}

// The folder --table-dir names, made absolute: the library would look for a relative one beside
// zelk-host. Empty when the option is not given.
std::wstring TableFolder(const std::string& folder)
{
    if (folder.empty()) return std::wstring();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(folder), error);
    return kelvo::StringUtil::ToWString(error ? folder : absolute.u8string());
}

// Sets the session up as settings say and plays script: 0 every line played, 1 a line reported
// and skipped, 2 the servers could not be registered or the session failed.
int PlaySession(const Settings& settings, std::istream& script)
{
    // Lines end in LF on every platform, as the recording servers write them, so that the two
    // compare byte for byte.
    zelk::platform::UseBinaryStandardOutput();
    // The library's messages to standard output become effects; ours go past the capture.
    std::ostream realStdout(std::cout.rdbuf());
    Output output(realStdout, settings.json);
    StdoutCapture capture(
        [&](const std::string& line) { output.Stdout(line); },
        [&](const std::wstring& line) { output.Guard([&] { output.Stdout(kelvo::StringUtil::ToString(line)); }); },
        [&] { output.NoteFailure("cannot capture the library's standard output", "out of memory"); });
    ApplyPlatformSettings(settings);

    RecordPrinter records(output);
    const SessionListeners listeners(output, records, !settings.registeredServers);
    StandInServers servers;
    if (!settings.registeredServers) {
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

    SessionPlayer player(output, records, TableFolder(settings.tableDir));
    const bool allPlayed = Doing("playing the session", [&] { return player.Play(script); });
    if (output.Failed()) return SessionFailed(output);
    return allPlayed ? 0 : 1;
}

int Run(int argc, char** argv)
{
    Settings settings;
    Options options = Doing("setting up its options", [&] { return Options(settings); });
    switch (Doing("reading its options", [&] { return options.Read(argc, argv); })) {
    case OptionsRead::Settings: break;
    case OptionsRead::Printed: return Printed();
    case OptionsRead::Refused: return 2;
    }
    if (settings.listOps) {
        Doing("listing the ops", [&] { ListOps(std::cout, settings.json); });
        return Printed();
    }
    ScriptFile script = Doing("opening the script", [&] { return ScriptFile(settings.scriptPath); });
    if (const char* problem = script.Problem()) return CannotRead(settings.scriptPath, problem);
    return Doing("setting up the session", [&] { return PlaySession(settings, script.Stream()); });
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const RunEnded&) {
        return 2;
    }
}
