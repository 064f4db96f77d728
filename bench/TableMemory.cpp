// Heap of a 100,000-entry table: loaded with its index (what the client keeps) against the parsed
// Json::Value alone, both retained after the load and at its peak. Not a timing: one run, exact
// byte counts of every block the program takes from malloc (see HeapCount.h), with glibc's own
// account (mallinfo2) of the retained bytes beside them as a check.
#include "Platform/Win32/Win32.h"

#include "BenchSupport.h"
#include "HeapCount.h"
#include "action_table/ActionTable.h"
#include "kelvo/FileSystem.h"

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace {

namespace heap = zelk::bench::heap;

struct Heap {
    long long retained;  // usable bytes of the blocks still held
    long long peak;
    long allocations;
    long long accounted;  // glibc's own count of the retained bytes, chunk headers included
};

long long Accounted()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

// What make() leaves on the heap while its result lives, and the most it held on the way.
template <class Make>
Heap Measure(Make make)
{
    const long long before = heap::LiveBytes();
    const long allocationsBefore = heap::Allocations();
    const long long accountedBefore = Accounted();
    heap::ResetPeak();
    auto kept = make();
    return Heap{heap::LiveBytes() - before, heap::PeakBytes() - before, heap::Allocations() - allocationsBefore,
                Accounted() - accountedBefore};
}

double MiB(long long bytes) { return static_cast<double>(bytes) / 1048576.0; }

void Print(const char* what, const Heap& heap)
{
    std::printf("%-44s %10.2f %10.2f %12ld %12.2f\n", what, MiB(heap.retained), MiB(heap.peak), heap.allocations,
                MiB(heap.accounted));
}

}  // namespace

int main()
{
    if (!heap::Available()) {
        std::fprintf(stderr, "heap figures: this build does not count the heap at malloc (only glibc builds do, where the program exports its malloc)\n");
        return 1;
    }
    const std::wstring path = zelk::bench::WriteTable(zelk::bench::kTableSize);
    heap::Count(true);
    const Heap parsed =
        Measure([&] { return std::make_unique<Json::Value>(zelk::bench::Parse(kelvo::FileUtility::Load(path))); });
    const Heap indexed = Measure([&] {
        auto table = std::make_unique<zelk::ActionTable>();
        table->Load(path);
        return table;
    });
    heap::Count(false);

    std::printf("%-44s %10s %10s %12s %12s\n", "heap of a 100,000-entry table", "retained", "peak", "allocations",
                "mallinfo2");
    std::printf("%-44s %10s %10s %12s %12s\n", "(every malloc counted; MiB)", "", "", "", "retained");
    Print("parsed Json::Value alone (read + parse)", parsed);
    Print("loaded table with its index", indexed);
    const double ratio = static_cast<double>(indexed.retained) / static_cast<double>(parsed.retained);
    const double peakRatio = static_cast<double>(indexed.peak) / static_cast<double>(parsed.peak);
    std::printf("\n%-58s %8s %13s %7s %6s\n", "figure", "ratio", "", "target", "holds");
    std::printf("%-58s %7.2fx %13s %7s %6s\n", "table + index retained / parsed Json::Value retained", ratio, "",
                "<=0.20", ratio <= 0.20 ? "yes" : "NO");
    std::printf("%-58s %7.2fx %13s %7s %6s\n", "peak while loading / peak of read + parse", peakRatio, "", "-", "-");
    return 0;
}
