// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "Bitmap.h"
#include "DrawingContext.h"

// Pins down how bitmaps hold their pixels in the 24-bit and in the screen layout, and that colours
// survive the way from one to the other. Values go in through SetPixel, a DrawingContext or the
// raw bytes and are read back by another route, so that a mistake made alike in writing and
// reading cannot hide.
TEST(Bitmap, DibSectionIsBottomUpBlueGreenRedWithPaddedRows) {
    auto dib = Bitmap::CreateDibSection(3, 2);
    ASSERT_EQ(dib->BytesPerRow(), 12);  // 9 bytes padded to 12
    ASSERT_EQ(dib->ByteCount(), 24u);
    for (std::size_t i = 0; i < dib->ByteCount(); ++i) {
        ASSERT_EQ(dib->Bits()[i], 0) << "new pixels are black";
    }
    // Row 1 is the bottom one and comes first in memory. Pixel (2, 0) lies in the second stored
    // row, at byte 12 + 2 * 3 = 18.
    dib->SetPixel(0, 1, MakeColour(0x11, 0x22, 0x33));  // bottom row, first pixel
    dib->SetPixel(2, 0, MakeColour(0x44, 0x55, 0x66));  // top row, last pixel
    const std::uint8_t* bytes = dib->Bits();
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[12 + 6], 0x66);
    EXPECT_EQ(bytes[12 + 7], 0x55);
    EXPECT_EQ(bytes[12 + 8], 0x44);
    const BitmapInfo info = dib->Describe();
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.bytesPerRow, 12);
}

TEST(Bitmap, ScreenLayoutHoldsQtWords) {
    auto bitmap = Bitmap::CreateCompatible(2, 1);
    bitmap->SetPixel(1, 0, MakeColour(0x10, 0x20, 0x30));
    const QImage view = bitmap->ScreenView();
    // A COLORREF has red in its lowest byte, a Qt word has blue there, so the view is right only
    // if the pixel was stored in Qt's order.
    EXPECT_EQ(view.pixel(1, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(view.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap->Pixel(1, 0), MakeColour(0x10, 0x20, 0x30));
    EXPECT_EQ(bitmap->Pixel(5, 0), 0u) << "outside reads as black";
}

TEST(Bitmap, CopiesBetweenLayoutsKeepColours) {
    // Most of these change when red and blue are swapped: 0x58DEFE would come back as 0xFEDE58.
    const COLORREF colours[] = {KeyColour, 0x58DEFE, 0x939101, 0xFFFFFF, 0x000000};
    auto screen = Bitmap::CreateCompatible(5, 1);
    for (int x = 0; x < 5; ++x) {
        screen->SetPixel(x, 0, colours[x]);
    }
    auto dib = Bitmap::CreateDibSection(5, 1);
    auto back = Bitmap::CreateCompatible(5, 1);
    DrawingContext screenDC(screen.get()), dibDC(dib.get()), backDC(back.get());
    dibDC.BitBlt(0, 0, 5, 1, screenDC, 0, 0);
    backDC.BitBlt(0, 0, 5, 1, dibDC, 0, 0);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(dib->Pixel(x, 0), colours[x]);
        EXPECT_EQ(back->Pixel(x, 0), colours[x]);
    }
}

TEST(Bitmap, RepeatedCopiesOfA24BitBitmapFollowEveryChange) {
    auto dib = Bitmap::CreateDibSection(3, 2);
    auto screen = Bitmap::CreateCompatible(3, 2);
    DrawingContext dibDC(dib.get()), screenDC(screen.get());
    dib->SetPixel(1, 1, 0x123456);
    for (int copy = 0; copy < 3; ++copy) {  // the later copies go through the mirror
        screenDC.BitBlt(0, 0, 3, 2, dibDC, 0, 0);
        ASSERT_EQ(screen->Pixel(1, 1), 0x123456u) << copy;
    }
    // A change through a drawing context, through SetPixel and through the
    // raw pixel memory each shows in the next copy.
    dibDC.SetPixel(0, 0, 0x0000FF);
    screenDC.BitBlt(0, 0, 3, 2, dibDC, 0, 0);
    EXPECT_EQ(screen->Pixel(0, 0), 0x0000FFu);
    // Copying once more before the next change lets the mirror settle, so a change that failed to
    // renew it would show as an old pixel.
    screenDC.BitBlt(0, 0, 3, 2, dibDC, 0, 0);
    dib->SetPixel(2, 0, 0x00FF00);
    screenDC.BitBlt(0, 0, 3, 2, dibDC, 0, 0);
    EXPECT_EQ(screen->Pixel(2, 0), 0x00FF00u);
    screenDC.BitBlt(0, 0, 3, 2, dibDC, 0, 0);
    std::memset(dib->Bits(), 0xFF, dib->ByteCount());
    screenDC.BitBlt(0, 0, 3, 2, dibDC, 0, 0);
    EXPECT_EQ(screen->Pixel(1, 1), 0xFFFFFFu);
    // Transparent copies use it too.
    screenDC.FillRect(0, 0, 3, 2, 0);
    dib->SetPixel(1, 0, KeyColour);
    screenDC.TransparentBlt(0, 0, 3, 2, dibDC, 0, 0, KeyColour);
    // Done twice for the same reason. The key pixel is skipped and keeps the black of the fill.
    screenDC.TransparentBlt(0, 0, 3, 2, dibDC, 0, 0, KeyColour);
    EXPECT_EQ(screen->Pixel(1, 0), 0u);
    EXPECT_EQ(screen->Pixel(0, 0), 0xFFFFFFu);
}
