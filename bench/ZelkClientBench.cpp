// What a host's UI thread pays: building one event, logging one action (which sends the one
// before it), looking an action up in tables of several sizes, and the fault report.
#include "Platform/Win32/Win32.h"

#include "ZelkClientC.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "action_table/ActionTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using zelk::ZelkClientUtil;

// A table of `size` actions named Action0 ... in group Bench, written once per size.
std::wstring WriteTable(int size)
{
    const auto path = std::filesystem::temp_directory_path() / ("zelk-bench-" + std::to_string(size) + ".json");
    std::ofstream out(path, std::ios::trunc);
    out << "{\"items\": [";
    for (int i = 0; i < size; ++i) {
        out << (i ? "," : "") << "{\"name\": \"Action" << i << "\", \"group\": \"Bench\", \"code\": " << i + 1 << "}";
    }
    out << "]}";
    out.close();
    return kelvo::StringUtil::ToWString(path.u8string());
}

class HostProduct : public kelvo::IProductBasicInformation {
public:
    std::wstring table;
    bool IsTrackingDisabled() const override { return false; }
    bool IsTrialVersion() const override { return false; }
    std::vector<std::wstring> GetExtraLogFiles() const override { return {L"C:\\logs\\a.log", L"C:\\logs\\b.log"}; }
    std::wstring GetApplicationName() const override { return L"Designer"; }
    std::wstring GetApplicationVersion() const override { return L"5.2"; }
    std::wstring GetPidCode() const override { return L"P-77"; }
    std::wstring GetActionTableFileName() const override { return table; }
};

// One started client for the whole program: the table loads once per process.
struct StartedClient {
    zelk::ScopedComInit com;
    HostProduct product;
    explicit StartedClient(int tableSize)
    {
        zelk::standins::TrackingServerStandIn::Register();
        product.table = WriteTable(tableSize);
        ZelkClientUtil::RegisterProductInfo(&product);
        ZelkClientUtil::SetUserAccount(L"alice");
        ZelkClientUtil::Start();
    }
};

constexpr int kTableSize = 10000;

StartedClient& Client()
{
    static StartedClient client(kTableSize);
    return client;
}

zelk::ZelkClientUtil::Action TypicalAction()
{
    zelk::ZelkClientUtil::Action action;
    action.Fill(1001, L"Open", L"File");
    action.AddCustomData(L"file", L"lake-house.plan");
    action.AddCustomData(L"source", L"recent list");
    action.AddExtensibleData(L"rooms", kelvo::Any(4));
    action.AddExtensibleData(L"scale", kelvo::Any(0.5));
    action.AddExtensibleData(L"title", kelvo::Any(std::wstring(L"Ground floor")));
    return action;
}

void BM_BuildPayload(benchmark::State& state)
{
    const auto action = TypicalAction();
    for (auto _ : state) benchmark::DoNotOptimize(zelk::ZelkClientTestAccess::BuildPayload(action));
}
BENCHMARK(BM_BuildPayload);

// The lookup scans in file order: the cost grows with the position of the match.
void BM_LookupFnCode(benchmark::State& state)
{
    Client();
    const std::wstring name = L"Action" + std::to_wstring(state.range(0));
    uint64_t code = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelk::ActionTable::GetInstance()->LookupFnCode(name, L"Bench", code));
    }
}
BENCHMARK(BM_LookupFnCode)->Arg(0)->Arg(99)->Arg(999)->Arg(kTableSize - 1);

// One LogAction with data attached: sends the action before it (payload, BSTRs, the COM call
// into the in-process stand-in) and looks the new one up at position 99.
void BM_LogActionWithData(benchmark::State& state)
{
    Client();
    for (auto _ : state) {
        ZelkClientUtil::LogAction(L"Action99", L"Bench", false);
        ZelkClientUtil::LogCustomData(L"file", L"lake-house.plan");
        ZelkClientUtil::LogExtensibleData(L"rooms", kelvo::Any(4));
        state.PauseTiming();
        zelk::standins::TrackingServerStandIn::ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogActionWithData);

// The same calls through the C interface: the difference is its own cost (UTF-8 conversions).
void BM_LogActionWithDataThroughC(benchmark::State& state)
{
    Client();
    ZelkValue rooms;
    rooms.type = ZELK_VALUE_INT32;
    rooms.as.int32 = 4;
    for (auto _ : state) {
        ZelkClient_LogAction("Action99", "Bench", 0);
        ZelkClient_LogCustomData("file", "lake-house.plan", nullptr, nullptr);
        ZelkClient_LogExtensibleData("rooms", &rooms, nullptr, nullptr);
        state.PauseTiming();
        zelk::standins::TrackingServerStandIn::ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogActionWithDataThroughC);

void BM_ReportFault(benchmark::State& state)
{
    Client();
    for (auto _ : state) {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        state.PauseTiming();
        zelk::standins::TrackingServerStandIn::ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReportFault);

}  // namespace

BENCHMARK_MAIN();
