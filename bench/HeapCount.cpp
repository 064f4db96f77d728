#include "HeapCount.h"

#include <atomic>
#include <new>

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace zelk::bench::heap {
namespace {

std::atomic<bool> s_counting{false};
std::atomic<long> s_allocations{0};
std::atomic<long long> s_live{0};
std::atomic<long long> s_peak{0};

#if defined(__GLIBC__)
void Allocated(void* p)
{
    if (!p || !s_counting.load(std::memory_order_relaxed)) return;
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    const long long live =
        s_live.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
        static_cast<long long>(malloc_usable_size(p));
    long long peak = s_peak.load(std::memory_order_relaxed);
    while (live > peak && !s_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

// The usable size of a block, when counting; 0 otherwise.
long long CountedSize(void* p)
{
    return p && s_counting.load(std::memory_order_relaxed) ? static_cast<long long>(malloc_usable_size(p)) : 0;
}

void Freed(long long usableBytes)
{
    if (!s_counting.load(std::memory_order_relaxed)) return;
    s_live.fetch_sub(usableBytes, std::memory_order_relaxed);
}
#endif

}  // namespace

// Asked of the program as built: a replacement that the shared libraries do not see would count
// nothing and show every figure as zero.
bool Available()
{
#if defined(__GLIBC__)
    const bool was = s_counting.exchange(true);
    const long before = Allocations();
    // From a shared library (the standard library's operator new), not this program's own call.
    void* volatile probe = ::operator new(1);
    ::operator delete(probe);
    s_counting.store(was);
    return Allocations() != before;
#else
    return false;
#endif
}

void Count(bool on) { s_counting.store(on, std::memory_order_relaxed); }
long Allocations() { return s_allocations.load(std::memory_order_relaxed); }
long long LiveBytes() { return s_live.load(std::memory_order_relaxed); }
long long PeakBytes() { return s_peak.load(std::memory_order_relaxed); }
void ResetPeak() { s_peak.store(s_live.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace zelk::bench::heap

#if defined(__GLIBC__)
namespace {

int ZelkAllocationRefused() { return 0; }
void ZelkAllocated(void* block) { zelk::bench::heap::Allocated(block); }
long long ZelkReleasing(void* block) { return zelk::bench::heap::CountedSize(block); }
void ZelkReleased(long long usableBytes) { zelk::bench::heap::Freed(usableBytes); }

}  // namespace

#  include "GlibcAllocator.h"
#endif
