// Paired benchmarks: each times the project's call and its baseline (the floor it is held to) in
// the same iteration, in alternating order, so that a busy machine slows both alike. The ratio of
// the two is reported for every repetition; the program ends with the median of each ratio beside
// its target.
#include "Platform/Win32/Win32.h"

#include "BenchSupport.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientTestAccess.h"
#include "action_table/ActionTable.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Every operator new of the process is counted (the library's included), for the allocations
// per call beside the times.
namespace {
std::atomic<long> s_allocations{0};
}

void* operator new(std::size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zelk::ZelkClientUtil;
using zelk::ZelkClientTestAccess;
using zelk::standins::TrackingServerStandIn;
using Clock = std::chrono::steady_clock;

template <class Call>
double Seconds(Call& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Call>
long AllocationsOf(Call& call)
{
    const long before = s_allocations.load(std::memory_order_relaxed);
    call();
    return s_allocations.load(std::memory_order_relaxed) - before;
}

// Runs project and baseline once each per iteration, alternating which goes first; `between`
// runs untimed after each (clearing what the recording server kept). Reports the ratio of the
// two times and each side's allocations per call.
template <class Project, class Baseline, class Between>
void Paired(benchmark::State& state, Project project, Baseline baseline, Between between)
{
    double projectTime = 0;
    double baselineTime = 0;
    bool projectFirst = true;
    for (auto _ : state) {
        if (projectFirst) {
            projectTime += Seconds(project);
            between();
            baselineTime += Seconds(baseline);
        } else {
            baselineTime += Seconds(baseline);
            between();
            projectTime += Seconds(project);
        }
        between();
        projectFirst = !projectFirst;
    }
    const long projectAllocations = AllocationsOf(project);
    between();
    const long baselineAllocations = AllocationsOf(baseline);
    between();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ratio"] = projectTime / baselineTime;
    state.counters["project_ns"] = projectTime / iterations * 1e9;
    state.counters["baseline_ns"] = baselineTime / iterations * 1e9;
    state.counters["project_allocs"] = static_cast<double>(projectAllocations);
    state.counters["baseline_allocs"] = static_cast<double>(baselineAllocations);
}

void Nothing() {}

using zelk::bench::Parse;
using zelk::bench::WriteOneLine;

// One sized read, the least any loader pays for the bytes.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(std::filesystem::u8path(kelvo::StringUtil::ToString(path)), std::ios::binary);
    in.seekg(0, std::ios::end);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0, std::ios::beg);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

zelk::ComPtr<zelk::ITrackingServer> TrackingServer()
{
    zelk::ComPtr<zelk::ITrackingServer> server;
    CLSID clsid{};
    (void)CLSIDFromProgID(zelk::kTrackingServerProgId, &clsid);
    (void)CoCreateInstance(clsid, nullptr, CLSCTX_ALL, zelk::IID_ITrackingServer, server.PutVoid());
    return server;
}

// glibc's allocator keeps small freed chunks aside and merges them at the next large request,
// whoever makes it. Each side of a paired call that frees many ends by having that done, so that
// each pays for merging what it freed itself, and neither for what the other left.
void MergeFreedChunks()
{
    void* volatile large = std::malloc(4096);
    std::free(large);
}

// Loading a table (read, parse, index, and the parsed document freed again) against reading and
// parsing it alone; both free what they built.
void BM_PairedLoad(benchmark::State& state)
{
    static const std::wstring path = zelk::bench::WriteTable(zelk::bench::kTableSize);
    Paired(
        state,
        [] {
            {
                zelk::ActionTable table;
                benchmark::DoNotOptimize(table.Load(path));
            }
            MergeFreedChunks();
        },
        [] {
            {
                const Json::Value root = Parse(ReadFile(path));
                benchmark::DoNotOptimize(root.size());
            }
            MergeFreedChunks();
        },
        Nothing);
}
BENCHMARK(BM_PairedLoad)->Iterations(8)->Unit(benchmark::kMillisecond);

constexpr int kBatch = 1000;

// The same ten hits (names spread over the large table's file), in a table of 100,000 entries
// and in one of just those 10.
void BM_PairedHitLargeVsSmall(benchmark::State& state)
{
    static zelk::ActionTable large;
    static zelk::ActionTable small;
    static std::vector<std::wstring> names;
    if (names.empty()) {
        std::vector<int> positions;
        for (int i = 0; i < 10; ++i) positions.push_back(i * (zelk::bench::kTableSize / 10) + 7);
        large.Load(zelk::bench::WriteTable(zelk::bench::kTableSize));
        small.Load(zelk::bench::WriteTableOf(positions, "zelk-bench-spread-10.json"));
        for (const int position : positions) names.push_back(zelk::bench::ActionName(position));
    }
    const std::wstring group = L"Bench";
    Paired(
        state,
        [&] {
            uint64_t code = 0;
            for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(large.LookupFnCode(names[i % 10], group, code));
        },
        [&] {
            uint64_t code = 0;
            for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(small.LookupFnCode(names[i % 10], group, code));
        },
        Nothing);
}
BENCHMARK(BM_PairedHitLargeVsSmall);

// The floor of a hit: a standard hash map keyed, as the table is, by name and group, with the
// usual combination of the two standard hashes.
struct NameAndGroupHash {
    std::size_t operator()(const std::pair<std::wstring, std::wstring>& key) const
    {
        const std::size_t name = std::hash<std::wstring>()(key.first);
        return name ^ (std::hash<std::wstring>()(key.second) + 0x9e3779b97f4a7c15ull + (name << 6) + (name >> 2));
    }
};
using FloorMap = std::unordered_map<std::pair<std::wstring, std::wstring>, uint64_t, NameAndGroupHash>;

// The action every hit benchmark logs, and its group.
const std::wstring& HitName()
{
    static const std::wstring name = zelk::bench::ActionName(zelk::bench::kTableSize / 2);
    return name;
}
const wchar_t kHitGroup[] = L"Bench";

// LogAction of a known action against a find of key in floor, a map of the same size. The
// action's name is on the ignore list, so the one before it (the same action, no data) is not
// sent: what is timed is the hit itself.
template <class Map, class Key>
void PairedHit(benchmark::State& state, const Map& floor, const Key& key)
{
    zelk::bench::StartClient();
    const std::wstring& name = HitName();
    const std::wstring group = kHitGroup;
    static const bool pending = [&] {
        ZelkClientUtil::RegisterShouldBeIngoredAction(name);
        return ZelkClientUtil::LogAction(name, group);
    }();
    (void)pending;
    Paired(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(ZelkClientUtil::LogAction(name, group));
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(floor.find(key));
        },
        Nothing);
    state.counters["project_allocs"] /= kBatch;
    state.counters["baseline_allocs"] /= kBatch;
}

