// operator new replaced for a whole test program: it counts the allocations and fails a chosen
// one, as an exhausted heap would (the new-handler runs, then the allocation is tried again; with
// no handler, std::bad_alloc). Linked only into the programs that sweep allocations
// (zelk_counting_allocator); POSIX sweeps fork a child per failed allocation.
#pragma once

namespace zelk::test {

extern bool g_countAllocations;  // allocations are counted (and may fail) only while this is true
extern long g_allocations;       // allocations counted so far
extern long g_failAllocation;    // the counted allocation that fails; 0: none

}  // namespace zelk::test
