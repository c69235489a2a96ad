// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "AlarmPicture.h"
#include "PageNumberBox.h"
#include "PixelPattern.h"

using Edges = PageNumberBox::Edges;

// One corner with the result expected on a 240 × 320 page. Edges run left, top, right, bottom, and
// right and bottom lie one past the last pixel: a box ending at 240 has its frame on x 239.
struct GeometryCase {
    int position;
    Edges box;
    Edges text;
    int iconX, iconY;
};

class PageNumberGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PageNumberGeometry, BoxTextAndIconByCorner) {
    const auto g = PageNumberBox::For(GetParam().position, 240, 320);
    EXPECT_EQ(g.box, GetParam().box);
    EXPECT_EQ(g.text, GetParam().text);
    EXPECT_EQ(g.iconX, GetParam().iconX);
    EXPECT_EQ(g.iconY, GetParam().iconY);
}

// The box is 30 pixels square and the text lies 5 inside it. The icon, 22 pixels square, keeps 5
// from the opposite side at the same height: 240 - 5 - 22 = 213 across, 320 - 5 - 22 = 293 down.
INSTANTIATE_TEST_SUITE_P(
    PageNumberBox, PageNumberGeometry,
    ::testing::Values(GeometryCase{1, {0, 0, 30, 30}, {5, 5, 25, 25}, 213, 5},
                      GeometryCase{2, {210, 0, 240, 30}, {215, 5, 235, 25}, 5, 5},
                      GeometryCase{3, {0, 290, 30, 320}, {5, 295, 25, 315}, 213, 293},
                      GeometryCase{4, {210, 290, 240, 320}, {215, 295, 235, 315}, 5, 293}));

namespace {

// A page of plain green already drawn on the bitmap, so that a pixel of another colour was put
// there by the box or the icon. Members are built in the order declared: dc needs bitmap, and page
// needs dc.
struct Screen {
    Screen()
        : paper(Bitmap::CreateDibSection(240, 320)),
          bitmap(Bitmap::CreateCompatible(240, 320)),
          dc(bitmap.get()),
          page(&dc, 240, 320) {
        FillBitmap(*paper, 0x00FF00);
        page.SetBackground(paper->Bits(), paper.get());
        page.Render(&dc);
    }
    // Counts from x0, y0 up to but not including x1, y1.
    int CountColour(int x0, int y0, int x1, int y1, COLORREF colour) const {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                count += bitmap->Pixel(x, y) == colour;
            }
        }
        return count;
    }
    std::unique_ptr<Bitmap> paper;
    std::unique_ptr<Bitmap> bitmap;
    DrawingContext dc;
    NotePage page;
    AlarmPicture alarm;
};

}  // namespace

TEST(PageNumberBox, ShowsAWhiteBlackFramedBoxWithTheNumberAndThePendingIcon) {
    Screen screen;
    PageNumberBox::ShowPageNumber(screen.dc, 2, 240, 320, 7, true, screen.alarm.Context());
    // Frame on x 210..239, y 0..29; white inside but for the number.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(screen.bitmap->Pixel(210 + i, 0), 0u);
        EXPECT_EQ(screen.bitmap->Pixel(210 + i, 29), 0u);
        EXPECT_EQ(screen.bitmap->Pixel(210, i), 0u);
        EXPECT_EQ(screen.bitmap->Pixel(239, i), 0u);
    }
    EXPECT_EQ(screen.bitmap->Pixel(209, 10), 0x00FF00u) << "nothing left of the box";
    // Between the frame and the text area, which starts at x 215 and ends before y 25.
    EXPECT_EQ(screen.bitmap->Pixel(212, 27), 0xFFFFFFu);
    // The area leaves out the black frame, so the black counted here is the number's.
    EXPECT_GT(screen.CountColour(215, 5, 235, 25, 0), 10) << "the number is drawn";
    // The icon is at (5, 5): its magenta ground is left out.
    EXPECT_EQ(screen.CountColour(5, 5, 27, 27, KeyColour), 0);
    // Fewer than all 484 pixels green means that the icon was drawn.
    EXPECT_LT(screen.CountColour(5, 5, 27, 27, 0x00FF00), 22 * 22);
    EXPECT_GT(screen.CountColour(5, 5, 27, 27, 0x00FF00), 0) << "corners show through";

    PageNumberBox::HidePageNumber(screen.dc, screen.page, 2, 240, 320);
    // Counting the whole screen covers the icon too, which lies far from the box.
    EXPECT_EQ(screen.CountColour(0, 0, 240, 320, 0x00FF00), 240 * 320);
}

TEST(PageNumberBox, NoIconWhenNotPending) {
    Screen screen;
    PageNumberBox::ShowPageNumber(screen.dc, 1, 240, 320, 12, false, screen.alarm.Context());
    // Where position 1 would have its icon.
    EXPECT_EQ(screen.CountColour(213, 5, 235, 27, 0x00FF00), 22 * 22);
    // The frame's corner: the box is drawn even without the icon.
    EXPECT_EQ(screen.bitmap->Pixel(0, 0), 0u);
}

TEST(AlarmPicture, IsAClockOnAKeyColourGround) {
    AlarmPicture alarm;
    EXPECT_EQ(alarm.Picture().Width(), 22);
    EXPECT_EQ(alarm.Picture().Height(), 22);
    EXPECT_EQ(alarm.Picture().Pixel(0, 21), KeyColour);
    EXPECT_EQ(alarm.Picture().Pixel(11, 16), 0xFFFFFFu) << "the face";
}
