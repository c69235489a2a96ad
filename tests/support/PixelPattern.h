// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Exact-pixel checks drawn as text: each pixel becomes one character from a
// legend of colours, so a failing test prints the picture it got.

#include <map>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Colour.h"

using Legend = std::map<COLORREF, char>;

inline std::vector<std::string> PixelPattern(const Bitmap& bitmap, const Legend& legend, int x0 = 0,
                                             int y0 = 0, int width = -1, int height = -1) {
    if (width < 0) {
        width = bitmap.Width() - x0;
    }
    if (height < 0) {
        height = bitmap.Height() - y0;
    }
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + height; ++y) {
        std::string row;
        for (int x = x0; x < x0 + width; ++x) {
            const auto found = legend.find(bitmap.Pixel(x, y));
            row += found == legend.end() ? '?' : found->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// Fills every pixel of `bitmap` with `colour`.
inline void FillBitmap(Bitmap& bitmap, COLORREF colour) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            bitmap.SetPixel(x, y, colour);
        }
    }
}
