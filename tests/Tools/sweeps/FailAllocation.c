/* Preloaded into a program under test (LD_PRELOAD; glibc only): counts the heap allocations its
 * main makes, and fails the Nth one as an exhausted heap would (null, errno ENOMEM). What runs
 * before main (loading the libraries, their static objects) and after it is neither counted nor
 * failed, unless ZELK_FAIL_FROM_LOAD=1: then counting starts when this library is loaded, before
 * the static objects of the program and of the libraries loaded after it. Built for the tests
 * only; never part of what ships.
 *   ZELK_FAIL_ALLOCATION=N     fail allocation N (from 1); absent or 0: none
 *   ZELK_FAIL_FROM_LOAD=1      count from this library's load, not from main
 *   ZELK_ALLOCATION_COUNT=path when main returns, write the number of allocations to path */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int s_counting = 0;
static long s_count = 0;
static long s_failAt = 0;

/* Whether this allocation is the one to fail. */
static int ZelkAllocationRefused(void)
{
    if (!s_counting) return 0;
    return ++s_count == s_failAt;
}
static void ZelkAllocated(void* block) { (void)block; }
static long long ZelkReleasing(void* block)
{
    (void)block;
    return 0;
}
static void ZelkReleased(long long token) { (void)token; }

#include "GlibcAllocator.h"

typedef int (*MainFunction)(int, char**, char**);
static MainFunction s_main;

static void StartCounting(void)
{
    const char* failAt = getenv("ZELK_FAIL_ALLOCATION");
    s_failAt = failAt ? atol(failAt) : 0;
    s_counting = 1;
}

__attribute__((constructor(101))) static void CountFromLoad(void)
{
    const char* fromLoad = getenv("ZELK_FAIL_FROM_LOAD");
    if (fromLoad && strcmp(fromLoad, "1") == 0) StartCounting();
}

static int CountedMain(int argc, char** argv, char** envp)
{
    const char* countFile = getenv("ZELK_ALLOCATION_COUNT");
    int result;
    if (!s_counting) StartCounting();
    result = s_main(argc, argv, envp);
    s_counting = 0;
    if (countFile) {
        char text[32];
        const int fd = open(countFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int length = snprintf(text, sizeof text, "%ld\n", s_count);
        if (fd >= 0) {
            if (write(fd, text, (size_t)length) != length) result = 99;
            close(fd);
        }
    }
    return result;
}

typedef int (*StartMain)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

/* glibc calls main from here: the program's main is wrapped so that counting covers it alone. */
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd)
{
    /* dlsym hands out a function's address as an object pointer; POSIX makes the conversion good. */
    StartMain real;
    void* const found = dlsym(RTLD_NEXT, "__libc_start_main");
    memcpy(&real, &found, sizeof real);
    s_main = main;
    return real(CountedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
