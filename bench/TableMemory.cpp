// Heap of a 100,000-entry table: loaded with its index (what the client keeps) against the parsed
// Json::Value alone, both retained after the load and at its peak. Not a timing: one run, exact
// byte counts from the program's own operator new.
#include "Platform/Win32/Win32.h"

#include "BenchSupport.h"
#include "action_table/ActionTable.h"
#include "kelvo/FileSystem.h"

#include <json/json.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
long long s_live = 0;
long long s_peak = 0;
}

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    s_live += static_cast<long long>(malloc_usable_size(p));
    s_peak = std::max(s_peak, s_live);
    return p;
}
void operator delete(void* p) noexcept
{
    if (!p) return;
    s_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct Heap {
    long long retained;
    long long peak;
};

// What make() leaves on the heap while its result lives, and the most it held on the way.
template <class Make>
Heap Measure(Make make)
{
    const long long before = s_live;
    s_peak = s_live;
    auto kept = make();
    const Heap heap{s_live - before, s_peak - before};
    return heap;
}

}  // namespace

int main()
{
    const std::wstring path = zelk::bench::WriteTable(zelk::bench::kTableSize);
    const Heap parsed =
        Measure([&] { return std::make_unique<Json::Value>(zelk::bench::Parse(kelvo::FileUtility::Load(path))); });
    const Heap indexed = Measure([&] {
        auto table = std::make_unique<zelk::ActionTable>();
        table->Load(path);
        return table;
    });
    const double ratio = static_cast<double>(indexed.retained) / static_cast<double>(parsed.retained);
    std::printf("%-58s %10s %10s\n", "heap of a 100,000-entry table (MiB)", "retained", "peak");
    std::printf("%-58s %10.2f %10.2f\n", "parsed Json::Value alone", parsed.retained / 1048576.0, parsed.peak / 1048576.0);
    std::printf("%-58s %10.2f %10.2f\n", "loaded table with its index", indexed.retained / 1048576.0,
                indexed.peak / 1048576.0);
    std::printf("\n%-58s %7.2fx %13s %7s %6s\n", "table + index retained / parsed Json::Value", ratio, "", "<=1.10",
                ratio <= 1.10 ? "yes" : "NO");
    return 0;
}
