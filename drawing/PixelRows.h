// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Rows of pixels between the two layouts: 24-bit (blue, green, red bytes)
// and screen words (0xFFRRGGBB). Every page read or written goes through
// these, a full screen's two million pixels at a time, so on x86-64 they
// use SSSE3's byte shuffle where the processor has it, 16 pixels a step,
// and between 24-bit pixels and ink words AVX-512's byte permute (VBMI),
// 16 pixels in one instruction.
class PixelRows {
public:
    // The widest steps taken: each way is the same pixel for pixel, so that
    // the tests can check the narrower ways on a processor with the widest.
    // Unless limited, the widest the processor has.
    enum class Steps { Plain, Ssse3, Avx512Vbmi };
    static void LimitSteps(Steps widest);
    // `count` pixels of `in` into words with the alpha byte set.
    static void Dib24ToScreen(const std::uint8_t* in, std::uint32_t* out, int count);
    // `count` words into 24-bit pixels; the alpha bytes are dropped. Nothing
    // past the row's `count` × 3 bytes is written.
    static void ScreenToDib24(const std::uint32_t* in, std::uint8_t* out, int count);

    // The same between 24-bit pixels and ink words (see InkFromScreenWord),
    // for page files read into and written from an ink layer in one pass.
    // Words equal to `alsoNoInk` come out as no ink (zero) too. Returns the
    // words written or-ed together: zero when the row holds no ink.
    static std::uint32_t Dib24ToInk(const std::uint8_t* in, std::uint32_t* out, int count,
                                    std::uint32_t alsoNoInk);
    static void InkToDib24(const std::uint32_t* in, std::uint8_t* out, int count);
    // `count` pixels of no ink (the key colour) in 24 bits.
    static void NoInkToDib24(std::uint8_t* out, int count);
};
