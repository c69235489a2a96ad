// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "Colour.h"

// The tint of the paper for one colour and opacity: what each byte value of
// each channel becomes, v × keep + c × take, truncated, with take =
// opacity / 100 (the identity below 1), and what the tint drops: for each
// channel, which of the values that become the same one the picture held,
// counted from the smallest. The tables are the rule; TintRow computes the
// same bytes several pixels at a time where that is shown to agree with them.
class TintTable {
public:
    TintTable(COLORREF colour, int opacity);

    // The tinted word (0xFFRRGGBB) of a picture's word.
    std::uint32_t operator()(std::uint32_t word) const {
        return 0xFF000000u | std::uint32_t{value[2][(word >> 16) & 0xFF]} << 16 |
               std::uint32_t{value[1][(word >> 8) & 0xFF]} << 8 | value[0][word & 0xFF];
    }
    // What the tint drops of a picture's word, `Bits` per channel, blue lowest.
    std::uint32_t Dropped(std::uint32_t word) const {
        return dropped[2][(word >> 16) & 0xFF] | dropped[1][(word >> 8) & 0xFF] |
               dropped[0][word & 0xFF];
    }
    // The picture's word from its tinted word and what the tint dropped.
    std::uint32_t Picture(std::uint32_t tinted, std::uint32_t kept) const;

    int Bits() const { return bits; }
    // What one pixel keeps, the three channels' bits side by side.
    int PixelBits() const { return pixelBits; }
    // Bytes of kept bits for a row of `width` pixels.
    std::size_t RowBytes(int width) const {
        return (static_cast<std::size_t>(width) * pixelBits + 7) / 8;
    }
    // The kept bits of pixel `x` of a row packed by TintRow.
    static std::uint32_t KeptAt(const std::uint8_t* row, int x, int pixelBits);

    // One row of `count` pixels of the picture into the paper and its kept
    // bits, packed lowest bits first into RowBytes(count) bytes. This runs
    // over the whole screen at every start, so it takes eight pixels a step
    // where the processor has AVX2, four where it has SSE2, when Wide.
    // `out` may be `in`: each pixel is read before it is written.
    void TintRow(const std::uint32_t* in, std::uint32_t* out, std::uint8_t* kept, int count) const;
    // The same through the tables, a pixel at a time: where the faster way
    // does not agree with them and where SSE2 is missing.
    void TintRowByTable(const std::uint32_t* in, std::uint32_t* out, std::uint8_t* kept,
                        int count) const;
    // Whether TintRow takes several pixels a step for this tint.
    bool Wide() const { return wide; }

private:
    std::uint8_t value[3][256];
    std::uint8_t first[3][256] = {};
    std::uint32_t dropped[3][256];
    int bits = 0;
    int pixelBits = 0;
    // v × (100 - opacity) + c × opacity is the byte times 100 plus a rest;
    // the tables agree with that for every byte and channel (true for most
    // colours and opacities; the doubles of the rule land just below a
    // whole number for a few) and opacity is 1..99.
    bool wide = false;
    int opacity = 0;
    int channel[3] = {};
};
