// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts the heap allocations (malloc, calloc, realloc, and with them every
// operator new) made between StartCountingAllocations and
// StopCountingAllocations, in any thread. Linked into a benchmark program,
// its allocation functions stand in for the C library's.
namespace bench {

void StartCountingAllocations();
long StopCountingAllocations();

}  // namespace bench
