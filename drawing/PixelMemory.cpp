// SPDX-License-Identifier: GPL-3.0-or-later
#include "PixelMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

std::size_t MappedBytes(std::size_t bytes) {
    // Whole huge pages, so that the last part of the block is one too,
    // where that costs little more memory (a full-screen picture: 94 KB of
    // 8 MB). Otherwise the last part stays in small pages: a huge page
    // holds all of its 2 MB once touched.
    constexpr std::size_t SMALL_PAGE = 4096;
    const std::size_t huge = (bytes + PixelMemory::HUGE_PAGE - 1) & ~(PixelMemory::HUGE_PAGE - 1);
    const std::size_t small = (bytes + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
    return huge - small <= PixelMemory::HUGE_PAGE / 8 ? huge : small;
}

}  // namespace

std::uint8_t* PixelMemory::Allocate(std::size_t bytes) {
    if (bytes < HUGE_PAGE) {
        // calloc leaves fresh pages from the system as they come, already
        // zero, where a zeroing loop would touch every one of them.
        void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (!memory) {
            throw std::bad_alloc();
        }
        return static_cast<std::uint8_t*>(memory);
    }
    const std::size_t mapped = MappedBytes(bytes);
    // One huge page more than needed, so that an aligned block fits; the
    // ends outside it are given back at once. Fresh anonymous pages are zero.
    const std::size_t reserved = mapped + HUGE_PAGE;
    void* area =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~std::uintptr_t{HUGE_PAGE - 1};
    if (aligned > start) {
        ::munmap(area, aligned - start);
    }
    const std::uintptr_t end = start + reserved;
    if (end > aligned + mapped) {
        ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    }
    auto* block = reinterpret_cast<std::uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
    // Refused where the kernel has no transparent huge pages: the block then
    // works in small pages.
    ::madvise(block, mapped, MADV_HUGEPAGE);
#endif
    return block;
}

void PixelMemory::Release(std::uint8_t* memory, std::size_t bytes) {
    if (!memory) {
        return;
    }
    if (bytes < HUGE_PAGE) {
        std::free(memory);
        return;
    }
    ::munmap(memory, MappedBytes(bytes));
}

PixelMemory::Block PixelMemory::AllocateBlock(std::size_t bytes) {
    return Block(bytes == 0 ? nullptr : Allocate(bytes), Releaser{bytes});
}
