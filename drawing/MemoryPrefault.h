// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Maps a large block of memory in one system call instead of one page fault
// per page. Worth it where a block is written or read whole straight away:
// in a virtual machine a page fault can cost ten microseconds, so the 2,000
// pages of a full-screen picture would take 20 ms to fault in one by one.
// Only the whole pages inside the block are mapped. Where the kernel cannot
// do it (before Linux 5.14) the pages fault in as they are touched, as
// before; nothing else changes.
class MemoryPrefault {
public:
    // Pages about to be written: private memory gets its own zeroed pages,
    // shared memory its pages allocated.
    static void ForWriting(void* memory, std::size_t bytes);
    // Pages about to be read that another process has written, such as a
    // shared-memory segment the X server filled.
    static void ForReading(const void* memory, std::size_t bytes);
};
