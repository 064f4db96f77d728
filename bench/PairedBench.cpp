// Paired benchmarks: each times the project's call and its baseline (the floor it is held to) in
// the same iteration, in alternating order, so that a busy machine slows both alike. The ratio of
// the two is reported for every repetition; the program ends with the median of each ratio beside
// its target.
#include "Platform/Win32/Win32.h"

#include "BenchSupport.h"
#include "HeapCount.h"
#include "TableTool.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientTestAccess.h"
#include "action_table/ActionTable.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using zelk::ZelkClientUtil;
using zelk::ZelkClientTestAccess;
using zelk::standins::TrackingServerStandIn;
using Clock = std::chrono::steady_clock;
namespace heap = zelk::bench::heap;

template <class Call>
double Seconds(Call& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Blocks taken from malloc (operator new's among them) by one call, counted only here so that
// the timed calls run without the count.
template <class Call>
long AllocationsOf(Call& call)
{
    const long before = heap::Allocations();
    heap::Count(true);
    call();
    heap::Count(false);
    return heap::Allocations() - before;
}

// Runs project and baseline once each per iteration, alternating which goes first; `between`
// runs untimed after each (dropping what the two built, clearing what the recording server
// kept). Reports the ratio of the two times and each side's allocations per call.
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
// whoever makes it. Done untimed between the timed calls, so that each starts from a settled heap
// and none pays for what the call before it freed; where a figure includes freeing, each side
// ends with it, so that it pays for merging what it freed itself.
void MergeFreedChunks()
{
    void* volatile large = std::malloc(4096);
    std::free(large);
}

const std::wstring& TablePath()
{
    static const std::wstring path = zelk::bench::WriteTable(zelk::bench::kTableSize);
    return path;
}

// Loading a table (read, parse, index; the table keeps only its index, so the document is freed
// on the way) against reading and parsing it with the document kept, as the table's own parse
// leaves it. Both results are dropped untimed.
void BM_PairedLoad(benchmark::State& state)
{
    std::optional<zelk::ActionTable> table;
    std::optional<Json::Value> document;
    Paired(
        state,
        [&] {
            table.emplace();
            benchmark::DoNotOptimize(table->Load(TablePath()));
        },
        [&] {
            document.emplace(Parse(ReadFile(TablePath())));
            benchmark::DoNotOptimize(document->size());
        },
        [&] {
            table.reset();
            document.reset();
            MergeFreedChunks();
        });
}
BENCHMARK(BM_PairedLoad)->Iterations(8)->Unit(benchmark::kMillisecond);

// For reference: the same, each side then freeing what it built (the table, the document) and
// having glibc merge the freed chunks, all timed.
void BM_PairedLoadWithFree(benchmark::State& state)
{
    Paired(
        state,
        [] {
            {
                zelk::ActionTable table;
                benchmark::DoNotOptimize(table.Load(TablePath()));
            }
            MergeFreedChunks();
        },
        [] {
            {
                const Json::Value root = Parse(ReadFile(TablePath()));
                benchmark::DoNotOptimize(root.size());
            }
            MergeFreedChunks();
        },
        MergeFreedChunks);
}
BENCHMARK(BM_PairedLoadWithFree)->Iterations(8)->Unit(benchmark::kMillisecond);

// For reference: what freeing the document costs on its own. Read + parse with the document
// freed (and merged) against the same with it kept: the least a table pays over the kept-document
// floor once it keeps less than the document, whatever it does besides.
void BM_PairedParseAndFree(benchmark::State& state)
{
    std::optional<Json::Value> document;
    Paired(
        state,
        [] {
            {
                const Json::Value root = Parse(ReadFile(TablePath()));
                benchmark::DoNotOptimize(root.size());
            }
            MergeFreedChunks();
        },
        [&] {
            document.emplace(Parse(ReadFile(TablePath())));
            benchmark::DoNotOptimize(document->size());
        },
        [&] {
            document.reset();
            MergeFreedChunks();
        });
}
BENCHMARK(BM_PairedParseAndFree)->Iterations(8)->Unit(benchmark::kMillisecond);

constexpr int kBatch = 1000;

// The counters of a benchmark that makes kBatch calls a side per iteration, per call.
void PerCall(benchmark::State& state)
{
    for (const char* counter : {"project_ns", "baseline_ns", "project_allocs", "baseline_allocs"}) {
        state.counters[counter] /= kBatch;
    }
}

// The floor of a hit: a standard hash map keyed, as the table is, by name and group, with the
// usual combination of the two standard hashes, holding the same 100,000 entries.
struct NameAndGroupHash {
    std::size_t operator()(const std::pair<std::wstring, std::wstring>& key) const
    {
        const std::size_t name = std::hash<std::wstring>()(key.first);
        return name ^ (std::hash<std::wstring>()(key.second) + 0x9e3779b97f4a7c15ull + (name << 6) + (name >> 2));
    }
};
using NameAndGroup = std::pair<std::wstring, std::wstring>;
using FloorMap = std::unordered_map<NameAndGroup, uint64_t, NameAndGroupHash>;

const wchar_t kHitGroup[] = L"Bench";

const FloorMap& HitFloor()
{
    static const FloorMap floor = [] {
        FloorMap map;
        for (int i = 0; i < zelk::bench::kTableSize; ++i) map.emplace(NameAndGroup(zelk::bench::ActionName(i), kHitGroup), i + 1);
        return map;
    }();
    return floor;
}

// The action the hot hit benchmarks log, and its group.
const std::wstring& HitName()
{
    static const std::wstring name = zelk::bench::ActionName(zelk::bench::kTableSize / 2);
    return name;
}

// LogAction of one known action, again and again, against a find of key in floor, a map of the
// same size. The action's name is on the ignore list, so the one before it (the same action, no
// data) is not sent: what is timed is the hit itself. The entry and the map's node stay in the
// nearest cache.
template <class Map, class Key>
void PairedHotHit(benchmark::State& state, const Map& floor, const Key& key)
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
    PerCall(state);
}

// Against the same key, name and group.
void BM_PairedLogActionHit(benchmark::State& state)
{
    PairedHotHit(state, HitFloor(), NameAndGroup(HitName(), kHitGroup));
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
    PairedHotHit(state, floor, HitName());
}
BENCHMARK(BM_PairedLogActionHitNameOnly);

// A hit for a Chinese name and group against a hit for ASCII ones as long, in a table of their
// own that holds the two. The units of the Chinese texts or-ed together reach the first
// surrogate, so that their key looks at each unit a second time (and finds nothing to convert);
// the ASCII texts pass the first test.
void BM_PairedLookupChineseName(benchmark::State& state)
{
    static const wchar_t kChineseName[] = L"\u9875\u9762\u8BBE\u7F6E";  // page setup
    static const wchar_t kChineseGroup[] = L"\u6587\u4EF6";  // file
    static const wchar_t kAsciiName[] = L"Zoom";
    static const wchar_t kAsciiGroup[] = L"UI";
    static const zelk::ActionTable& table = []() -> const zelk::ActionTable& {
        static zelk::ActionTable loaded;
        loaded.LoadBytes(R"({"items": [{"name": "\u9875\u9762\u8BBE\u7F6E", "group": "\u6587\u4EF6", "code": 1},)"
                         R"({"name": "Zoom", "group": "UI", "code": 2}]})");
        return loaded;
    }();
    const auto hits = [](const wchar_t* name, const wchar_t* group) {
        return [name, group] {
            for (int i = 0; i < kBatch; ++i) {
                zelk::ActionTable::Found found;
                benchmark::DoNotOptimize(table.Lookup(zelk::ActionTable::Key(name, group, false), found));
            }
        };
    };
    zelk::ActionTable::Found found;
    if (!table.Lookup(zelk::ActionTable::Key(kChineseName, kChineseGroup, false), found) ||
        !table.Lookup(zelk::ActionTable::Key(kAsciiName, kAsciiGroup, false), found)) {
        state.SkipWithError("the two entries are not in the table");
        return;
    }
    Paired(state, hits(kChineseName, kChineseGroup), hits(kAsciiName, kAsciiGroup), Nothing);
    PerCall(state);
}
BENCHMARK(BM_PairedLookupChineseName);

// Every position of the table once, in strides of a prime that does not divide its size: each
// hit lands far from the one before, in memory the recent hits have not brought near.
constexpr int kSpreadStride = 7919;

const std::vector<int>& SpreadPositions()
{
    static const std::vector<int> positions = [] {
        std::vector<int> spread;
        long long position = 0;
        for (int i = 0; i < zelk::bench::kTableSize; ++i) {
            spread.push_back(static_cast<int>(position));
            position = (position + kSpreadStride) % zelk::bench::kTableSize;
        }
        return spread;
    }();
    return positions;
}

// LogAction of a different known action each call, every name of the table in the stride's
// order, against a find of the same (name, group) in the floor map in the same order: the two
// walk the same names in the same iteration. Before each call the pending action is discarded
// (timed, with the project), so that nothing is sent: what is timed is the hit.
void BM_PairedLogActionHitSpread(benchmark::State& state)
{
    zelk::bench::StartClient();
    static const std::vector<std::wstring> names = [] {
        std::vector<std::wstring> spread;
        for (const int position : SpreadPositions()) spread.push_back(zelk::bench::ActionName(position));
        return spread;
    }();
    static const std::vector<NameAndGroup> keys = [] {
        std::vector<NameAndGroup> spread;
        for (const std::wstring& name : names) spread.emplace_back(name, kHitGroup);
        return spread;
    }();
    const FloorMap& floor = HitFloor();
    const std::wstring group = kHitGroup;
    ZelkClientUtil::Action& pending = ZelkClientTestAccess::PendingAction();
    std::size_t projectNext = 0;
    std::size_t baselineNext = 0;
    Paired(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                pending.Reset();
                benchmark::DoNotOptimize(ZelkClientUtil::LogAction(names[projectNext], group));
                if (++projectNext == names.size()) projectNext = 0;
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                benchmark::DoNotOptimize(floor.find(keys[baselineNext]));
                if (++baselineNext == keys.size()) baselineNext = 0;
            }
        },
        Nothing);
    pending.Reset();
    PerCall(state);
}
BENCHMARK(BM_PairedLogActionHitSpread);

