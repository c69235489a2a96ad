// SPDX-License-Identifier: GPL-3.0-or-later
#include "Xxh64.h"

#include <algorithm>
#include <cstring>

namespace {

// Fixed by the XXH64 algorithm: with any of them altered, digests no longer match those of other
// implementations.
constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ULL;

// `bits` must be 1 to 63: with 0 the right shift would be by the full 64 bits, which is undefined.
std::uint64_t RotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t Read64(const std::uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // One load: the hash reads little-endian words.
    std::uint64_t value;
    // Copied rather than read through a cast pointer, because `p` may have any alignment.
    std::memcpy(&value, p, sizeof value);
    return value;
#else
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
#endif
}

std::uint32_t Read32(const std::uint8_t* p) {
    // Widened before the shift: a byte is promoted to int, and one of 128 or more shifted by 24
    // would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Round(std::uint64_t accumulator, std::uint64_t input) {
    accumulator += input * P2;
    accumulator = RotateLeft(accumulator, 31);
    return accumulator * P1;
}

std::uint64_t MergeRound(std::uint64_t accumulator, std::uint64_t lane) {
    accumulator ^= Round(0, lane);
    return accumulator * P1 + P4;
}

}  // namespace

// The starting lanes for seed 0; the sums and 0 - P1 wrap modulo 2^64, as the algorithm wants.
Xxh64::Xxh64() : lanes{P1 + P2, P2, 0, 0 - P1} {}

void Xxh64::Stripe(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        lanes[static_cast<std::size_t>(i)] =
            Round(lanes[static_cast<std::size_t>(i)], Read64(p + 8 * i));
    }
}

// The digest depends on the bytes, not on how they are cut into calls. After 20 bytes, a call with
// 50 uses 12 to fill `pending` and hashes that stripe, hashes one more straight from the input,
// and keeps the last 6.
void Xxh64::Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    total += size;
    if (pendingSize > 0) {
        const std::size_t take = std::min(size, pending.size() - pendingSize);
        std::memcpy(pending.data() + pendingSize, p, take);
        pendingSize += take;
        p += take;
        size -= take;
        // The input is used up. Going on would reach the copy at the end, which sets pendingSize
        // anew and would lose the bytes gathered so far.
        if (pendingSize < pending.size()) {
            return;
        }
        Stripe(pending.data());
        pendingSize = 0;
    }
    // The lanes in locals: stored into the object at every stripe, they
    // could be written through the bytes being read, as far as the
    // compiler knows, and would be loaded again each time.
    std::uint64_t lane0 = lanes[0];
    std::uint64_t lane1 = lanes[1];
    std::uint64_t lane2 = lanes[2];
    std::uint64_t lane3 = lanes[3];
    for (; size >= 32; p += 32, size -= 32) {
        lane0 = Round(lane0, Read64(p));
        lane1 = Round(lane1, Read64(p + 8));
        lane2 = Round(lane2, Read64(p + 16));
        lane3 = Round(lane3, Read64(p + 24));
    }
    lanes = {lane0, lane1, lane2, lane3};
    // Fewer than 32 bytes are left here, so between calls `pending` is never full; Digest relies
    // on that.
    std::memcpy(pending.data(), p, size);
    pendingSize = size;
}

// Works on copies and changes nothing, so more bytes may be added afterwards and the digest taken
// again.
std::uint64_t Xxh64::Digest() const {
    std::uint64_t hash;
    // Below 32 bytes no stripe has been hashed and the lanes hold only their starting values, so
    // they are left out.
    if (total >= 32) {
        hash = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
               RotateLeft(lanes[3], 18);
        for (std::uint64_t lane : lanes) {
            hash = MergeRound(hash, lane);
        }
    } else {
        hash = P5;
    }
    hash += total;
    const std::uint8_t* p = pending.data();
    std::size_t left = pendingSize;
    // The tail goes in as words of 8, then at most one of 4, then single bytes: 23 bytes are two
    // words, one of 4 and three bytes.
    for (; left >= 8; p += 8, left -= 8) {
        hash ^= Round(0, Read64(p));
        hash = RotateLeft(hash, 27) * P1 + P4;
    }
    if (left >= 4) {
        hash ^= static_cast<std::uint64_t>(Read32(p)) * P1;
        hash = RotateLeft(hash, 23) * P2 + P3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) {
        hash ^= *p * P5;
        hash = RotateLeft(hash, 11) * P1;
    }
    // The final mixing spreads the high bits into the low ones, so that a late change in the input
    // reaches the whole result.
    hash ^= hash >> 33;
    hash *= P2;
    hash ^= hash >> 29;
    hash *= P3;
    hash ^= hash >> 32;
    return hash;
}
