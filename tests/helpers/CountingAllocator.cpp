/*
 * Replaces the global operator new and delete for the program it is linked into. The forms of new
 * lead to Allocate, which counts, fails on demand or calls malloc; the forms of delete call free,
 * so the two sides must change together.
 */
#include "CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace zelk::test {

bool g_countAllocations = false;
long g_allocations = 0;
long g_failAllocation = 0;

}  // namespace zelk::test

namespace {

void* Allocate(std::size_t size)
{
    using namespace zelk::test;
    for (;;) {
        // Attempts are counted, not requests: with g_failAllocation at 3 the third attempt fails,
        // and the retry after the handler is number 4 and reaches malloc.
        const bool fail = g_countAllocations && ++g_allocations == g_failAllocation;
        if (!fail) {
            // malloc(0) may return null, which would look like exhaustion, so an empty request
            // takes one byte.
            if (void* p = std::malloc(size ? size : 1)) return p;
        }
        // As the standard operator new does: the handler runs, then the allocation is tried again.
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