// The JSON value of an extensible entry of the types the typical action holds.
Json::Value FloorValue(const kelvo::Any& value)
{
    if (value.IsType<int>()) return Json::Value(value.Cast<int>());
    if (value.IsType<double>()) return Json::Value(value.Cast<double>());
    return Json::Value(kelvo::StringUtil::ToString(value.Cast<std::wstring>()));
}

// LogAction sending a typical pending action, discarding it and finding the next, against the
// same done in the plainest way: the same document built with the fixed member names as static
// strings, written with FastWriter, widened, the two BSTRs (the payload's from its length) handed
// to the same server; then the sent action's data discarded and the next action found in the
// floor map and put in its place. The allocator settles untimed between the calls.
void BM_PairedSend(benchmark::State& state)
{
    zelk::bench::StartClient();
    static const ZelkClientUtil::Action typical = zelk::bench::TypicalAction();
    static const zelk::ComPtr<zelk::ITrackingServer> server = TrackingServer();
    const FloorMap& floor = HitFloor();
    const std::wstring next = zelk::bench::ActionName(1);
    const std::wstring group = kHitGroup;
    const NameAndGroup nextKey(next, group);
    ZelkClientUtil::Action floorAction = typical;
    ZelkClientTestAccess::PendingAction() = typical;
    Paired(
        state, [&] { benchmark::DoNotOptimize(ZelkClientUtil::LogAction(next, group)); },
        [&] {
            using kelvo::StringUtil;
            using Key = Json::StaticString;
            {
                Json::Value root;
                root[Key("pcode")] = StringUtil::ToString(L"P-77");
                root[Key("fncode")] = Json::Value(static_cast<Json::UInt64>(floorAction.code));
                root[Key("fnname")] = StringUtil::ToString(floorAction.name);
                root[Key("fngroup")] = StringUtil::ToString(floorAction.group);
                root[Key("appname")] = StringUtil::ToString(L"Designer");
                root[Key("ver")] = StringUtil::ToString(L"5.2");
                root[Key("gid")] = "5f0c2a8e-3b7d-4c1e-9a62-7d1e0b4c9f31";
                root[Key("account")] = StringUtil::ToString(L"alice");
                root[Key("projectid")] = StringUtil::ToString(L"");
                root[Key("prjname")] = StringUtil::ToString(L"Lake house");
                for (const auto& [key, value] : floorAction.extensibleData) root[StringUtil::ToString(key)] = FloorValue(value);
                Json::Value query;
                for (const auto& [key, value] : floorAction.customData) query[StringUtil::ToString(key)] = StringUtil::ToString(value);
                root[Key("query")] = std::move(query);
                const std::wstring payload = StringUtil::ToWString(WriteOneLine(root));
                zelk::UniqueBstr name(SysAllocString(floorAction.name.c_str()));
                zelk::UniqueBstr text(SysAllocStringLen(payload.data(), static_cast<UINT>(payload.size())));
                benchmark::DoNotOptimize(server->LogEvent(name.Get(), text.Get()));
            }
            floorAction.customData.clear();
            floorAction.extensibleData.clear();
            floorAction.name.assign(next);
            floorAction.group.assign(group);
            const auto found = floor.find(nextKey);
            floorAction.code = found == floor.end() ? 0 : found->second;
            benchmark::DoNotOptimize(floorAction.code);
        },
        [&] {
            TrackingServerStandIn::ClearCalls();
            ZelkClientTestAccess::PendingAction() = typical;
            floorAction = typical;
            MergeFreedChunks();
        });
}
BENCHMARK(BM_PairedSend);

