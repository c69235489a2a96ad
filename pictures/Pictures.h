// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <array>
#include <memory>

#include "Bitmap.h"
#include "Colour.h"

// The note program's numbered pictures: the tool palette's pages, size
// samples, ink pots and note swatches, and the program icon. Each is drawn
// here on a KeyColour (magenta) ground, which every copy of it leaves out.
//
// A picture can be drawn a whole number of times its size for large
// screens; it is drawn again at that size rather than enlarged, so edges and
// letters stay sharp, and it stays free of blended colours so that magenta
// marks exactly the transparent pixels.
class Pictures {
public:
    // The palette's page pictures by page shown: none, size, ink, note.
    static constexpr std::array<int, 4> PAGES = {163, 153, 155, 156};
    // Size samples 1..4 (entry 0 unused): strokes of width 1, 2, 3 and 5.
    static constexpr std::array<int, 5> SIZE_SAMPLES = {0, 145, 146, 147, 148};
    // Ink pots 1..9 in the order of the program's inks (entry 0 unused).
    static constexpr std::array<int, 10> INK_POTS = {0,   157, 158, 159, 160,
                                                     164, 165, 161, 166, 162};
    // Note swatches 1..4 (entry 0 unused).
    static constexpr std::array<int, 5> NOTE_SWATCHES = {0, 175, 176, 177, 178};

    static constexpr QSize PAGE_SIZE{196, 154};
    static constexpr QSize SIZE_SAMPLE_SIZE{116, 25};
    static constexpr QSize INK_POT_SIZE{32, 32};
    static constexpr QSize NOTE_SWATCH_SIZE{42, 42};

    // The colours the pictures show: the inks 1..9 and note colours 1..4
    // (entry 0 unused), and the widths of the size samples.
    static constexpr std::array<COLORREF, 10> INK_COLOURS = {0,        0x0000FF, 0x007FFF, 0x58DEFE,
                                                             0xFF0000, 0x939101, 0x4EDAAB, 0x000000,
                                                             0xB2B2B2, 0xFFFFFF};
    static constexpr std::array<COLORREF, 5> NOTE_COLOURS = {0, 0x58DEFE, 0xA1510A, 0x007FFF,
                                                             0xB2B2B2};
    static constexpr std::array<int, 5> SAMPLE_WIDTHS = {0, 1, 2, 3, 5};

    // The size of picture `number` at scale 1; empty for an unknown number.
    static QSize SizeOf(int number);
    // Picture `number` drawn `scale` (at least 1) times its size, as 32-bit
    // pixels (QImage::Format_RGB32) with KeyColour where it is transparent;
    // a null image for an unknown number.
    static QImage Load(int number, int scale = 1);
    // The same as a screen-compatible bitmap, ready to be selected into a
    // drawing context; null for an unknown number.
    static std::unique_ptr<Bitmap> LoadBitmap(int number, int scale = 1);
};
