// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCount.h"

#include <atomic>
#include <cstddef>

// The C library's own allocator under its internal names, which glibc
// exports for programs that wrap malloc.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Count() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}

namespace bench {

void StartCountingAllocations() {
    allocations.store(0);
    counting.store(true);
}

long StopCountingAllocations() {
    counting.store(false);
    return allocations.load();
}

}  // namespace bench
