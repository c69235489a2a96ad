// SPDX-License-Identifier: GPL-3.0-or-later
#include "PixelMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

std::size_t SparseBytes(std::size_t bytes) {
    const std::size_t page = PixelMemory::PageSize();
    return (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
}

// The page table's word for each page of `pages` pages from `memory`, from
// /proc/self/pagemap; false where it cannot be read.
bool PageWords(const std::uint8_t* memory, std::size_t pages, std::vector<std::uint64_t>& words) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    words.resize(pages);
    const auto first = reinterpret_cast<std::uintptr_t>(memory) / PixelMemory::PageSize();
    const std::size_t length = pages * sizeof(std::uint64_t);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, reinterpret_cast<char*>(words.data()) + done, length - done,
                                  static_cast<off_t>(first * sizeof(std::uint64_t) + done));
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == length;
}

// A page with memory of its own: present and mapped only here. The
// kernel's shared zero page, which serves reads of pages never written, is
// present but never counted as exclusive.
bool HoldsMemory(std::uint64_t word) {
    constexpr std::uint64_t PRESENT = std::uint64_t{1} << 63;
    constexpr std::uint64_t EXCLUSIVE = std::uint64_t{1} << 56;
    return (word & PRESENT) && (word & EXCLUSIVE);
}

}  // namespace

std::size_t PixelMemory::PageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::uint8_t* PixelMemory::AllocateSparse(std::size_t bytes) {
    const std::size_t mapped = SparseBytes(bytes);
    void* area =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_NOHUGEPAGE
    // Where transparent huge pages are always on, one dot would take 2 MB.
    ::madvise(area, mapped, MADV_NOHUGEPAGE);
#endif
    return static_cast<std::uint8_t*>(area);
}

void PixelMemory::ReleaseSparse(std::uint8_t* memory, std::size_t bytes) {
    if (memory) {
        ::munmap(memory, SparseBytes(bytes));
    }
}

void PixelMemory::GiveBack(std::uint8_t* memory, std::size_t bytes) {
    if (memory) {
        // Private anonymous pages read as zeros again after this.
        ::madvise(memory, SparseBytes(bytes), MADV_DONTNEED);
    }
}

std::size_t PixelMemory::ResidentBytes(const std::uint8_t* memory, std::size_t bytes) {
    const std::size_t page = PageSize();
    const std::size_t pages = SparseBytes(bytes) / page;
    std::vector<std::uint64_t> words;
    if (!memory || !PageWords(memory, pages, words)) {
        return 0;
    }
    std::size_t held = 0;
    for (const std::uint64_t word : words) {
        held += HoldsMemory(word) ? page : 0;
    }
    return held;
}

bool PixelMemory::IsZero(const std::uint8_t* memory, std::size_t bytes) {
    // A page with ink mostly shows it early: looked at 64 bytes at a time.
    const auto* words = reinterpret_cast<const std::uint64_t*>(memory);
    const std::size_t count = bytes / 8;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            any |= words[i + k];
        }
        if (any != 0) {
            return false;
        }
    }
    std::uint64_t any = 0;
    for (; i < count; ++i) {
        any |= words[i];
    }
    for (std::size_t b = count * 8; b < bytes; ++b) {
        any |= memory[b];
    }
    return any == 0;
}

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
    return Block(bytes == 0 ? nullptr : Allocate(bytes), Releaser{bytes, false});
}

PixelMemory::Block PixelMemory::AllocateSparseBlock(std::size_t bytes) {
    return Block(AllocateSparse(bytes), Releaser{bytes, true});
}
