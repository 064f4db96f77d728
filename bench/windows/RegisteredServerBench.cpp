// What a LogEvent costs through the registered recording servers, under Wine or on Windows, paired
// in one run: through the in-process DLL against the in-process stand-in, and through the
// out-of-process EXE against the same call to an object of the same EXE process that names no
// output (every cost of the call but the record's write). Both recording objects append to a
// local file. It registers the DLL (regsvr32) and the EXE (/RegServer) beside it, and removes them
// at the end: scripts/bench-windows runs it in a Wine prefix of its own.
#include "Platform/Win32/Win32.h"

#include "ITrackingServer.h"
#include "Platform/Win32/ModuleFileName.h"
#include "TrackingServerStandIn.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using zelk::ComPtr;
using zelk::ITrackingServer;
using zelk::UniqueBstr;
using Clock = std::chrono::steady_clock;

const wchar_t kSettingsKey[] = L"Software\\ZelkClient\\RecordingServers";

// The servers and texts every figure uses, made once.
struct Servers {
    ComPtr<ITrackingServer> standIn;
    ComPtr<ITrackingServer> dll;
    ComPtr<ITrackingServer> exe;       // names the output file
    ComPtr<ITrackingServer> emptyExe;  // the same process, no output named
    UniqueBstr name = UniqueBstr::FromWide(L"Open");
    UniqueBstr payload = UniqueBstr::FromWide(
        L"{\"account\":\"alice\",\"appname\":\"Designer\",\"fncode\":1001,\"fngroup\":\"File\",\"fnname\":\"Open\","
        L"\"gid\":\"5f0c2a8e-3b7d-4c1e-9a62-7d1e0b4c9f31\",\"pcode\":\"P-77\",\"prjname\":\"Lake house\","
        L"\"projectid\":\"prj-7\",\"query\":{\"file\":\"lake-house.plan\"},\"rooms\":4,\"ver\":\"5.2\"}");
};

ComPtr<ITrackingServer> Create(DWORD context)
{
    ComPtr<ITrackingServer> server;
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromProgID(zelk::kTrackingServerProgId, &clsid)))
        (void)CoCreateInstance(clsid, nullptr, context, zelk::IID_ITrackingServer, server.PutVoid());
    return server;
}

Servers* s_servers = nullptr;

// Times project and baseline once each per iteration, alternating which goes first; reports
// their ratio and each one's time per call.
template <class Project, class Baseline>
void Paired(benchmark::State& state, Project project, Baseline baseline)
{
    double projectTime = 0;
    double baselineTime = 0;
    bool projectFirst = true;
    const auto timed = [](auto& call) {
        const auto start = Clock::now();
        call();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        if (projectFirst) {
            projectTime += timed(project);
            baselineTime += timed(baseline);
        } else {
            baselineTime += timed(baseline);
            projectTime += timed(project);
        }
        projectFirst = !projectFirst;
        state.PauseTiming();
        zelk::standins::TrackingServerStandIn::ClearCalls();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ratio"] = projectTime / baselineTime;
    state.counters["project_us"] = projectTime / iterations * 1e6;
    state.counters["baseline_us"] = baselineTime / iterations * 1e6;
}

// The calls made to the two recording objects that name the file: as many records must be in it.
long long s_recordedCalls = 0;

void Call(ITrackingServer* server)
{
    if (FAILED(server->LogEvent(s_servers->name.Get(), s_servers->payload.Get()))) std::abort();
}

void Recorded(ITrackingServer* server)
{
    Call(server);
    ++s_recordedCalls;
}

// Target: at most 2.
void BM_PairedDllLogEvent(benchmark::State& state)
{
    Paired(state, [] { Recorded(s_servers->dll.Get()); }, [] { Call(s_servers->standIn.Get()); });
}
BENCHMARK(BM_PairedDllLogEvent)->Iterations(2000);

// Target: at most 1.5.
void BM_PairedExeLogEvent(benchmark::State& state)
{
    Paired(state, [] { Recorded(s_servers->exe.Get()); }, [] { Call(s_servers->emptyExe.Get()); });
}
BENCHMARK(BM_PairedExeLogEvent)->Iterations(300);

int Fail(const char* what)
{
    std::fprintf(stderr, "zelk_registered_server_bench: %s\n", what);
    return 2;
}

// The folder of this program, with its trailing separator.
std::wstring Folder()
{
    const std::wstring path = zelk::platform::ModuleFileName(nullptr);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Runs a command line to its end; its exit code.
DWORD Run(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 1000;
    (void)WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1000;
    (void)GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // usage: zelk_registered_server_bench <output file> [Google Benchmark options]
    if (argc < 2) return Fail("name the output file");
    const std::string narrow = argv[1];
    const std::wstring output(narrow.begin(), narrow.end());
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("no apartment");
    Servers servers;
    s_servers = &servers;
    // The stand-in first, while the ProgID is free; its object outlives its registration.
    if (FAILED(zelk::standins::TrackingServerStandIn::Register())) return Fail("the stand-in could not be registered");
    servers.standIn = Create(CLSCTX_INPROC_SERVER);
    zelk::standins::TrackingServerStandIn::Unregister();
    if (!servers.standIn) return Fail("no stand-in object");
    const std::wstring folder = Folder();
    if (Run(L"regsvr32.exe /s \"" + folder + L"ZelkTrackingRecorder.dll\"") != 0 ||
        Run(L"\"" + folder + L"ZelkTrackingRecorder.exe\" /RegServer") != 0)
        return Fail("the recording servers could not be registered");
    (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Output");
    // The DLL reads this process's environment; an EXE that COM starts here inherits it under
    // Wine, so it goes before the EXE starts.
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", output.c_str());
    servers.dll = Create(CLSCTX_INPROC_SERVER);
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
    if (!servers.dll) return Fail("the recording DLL is not registered");
    // Each EXE object names its output when it is made: one with the file, one with none.
    if (RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Output", REG_SZ, output.c_str(),
                        static_cast<DWORD>((output.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        return Fail("the output could not be set");
    servers.exe = Create(CLSCTX_LOCAL_SERVER);
    (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Output");
    servers.emptyExe = Create(CLSCTX_LOCAL_SERVER);
    if (!servers.exe || !servers.emptyExe) return Fail("the recording EXE is not registered");

    // The output file is the first argument, Google Benchmark's options follow.
    argv[1] = argv[0];
    int benchmarkArgc = argc - 1;
    benchmark::Initialize(&benchmarkArgc, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    servers = Servers{};  // the objects' last records are written as they go
    long long lines = 0;
    if (FILE* records = std::fopen(narrow.c_str(), "rb")) {
        for (int c; (c = std::fgetc(records)) != EOF;) lines += c == '\n';
        std::fclose(records);
    }
    if (lines != s_recordedCalls) {
        std::fprintf(stderr, "zelk_registered_server_bench: %lld calls recorded, %lld records in the file\n",
                     s_recordedCalls, lines);
        return 3;
    }
    (void)Run(L"regsvr32.exe /s /u \"" + folder + L"ZelkTrackingRecorder.dll\"");
    (void)Run(L"\"" + folder + L"ZelkTrackingRecorder.exe\" /UnregServer");
    CoUninitialize();
    return 0;
}
