// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "OffscreenSurface.h"
#include "PixelPattern.h"

namespace {
constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF INK = 0x0000FF;
// KeyColour has its own letter so that key pixels copied by mistake would show as K. Colour 0 is
// '#', which is how target pixels that were never drawn on appear in the patterns below.
const Legend legend = {{WHITE, '.'}, {INK, 'I'}, {KeyColour, 'K'}, {0, '#'}};
using Rows = std::vector<std::string>;
}  // namespace

TEST(OffscreenSurface, CreateGivesAWhiteSurfaceOfTheSize) {
    OffscreenSurface surface;
    DrawingContext* dc = surface.Create(240, 320, nullptr);
    ASSERT_NE(dc, nullptr);
    BitmapInfo info;
    surface.Describe(info);
    EXPECT_EQ(info.width, 240);
    EXPECT_EQ(info.height, 320);
    EXPECT_EQ(info.bitsPerPixel, 32);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            // The assertion stops at the first wrong pixel instead of reporting up to 76,800 of
            // them.
            ASSERT_EQ(dc->GetPixel(x, y), WHITE) << x << "," << y;
        }
    }
    surface.Release();
    surface.Describe(info);
    EXPECT_EQ(info.width, 0);
}

TEST(OffscreenSurface, CopyRectCopiesOnlyThatRectangleToTheSamePlace) {
    OffscreenSurface surface;
    DrawingContext* dc = surface.Create(5, 4, nullptr);
    dc->FillRect(0, 0, 5, 4, INK);
    auto target = Bitmap::CreateCompatible(5, 4);
    DrawingContext targetDC(target.get());
    // The arguments are left, top, width and height: columns 1 to 3 of row 2.
    surface.CopyRectTo(&targetDC, 1, 2, 3, 1);
    EXPECT_EQ(PixelPattern(*target, legend), (Rows{"#####", "#####", "#III#", "#####"}));
    surface.CopyTo(&targetDC);
    EXPECT_EQ(PixelPattern(*target, legend), (Rows{"IIIII", "IIIII", "IIIII", "IIIII"}));
}

TEST(OffscreenSurface, TransparentCopyOfAllKeyColourChangesNothing) {
    OffscreenSurface surface;
    DrawingContext* dc = surface.Create(4, 3, nullptr);
    dc->FillRect(0, 0, 4, 3, KeyColour);
    auto target = Bitmap::CreateCompatible(4, 3);
    DrawingContext targetDC(target.get());
    // Ink covers only the left half, so the copy must spare both drawn and undrawn pixels.
    targetDC.FillRect(0, 0, 2, 3, INK);
    surface.CopyTransparentTo(&targetDC);
    EXPECT_EQ(PixelPattern(*target, legend), (Rows{"II##", "II##", "II##"}));

    dc->SetPixel(3, 1, WHITE);
    dc->SetPixel(0, 0, WHITE);
    // The rectangle covers columns 2 and 3. The white pixel at (3, 1) arrives, its key neighbours
    // are skipped, and the one at (0, 0) lies outside.
    surface.CopyRectTransparentTo(&targetDC, 2, 0, 2, 3);
    EXPECT_EQ(PixelPattern(*target, legend), (Rows{"II##", "II#.", "II##"}))
        << "only the rectangle is copied";
}