// Against the same key, name and group.
void BM_PairedLogActionHit(benchmark::State& state)
{
    static const FloorMap floor = [] {
        FloorMap map;
        for (int i = 0; i < zelk::bench::kTableSize; ++i) map.emplace(std::pair(zelk::bench::ActionName(i), kHitGroup), i + 1);
        return map;
    }();
    PairedHit(state, floor, std::pair<std::wstring, std::wstring>(HitName(), kHitGroup));
}
BENCHMARK(BM_PairedLogActionHit);

// Against a find of the name alone in a map keyed by name: a floor that hashes and compares one
// text where the table takes two. Shown beside the other, with no target of its own.
void BM_PairedLogActionHitNameOnly(benchmark::State& state)
{
    static const std::unordered_map<std::wstring, uint64_t> floor = [] {
        std::unordered_map<std::wstring, uint64_t> map;
        for (int i = 0; i < zelk::bench::kTableSize; ++i) map.emplace(zelk::bench::ActionName(i), i + 1);
        return map;
    }();
    PairedHit(state, floor, HitName());
}
BENCHMARK(BM_PairedLogActionHitNameOnly);

// LogAction sending a typical pending action (and finding the next) against building the same
// document, writing it with FastWriter, widening it, making the two BSTRs and handing them to the
// same server.
void BM_PairedSend(benchmark::State& state)
{
    zelk::bench::StartClient();
    static const ZelkClientUtil::Action typical = zelk::bench::TypicalAction();
    static const zelk::ComPtr<zelk::ITrackingServer> server = TrackingServer();
    const std::wstring next = zelk::bench::ActionName(1);
    const std::wstring group = L"Bench";
    ZelkClientTestAccess::PendingAction() = typical;
    Paired(
        state,
        [&] {
            benchmark::DoNotOptimize(ZelkClientUtil::LogAction(next, group));
            MergeFreedChunks();
        },
        [&] {
            {
                using kelvo::StringUtil;
                Json::Value root;
                root["pcode"] = StringUtil::ToString(L"P-77");
                root["fncode"] = Json::Value(static_cast<Json::UInt64>(typical.code));
                root["fnname"] = StringUtil::ToString(typical.name);
                root["fngroup"] = StringUtil::ToString(typical.group);
                root["appname"] = StringUtil::ToString(L"Designer");
                root["ver"] = StringUtil::ToString(L"5.2");
                root["gid"] = "5f0c2a8e-3b7d-4c1e-9a62-7d1e0b4c9f31";
                root["account"] = StringUtil::ToString(L"alice");
                root["projectid"] = StringUtil::ToString(L"");
                root["prjname"] = StringUtil::ToString(L"Lake house");
                root["rooms"] = 4;
                root["scale"] = 0.5;
                root["title"] = StringUtil::ToString(L"Ground floor");
                Json::Value query;
                for (const auto& [key, value] : typical.customData) query[StringUtil::ToString(key)] = StringUtil::ToString(value);
                root["query"] = std::move(query);
                const std::wstring payload = StringUtil::ToWString(WriteOneLine(root));
                zelk::UniqueBstr name(SysAllocString(typical.name.c_str()));
                zelk::UniqueBstr text(SysAllocString(payload.c_str()));
                benchmark::DoNotOptimize(server->LogEvent(name.Get(), text.Get()));
            }
            MergeFreedChunks();
        },
        [&] {
            TrackingServerStandIn::ClearCalls();
            ZelkClientTestAccess::PendingAction() = typical;
            MergeFreedChunks();
        });
}
BENCHMARK(BM_PairedSend);

