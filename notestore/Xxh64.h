// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The XXH64 hash (seed 0) of bytes given piece by piece: a fingerprint of a
// page file that is quick enough to take of every page a renumbering moves,
// and tells files apart by their whole content. Not meant against someone
// who makes two files alike on purpose.
class Xxh64 {
public:
    Xxh64();
    void Add(const void* data, std::size_t size);
    std::uint64_t Digest() const;

private:
    void Stripe(const std::uint8_t* p);

    std::array<std::uint64_t, 4> lanes{};
    std::array<std::uint8_t, 32> pending{};
    std::size_t pendingSize = 0;
    std::uint64_t total = 0;
};
