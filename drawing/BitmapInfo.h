// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The description of a bitmap: size, row length in bytes, pixel depth and
// the start of its pixel memory.
struct BitmapInfo {
    int type = 0;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    int planes = 1;
    int bitsPerPixel = 0;
    std::uint8_t* pixels = nullptr;
};
