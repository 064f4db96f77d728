#include "HeapCount.h"

#include <atomic>
#include <new>

#if defined(__GLIBC__)
#  include <malloc.h>
#  include <unistd.h>

#  include <cerrno>
#  include <cstdlib>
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

void Freed(void* p)
{
    if (const long long size = CountedSize(p)) Freed(size);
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
// glibc's own allocator, under the names it exports for programs that replace malloc. The
// replacements are seen from the shared libraries only when the program exports them, whatever
// visibility the build gives its own symbols.
#  define ZELK_BENCH_REPLACED __attribute__((visibility("default")))
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

using zelk::bench::heap::Allocated;
using zelk::bench::heap::CountedSize;
using zelk::bench::heap::Freed;

ZELK_BENCH_REPLACED void* malloc(std::size_t size) noexcept
{
    void* p = __libc_malloc(size);
    Allocated(p);
    return p;
}

ZELK_BENCH_REPLACED void free(void* p) noexcept
{
    Freed(p);
    __libc_free(p);
}

ZELK_BENCH_REPLACED void* calloc(std::size_t count, std::size_t size) noexcept
{
    void* p = __libc_calloc(count, size);
    Allocated(p);
    return p;
}

ZELK_BENCH_REPLACED void* realloc(void* p, std::size_t size) noexcept
{
    // Counted as the old block freed and a new one handed out, whether or not it moved; a
    // failed call leaves the old block as it was.
    const long long before = CountedSize(p);
    void* moved = __libc_realloc(p, size);
    if (!moved && size != 0) return moved;
    Freed(before);
    Allocated(moved);
    return moved;
}

ZELK_BENCH_REPLACED void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    void* p = __libc_memalign(alignment, size);
    Allocated(p);
    return p;
}

ZELK_BENCH_REPLACED void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

ZELK_BENCH_REPLACED int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p && size != 0) return ENOMEM;
    *out = p;
    return 0;
}

ZELK_BENCH_REPLACED void* valloc(std::size_t size) noexcept { return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size); }

ZELK_BENCH_REPLACED void* pvalloc(std::size_t size) noexcept
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
}
#endif