// The floor of the record itself: one snprintf of it (its log list ready-made), one UTF-8 to
// BSTR conversion, handed to the server.
void SendRecord(zelk::ITrackingServer* server, unsigned pid, const std::string& list8)
{
    char report[2048] = {};
    std::snprintf(report, sizeof report,
                  R"({"exception_content":"RNK3.0 crash information","exception_file_path":"%s\\wobry.%u.crash",)"
                  R"("module_file_full_path":"%s\\wobry.%u.module","restart_app_checkbox":"show",)"
                  R"("command_params":"","sp":"0","log_file_full_path": ["%s"]})",
                  "", pid, "", pid, list8.c_str());
    wchar_t wide[2048];
    const int length = MultiByteToWideChar(CP_UTF8, 0, report, -1, wide, 2048);
    zelk::UniqueBstr text(SysAllocStringLen(wide, static_cast<UINT>(length - 1)));
    benchmark::DoNotOptimize(server->ReportFault(text.Get()));
}

// The fault report against one snprintf of the same record (its log list ready-made) and one
// UTF-8 to BSTR conversion, handed to the same server. This floor makes none of the calls into
// the host's interfaces that every report must make (the journal's texts, the product's log
// files): it is shown for what those calls cost, and the target is held against the floor that
// makes them, below.
void BM_PairedFaultReport(benchmark::State& state)
{
    zelk::bench::StartClient();
    static const zelk::ComPtr<zelk::ITrackingServer> server = TrackingServer();
    kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
    std::wstring list = journal->GetFolderPath() + L"/" + journal->GetFileName() + journal->GetFileExt();
    for (const std::wstring& path : zelk::bench::HostProduct().GetExtraLogFiles()) list += L"\",\"" + path;
    std::replace(list.begin(), list.end(), L'\\', L'/');
    const std::string list8 = kelvo::StringUtil::ToString(list);
    const unsigned pid = static_cast<unsigned>(GetCurrentProcessId());
    Paired(
        state, [] { ZelkClientUtil::ReportFaultOnApplicationAbort(); },
        [&] {
            SendRecord(server.Get(), pid, list8);
        },
        [] { TrackingServerStandIn::ClearCalls(); });
}
BENCHMARK(BM_PairedFaultReport);

