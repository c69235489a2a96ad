// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryPrefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Linux 5.14 added these; older C library headers lack the names.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

void Populate(const void* memory, std::size_t bytes, int advice) {
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (!memory || pageSize == 0 || bytes < pageSize) {
        return;
    }
    // madvise takes whole pages only; the partial pages at either end of a
    // block from the C library's allocator are left to fault as usual.
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (start + bytes) & ~(pageSize - 1);
    if (first < end) {
        // A failure (an older kernel, memory short) only means the pages
        // fault in one by one later, so it is not reported.
        ::madvise(reinterpret_cast<void*>(first), end - first, advice);
    }
}

}  // namespace

void MemoryPrefault::ForWriting(void* memory, std::size_t bytes) {
    Populate(memory, bytes, MADV_POPULATE_WRITE);
}

void MemoryPrefault::ForReading(const void* memory, std::size_t bytes) {
    Populate(memory, bytes, MADV_POPULATE_READ);
}
