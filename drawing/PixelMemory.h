// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Zeroed memory for pictures. A block of a full-screen picture's size is
// mapped on its own, on huge-page boundaries, and offered to the kernel for
// transparent huge pages: then a few faults of 2 MB map it instead of 2,000
// of 4 KB, and the processor needs a few address translations for it
// instead of thousands. In a virtual machine each first touch of a 4 KB page
// can trap to the host, which made writing a fresh 8 MB picture take 11 ms
// against half a millisecond in huge pages. Smaller blocks come from the C
// library. Where the kernel gives no huge pages the block works the same,
// in small ones.
class PixelMemory {
public:
    // From this size up a block gets a mapping of its own.
    static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

    // `bytes` of zeros (at least one byte is allocated); throws
    // std::bad_alloc when there is no memory.
    static std::uint8_t* Allocate(std::size_t bytes);
    // Gives back a block from Allocate of the same size.
    static void Release(std::uint8_t* memory, std::size_t bytes);

    // `bytes` of zeros in a mapping of their own in small pages only, never
    // huge ones: a page is given memory only when first written, so a block
    // written in a few places costs a few pages. Reading a page never
    // written costs none (the kernel's shared zero page stands in).
    static std::uint8_t* AllocateSparse(std::size_t bytes);
    static void ReleaseSparse(std::uint8_t* memory, std::size_t bytes);
    // Makes whole pages of a sparse block zero again and gives their memory
    // back.
    static void GiveBack(std::uint8_t* memory, std::size_t bytes);
    // The bytes of the sparse block's pages that hold memory of their own;
    // 0 where the system does not say.
    static std::size_t ResidentBytes(const std::uint8_t* memory, std::size_t bytes);
    // True when all `bytes` are zero.
    static bool IsZero(const std::uint8_t* memory, std::size_t bytes);
    static std::size_t PageSize();

    // Gives a block back when its owner goes.
    struct Releaser {
        std::size_t bytes = 0;
        bool sparse = false;
        // Memory someone else owns (see Bitmap::WrapScreen): nothing to give.
        bool borrowed = false;
        void operator()(std::uint8_t* memory) const {
            if (borrowed) {
                return;
            }
            if (sparse) {
                ReleaseSparse(memory, bytes);
            } else {
                Release(memory, bytes);
            }
        }
    };
    using Block = std::unique_ptr<std::uint8_t[], Releaser>;
    // Allocate, owned; an empty block for 0 bytes.
    static Block AllocateBlock(std::size_t bytes);
    // AllocateSparse, owned.
    static Block AllocateSparseBlock(std::size_t bytes);
};
