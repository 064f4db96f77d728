// What a host's UI thread pays: building one event, logging one action (which sends the one
// before it), looking an action up in tables of several sizes, and the fault report.
#include "Platform/Win32/Win32.h"

#include "BenchSupport.h"
#include "ZelkClientC.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientTestAccess.h"
#include "action_table/ActionTable.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using zelk::ZelkClientUtil;
using zelk::bench::kTableSize;
using zelk::bench::TypicalAction;

void Client() { zelk::bench::StartClient(); }

void BM_BuildPayload(benchmark::State& state)
{
    const auto action = TypicalAction();
    for (auto _ : state) benchmark::DoNotOptimize(zelk::ZelkClientTestAccess::BuildPayload(action));
}
BENCHMARK(BM_BuildPayload);

// Indexed: the cost is the same at every position of the match.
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
void LogActionWithData(benchmark::State& state)
{
    for (auto _ : state) {
        ZelkClientUtil::LogAction(L"Action99", L"Bench", false);
        ZelkClientUtil::LogCustomData(L"file", L"lake-house.plan");
        ZelkClientUtil::LogExtensibleData(L"rooms", kelvo::Any(4));
        state.PauseTiming();
        zelk::standins::TrackingServerStandIn::ClearCalls();
        state.ResumeTiming();
    }
}

void BM_LogActionWithData(benchmark::State& state)
{
    Client();
    LogActionWithData(state);
}
BENCHMARK(BM_LogActionWithData);

// The same calls with a listener that keeps nothing: the records of the send (sent) and of the
// data calls cost what is copied for them; without a listener nothing is (the figure above).
void BM_LogActionWithDataListened(benchmark::State& state)
{
    Client();
    int told = 0;
    ZelkClientUtil::SetListener([&told](const ZelkClientUtil::Record&) { ++told; });
    LogActionWithData(state);
    ZelkClientUtil::SetListener(nullptr);
    benchmark::DoNotOptimize(told);
}
BENCHMARK(BM_LogActionWithDataListened);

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
