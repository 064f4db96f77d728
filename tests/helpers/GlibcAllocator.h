/* Replaces the C allocator of a program (or of a preloaded library), glibc only, with calls
 * of glibc's own allocator under the names it exports for that (__libc_malloc, ...), so that a
 * test or a benchmark sees every block the program and its shared libraries allocate and free.
 * For C and C++. Include it in one file, after defining its four hooks:
 *   static int ZelkAllocationRefused(void);       nonzero: this allocation fails, as on an
 *                                                 exhausted heap (null, or ENOMEM)
 *   static void ZelkAllocated(void* block);       a block handed out (never null)
 *   static long long ZelkReleasing(void* block);  a block about to be freed or reallocated (may
 *                                                 be null); what ZelkReleased then gets
 *   static void ZelkReleased(long long token);    it is gone (a failed realloc keeps it)
 * Test and benchmark builds only; never part of what ships. */
#ifndef ZELK_GLIBC_ALLOCATOR_H
#define ZELK_GLIBC_ALLOCATOR_H

#include <errno.h>
#include <stddef.h>
#include <unistd.h>

#ifdef __cplusplus
#  define ZELK_ALLOCATOR_NOEXCEPT noexcept
extern "C" {
#else
#  define ZELK_ALLOCATOR_NOEXCEPT
#endif

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

/* Seen from the shared libraries only when exported, whatever visibility the build gives. */
#define ZELK_REPLACED __attribute__((visibility("default")))

static void* ZelkHandedOut(void* block)
{
    if (block) ZelkAllocated(block);
    return block;
}

ZELK_REPLACED void* malloc(size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    if (ZelkAllocationRefused()) {
        errno = ENOMEM;
        return NULL;
    }
    return ZelkHandedOut(__libc_malloc(size));
}

ZELK_REPLACED void* calloc(size_t count, size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    if (ZelkAllocationRefused()) {
        errno = ENOMEM;
        return NULL;
    }
    return ZelkHandedOut(__libc_calloc(count, size));
}

/* The old block freed and a new one handed out, whether or not it moved. */
ZELK_REPLACED void* realloc(void* block, size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    long long token;
    void* moved;
    if (ZelkAllocationRefused()) {
        errno = ENOMEM;
        return NULL;
    }
    token = ZelkReleasing(block);
    moved = __libc_realloc(block, size);
    if (!moved && size != 0) return NULL;
    ZelkReleased(token);
    return ZelkHandedOut(moved);
}

ZELK_REPLACED void free(void* block) ZELK_ALLOCATOR_NOEXCEPT
{
    const long long token = ZelkReleasing(block);
    __libc_free(block);
    ZelkReleased(token);
}

ZELK_REPLACED void* memalign(size_t alignment, size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    if (ZelkAllocationRefused()) {
        errno = ENOMEM;
        return NULL;
    }
    return ZelkHandedOut(__libc_memalign(alignment, size));
}

ZELK_REPLACED void* aligned_alloc(size_t alignment, size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    return memalign(alignment, size);
}

ZELK_REPLACED int posix_memalign(void** out, size_t alignment, size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    void* block;
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    block = memalign(alignment, size);
    if (!block && size != 0) return ENOMEM;
    *out = block;
    return 0;
}

ZELK_REPLACED void* valloc(size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    return memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

ZELK_REPLACED void* pvalloc(size_t size) ZELK_ALLOCATOR_NOEXCEPT
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return memalign(page, (size + page - 1) / page * page);
}

#ifdef __cplusplus
}
#endif

#endif
