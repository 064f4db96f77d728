// The heap of a benchmark program, counted at malloc itself: the program replaces malloc, free,
// calloc, realloc and the aligned forms with glibc's own entry points behind a count, so every
// block is seen whoever asks for it (JsonCpp's strings come from malloc, operator new from malloc
// too). Counting is off until Count(true); elsewhere than glibc nothing is counted.
#pragma once

#include <cstddef>

namespace zelk::bench::heap {

// Whether this build counts at all (glibc only, and only when the replacement took effect).
bool Available();

// Starts or stops counting. Blocks freed while counting that were allocated before it make the
// live figure smaller: turn it on before what is measured is allocated.
void Count(bool on);

// Blocks handed out while counting (malloc, calloc, realloc, the aligned forms).
long Allocations();
// Usable bytes of the blocks handed out and not yet freed while counting, and the most of that
// since the last ResetPeak.
long long LiveBytes();
long long PeakBytes();
void ResetPeak();

}  // namespace zelk::bench::heap