// The floor of the record itself: one snprintf of it (its log list ready-made), one conversion
// to a BSTR through the ANSI code page, handed to the server.
void SendRecord(zelk::ITrackingServer* server, unsigned pid, const std::string& list8)
{
    char report[2048] = {};
    std::snprintf(report, sizeof report,
                  R"({"exception_content":"RNK3.0 crash information","exception_file_path":"%s\\wobry.%u.crash",)"
                  R"("module_file_full_path":"%s\\wobry.%u.module","restart_app_checkbox":"show",)"
                  R"("command_params":"","sp":"0","log_file_full_path": ["%s"]})",
                  "", pid, "", pid, list8.c_str());
    wchar_t wide[2048];
    const int length = MultiByteToWideChar(CP_ACP, 0, report, -1, wide, 2048);
    zelk::UniqueBstr text(SysAllocStringLen(wide, static_cast<UINT>(length - 1)));
    benchmark::DoNotOptimize(server->ReportFault(text.Get()));
}

// The fault report against one snprintf of the same record (its log list ready-made) and one
// conversion to a BSTR through the ANSI code page, handed to the same server. This floor makes
// none of the calls into the host's interfaces that every report must make (the journal's texts,
// the product's log files): it is shown for what those calls cost, and the target is held against
// the floor that makes them, below.
void BM_PairedFaultReport(benchmark::State& state)
{
    zelk::bench::StartClient();
    static const zelk::ComPtr<zelk::ITrackingServer> server = TrackingServer();
    kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
    std::wstring list = journal->GetFolderPath() + L"/" + journal->GetFileName() + journal->GetFileExt();
    for (const std::wstring& path : zelk::bench::HostProduct({}).GetExtraLogFiles()) list += L"\",\"" + path;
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
    static const zelk::ProductInformation product = zelk::bench::HostProduct({});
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

// zelk-table check of a table whose every entry repeats the first (two findings an entry: the
// name and group, and the code) against the check of a clean table of as many entries: its
// findings must cost about what its entries do, not grow with their product.
void BM_PairedCheckFindings(benchmark::State& state)
{
    static const std::string repeated = kelvo::StringUtil::ToString(zelk::bench::WriteTableOf(
        std::vector<int>(static_cast<std::size_t>(zelk::bench::kTableSize), 0), "zelk-bench-repeated.json"));
    static const std::string clean = kelvo::StringUtil::ToString(TablePath());
    Paired(
        state, [] { benchmark::DoNotOptimize(zelk::table::CheckTable(repeated)); },
        [] { benchmark::DoNotOptimize(zelk::table::CheckTable(clean)); }, MergeFreedChunks);
}
BENCHMARK(BM_PairedCheckFindings)->Iterations(4)->Unit(benchmark::kMillisecond);

// --- the figures ----------------------------------------------------------------------------

struct Figure {
    const char* what;
    double target;  // 0: shown for reference, with no target
    const char* allocationCounter;  // also held to at most maxAllocations per call, when set
    double maxAllocations;
};

// In the order they are printed.
const std::vector<std::pair<std::string, Figure>>& Figures()
{
    static const std::vector<std::pair<std::string, Figure>> figures = {
        {"BM_PairedLoad", {"table load (100,000) / read + parse, document kept", 1.2, nullptr, 0}},
        {"BM_PairedLoadWithFree", {"the same, each freeing what it built", 0, nullptr, 0}},
        {"BM_PairedParseAndFree", {"read + parse + free / read + parse, document kept", 0, nullptr, 0}},
        {"BM_PairedLogActionHitSpread", {"LogAction hit, 100,000 names spread / map, same spread", 1.2, nullptr, 0}},
        {"BM_PairedLogActionHit", {"LogAction hot hit / unordered_map find (name, group)", 3.0, "project_allocs", 1}},
        {"BM_PairedLogActionHitNameOnly", {"LogAction hot hit / unordered_map find (name alone)", 0, nullptr, 0}},
        {"BM_PairedLookupChineseName", {"table hit, Chinese name and group / ASCII ones as long", 0, nullptr, 0}},
        {"BM_PairedSend", {"LogAction with send / the same by the plainest means", 1.05, nullptr, 0}},
        {"BM_PairedFaultReport", {"fault report / snprintf + CP_ACP to BSTR (no host calls)", 0, nullptr, 0}},
        {"BM_PairedFaultReportWithInterfaces", {"fault report / the same + the host-interface calls", 1.3, nullptr, 0}},
        {"BM_PairedCheckFindings", {"zelk-table check, 100,000 repeated entries / clean", 3.0, nullptr, 0}},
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
            const auto& figures = Figures();
            if (std::none_of(figures.begin(), figures.end(), [&](const auto& figure) { return figure.first == name; }))
                continue;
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
            const double projectNs = Median(counters["project_ns"]);
            const double baselineNs = Median(counters["baseline_ns"]);
            const bool millis = baselineNs >= 1e6;
            std::snprintf(notes, sizeof notes, "%.*f vs %.*f %s a call; allocations %.1f vs %.1f", millis ? 1 : 0,
                          millis ? projectNs / 1e6 : projectNs, millis ? 1 : 0, millis ? baselineNs / 1e6 : baselineNs,
                          millis ? "ms" : "ns", Median(counters["project_allocs"]),
                          Median(counters["baseline_allocs"]));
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
    // Without it, allocations would all read zero and their limits hold by default.
    if (!zelk::bench::heap::Available()) {
        std::fprintf(stderr, "zelk_bench: this build does not count the heap at malloc (only glibc builds do, where the program exports its malloc)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