// The same against a floor that also makes the host-interface calls that any report makes (the
// journal's three texts, the product's log files, the 8-bit conversion of the list).
void BM_PairedFaultReportWithInterfaces(benchmark::State& state)
{
    zelk::bench::StartClient();
    static const zelk::ComPtr<zelk::ITrackingServer> server = TrackingServer();
    static const zelk::bench::HostProduct product;
    const unsigned pid = static_cast<unsigned>(GetCurrentProcessId());
    Paired(
        state, [] { ZelkClientUtil::ReportFaultOnApplicationAbort(); },
        [&] {
            kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
            std::wstring list = journal->GetFolderPath() + L"\\" + journal->GetFileName() + journal->GetFileExt();
            for (const std::wstring& path : product.GetExtraLogFiles()) list.append(L"\",\"").append(path);
            std::replace(list.begin(), list.end(), L'\\', L'/');
            const std::string list8 = kelvo::StringUtil::ToString(list);
            SendRecord(server.Get(), pid, list8);
        },
        [] { TrackingServerStandIn::ClearCalls(); });
}
BENCHMARK(BM_PairedFaultReportWithInterfaces);

// --- the figures ----------------------------------------------------------------------------

struct Figure {
    const char* what;
    double target;  // 0: shown for reference, with no target
    const char* allocationCounter;  // also held to at most maxAllocations per call, when set
    double maxAllocations;
};

const std::map<std::string, Figure>& Figures()
{
    static const std::map<std::string, Figure> figures = {
        {"BM_PairedLoad", {"table load (100,000 entries) / read + Json::Reader parse", 1.2, nullptr, 0}},
        {"BM_PairedHitLargeVsSmall", {"hit at 100,000 entries / hit at 10", 1.1, nullptr, 0}},
        {"BM_PairedLogActionHit", {"LogAction hit / unordered_map find (name, group)", 3.0, "project_allocs", 1}},
        {"BM_PairedLogActionHitNameOnly", {"LogAction hit / unordered_map find (name alone)", 0, nullptr, 0}},
        {"BM_PairedSend", {"LogAction with send / Json::Value + FastWriter + BSTRs", 1.05, nullptr, 0}},
        {"BM_PairedFaultReport", {"fault report / snprintf + UTF-8 to BSTR (no host calls)", 0, nullptr, 0}},
        {"BM_PairedFaultReportWithInterfaces", {"fault report / the same + the host-interface calls", 1.3, nullptr, 0}},
    };
    return figures;
}

// Collects every repetition's counters, shows the usual table, and prints the figures at the end.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            if (!Figures().count(name)) continue;
            auto& samples = m_samples[name];
            for (const auto& [counter, value] : run.counters) samples[counter].push_back(value.value);
        }
    }

    // Median, and the spread of the repetitions around it.
    static double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-58s %8s %13s %7s %6s  %s\n", "figure", "median", "range", "target", "holds", "notes");
        for (const auto& [name, figure] : Figures()) {
            const auto found = m_samples.find(name);
            if (found == m_samples.end()) continue;
            auto& counters = found->second;
            const std::vector<double>& ratios = counters["ratio"];
            const double median = Median(ratios);
            bool holds = median <= figure.target;
            char notes[160];
            std::snprintf(notes, sizeof notes, "%.0f ns vs %.0f ns; allocations %.1f vs %.1f",
                          Median(counters["project_ns"]), Median(counters["baseline_ns"]),
                          Median(counters["project_allocs"]), Median(counters["baseline_allocs"]));
            if (figure.allocationCounter) {
                holds = holds && Median(counters[figure.allocationCounter]) <= figure.maxAllocations;
            }
            char range[32];
            std::snprintf(range, sizeof range, "%.2f-%.2f", *std::min_element(ratios.begin(), ratios.end()),
                          *std::max_element(ratios.begin(), ratios.end()));
            char target[16] = "-";
            if (figure.target > 0) std::snprintf(target, sizeof target, "<=%.2f", figure.target);
            const char* verdict = figure.target > 0 ? (holds ? "yes" : "NO") : "-";
            std::printf("%-58s %7.2fx %13s %7s %6s  %s\n", figure.what, median, range, target, verdict, notes);
        }
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> m_samples;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
