// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QRegion>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "Bitmap.h"
#include "DrawingContext.h"
#include "PixelPattern.h"

namespace {

// Checks the drawing operations pixel by pixel on small bitmaps. The first tests draw on a Canvas
// and compare it, turned into rows of letters, with a picture written in the test. The later ones
// compare two runs of the same operation instead: on an ink layer and on a key-filled screen
// bitmap, over nothing and over a bitmap, with a clip and without. Operations that are run in this
// way have to draw the same each time and must not leave a pen or brush of their own selected.
constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF PEN = 0x0000FF;    // red
constexpr COLORREF BRUSH = 0xFF0000;  // blue
// Gives each colour the letter that stands for it in the expected rows. White is the dot, so an
// untouched canvas reads as dots only.
const Legend legend = {{WHITE, '.'}, {PEN, 'P'}, {BRUSH, 'B'}, {KeyColour, 'K'}, {0, '#'}};

// A small white canvas with a context drawing on it.
struct Canvas {
    Canvas(int width, int height) : bitmap(Bitmap::CreateCompatible(width, height)) {
        FillBitmap(*bitmap, WHITE);
        dc.SelectBitmap(bitmap.get());
    }
    std::vector<std::string> Pattern() const { return PixelPattern(*bitmap, legend); }

    // Declared before the context that draws on it, so it is destroyed after the context and the
    // pointer selected there stays valid throughout.
    std::unique_ptr<Bitmap> bitmap;
    DrawingContext dc;
};

using Rows = std::vector<std::string>;

}  // namespace

// One line on a canvas 7 wide and 5 high; expected has one string per row, from the top.
struct LineCase {
    const char* name;
    int penWidth;
    int x0, y0, x1, y1;
    Rows expected;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, DrawExactPixels) {
    const LineCase& c = GetParam();
    Canvas canvas(7, 5);
    const Pen pen(c.penWidth, PEN);
    canvas.dc.SelectPen(&pen);
    canvas.dc.MoveTo(c.x0, c.y0);
    canvas.dc.LineTo(c.x1, c.y1);
    EXPECT_EQ(canvas.Pattern(), c.expected);
}

// A thin line from x = 1 to 5 covers 1 to 4, while a pen of width 3 from x = 2 to 4 reaches one
// pixel beyond both ends and covers 1 to 5. For the same reason a line of no length draws nothing
// with a thin pen but a whole dot with a wide one. An even width has no middle pixel: width 2 at
// (3, 2) covers columns 2 and 3 and rows 1 and 2.
INSTANTIATE_TEST_SUITE_P(DrawingContext, Lines,
                         ::testing::Values(
                             // A one-pixel line stops short of its end point, in every direction.
                             LineCase{"RightStopsShort",
                                      1,
                                      1,
                                      1,
                                      5,
                                      1,
                                      {".......", ".PPPP..", ".......", ".......", "......."}},
                             LineCase{"LeftStopsShort",
                                      1,
                                      5,
                                      1,
                                      1,
                                      1,
                                      {".......", "..PPPP.", ".......", ".......", "......."}},
                             LineCase{"DownStopsShort",
                                      1,
                                      3,
                                      0,
                                      3,
                                      4,
                                      {"...P...", "...P...", "...P...", "...P...", "......."}},
                             LineCase{"DiagonalStopsShort",
                                      1,
                                      0,
                                      0,
                                      4,
                                      4,
                                      {"P......", ".P.....", "..P....", "...P...", "......."}},
                             // Width 0 is one pixel wide.
                             LineCase{"WidthZeroIsOnePixel",
                                      0,
                                      1,
                                      2,
                                      4,
                                      2,
                                      {".......", ".......", ".PPP...", ".......", "......."}},
                             LineCase{"ZeroLengthDrawsNothing",
                                      1,
                                      3,
                                      3,
                                      3,
                                      3,
                                      {".......", ".......", ".......", ".......", "......."}},
                             // A wide pen has round tips on both ends, the end point included.
                             LineCase{"WidthThreeCoversBothEnds",
                                      3,
                                      2,
                                      2,
                                      4,
                                      2,
                                      {".......", ".PPPPP.", ".PPPPP.", ".PPPPP.", "......."}},
                             LineCase{"WidthFiveDotIsRound",
                                      5,
                                      3,
                                      2,
                                      3,
                                      2,
                                      {"..PPP..", ".PPPPP.", ".PPPPP.", ".PPPPP.", "..PPP.."}},
                             LineCase{"WidthTwoHasPointAtLowerRight",
                                      2,
                                      3,
                                      2,
                                      3,
                                      2,
                                      {".......", "..PP...", "..PP...", ".......", "......."}}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique in
                             // the suite and made of letters, digits and underscores only.
                             return info.param.name;
                         });

TEST(DrawingContext, LineMovesTheCurrentPoint) {
    Canvas canvas(6, 3);
    const Pen pen(1, PEN);
    canvas.dc.SelectPen(&pen);
    canvas.dc.MoveTo(0, 1);
    canvas.dc.LineTo(2, 1);
    // Starts at x = 2, the very pixel the first line left out, so the two join without a gap. Only
    // the end of the last one, x = 5, stays white.
    canvas.dc.LineTo(5, 1);
    EXPECT_EQ(canvas.Pattern(), (Rows{"......", "PPPPP.", "......"}));
}

// The corners may come in either order. Columns run from left to right - 1 and rows from top to
// bottom - 1: the corners 1, 1 and 6, 5 cover columns 1 to 5 and rows 1 to 4.
struct ShapeCase {
    const char* name;
    bool ellipse;
    int left, top, right, bottom;
    Rows expected;
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, OutlineWithPenFillWithBrushRightAndBottomExclusive) {
    const ShapeCase& c = GetParam();
    Canvas canvas(7, 7);
    // Width 0 draws an outline one pixel wide, as it does for lines.
    const Pen pen(0, PEN);
    const Brush brush(BRUSH);
    canvas.dc.SelectPen(&pen);
    canvas.dc.SelectBrush(&brush);
    if (c.ellipse) {
        canvas.dc.Ellipse(c.left, c.top, c.right, c.bottom);
    } else {
        canvas.dc.Rectangle(c.left, c.top, c.right, c.bottom);
    }
    EXPECT_EQ(canvas.Pattern(), c.expected);
}

// The fill takes only what the outline leaves: a circle two pixels across is all pen. Where left
// equals right nothing is drawn, not even an outline.
INSTANTIATE_TEST_SUITE_P(
    DrawingContext, Shapes,
    ::testing::Values(
        ShapeCase{"Rectangle",
                  false,
                  1,
                  1,
                  6,
                  5,
                  {".......", ".PPPPP.", ".PBBBP.", ".PBBBP.", ".PPPPP.", ".......", "......."}},
        ShapeCase{"RectangleCornersSwapped",
                  false,
                  6,
                  5,
                  1,
                  1,
                  {".......", ".PPPPP.", ".PBBBP.", ".PBBBP.", ".PPPPP.", ".......", "......."}},
        ShapeCase{"CircleFivePixelsAcross",
                  true,
                  1,
                  1,
                  6,
                  6,
                  {".......", "..PPP..", ".PBBBP.", ".PBBBP.", ".PBBBP.", "..PPP..", "......."}},
        ShapeCase{"CircleTwoPixelsAcross",
                  true,
                  2,
                  2,
                  4,
                  4,
                  {".......", ".......", "..PP...", "..PP...", ".......", ".......", "......."}},
        ShapeCase{"EmptyRectangle",
                  false,
                  3,
                  3,
                  3,
                  5,
                  {".......", ".......", ".......", ".......", ".......", ".......", "......."}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST(DrawingContext, FillsAndFrames) {
    Canvas canvas(6, 4);
    const Brush brush(BRUSH);
    canvas.dc.SelectBrush(&brush);
    // PatBlt takes a width and a height, FillRect and FrameRect take the right and bottom edges.
    // So this covers columns 0 to 2, and the fill from 4 to 6 covers columns 4 and 5.
    canvas.dc.PatBlt(0, 0, 3, 2, DrawingContext::PATCOPY);
    canvas.dc.FillRect(4, 0, 6, 4, PEN);
    canvas.dc.PatBlt(4, 1, 1, 1, DrawingContext::WHITENESS);
    // The frame is one pixel wide. Its rectangle is only two rows high, so the top and bottom
    // edges meet and nothing is left open inside.
    canvas.dc.FrameRect(0, 2, 4, 4, Brush(KeyColour));
    EXPECT_EQ(canvas.Pattern(), (Rows{"BBB.PP", "BBB..P", "KKKKPP", "KKKKPP"}));
}

// Only the exact colour changes, only inside the rectangle (clipped to the
// bitmap), in both layouts; a 24-bit bitmap's rows run from the bottom.
TEST(DrawingContext, ReplaceColourChangesOnlyThatColourInsideTheRectangle) {
    // Each of these is one step away from the brush colour in a single channel: red, blue and
    // green in turn. A comparison that ignored a channel or a low bit would replace one of them.
    const COLORREF near[] = {BRUSH + 1, BRUSH - 0x010000, BRUSH | 0x000100};
    for (const bool dib : {false, true}) {
        SCOPED_TRACE(dib ? "24-bit" : "screen");
        auto bitmap = dib ? Bitmap::CreateDibSection(5, 3) : Bitmap::CreateCompatible(5, 3);
        FillBitmap(*bitmap, BRUSH);
        bitmap->SetPixel(1, 0, near[0]);
        bitmap->SetPixel(2, 1, near[1]);
        bitmap->SetPixel(3, 2, near[2]);
        DrawingContext dc(bitmap.get());
        // The last two numbers are edges, not sizes: after clipping, columns 1 to 4 and rows 0 and
        // 1 are left. Column 0 and row 2 therefore keep their brush colour.
        dc.ReplaceColour(1, -1, 9, 2, BRUSH, KeyColour);
        const Legend marks = {
            {BRUSH, 'B'}, {KeyColour, 'K'}, {near[0], '1'}, {near[1], '2'}, {near[2], '3'}};
        EXPECT_EQ(PixelPattern(*bitmap, marks), (Rows{"B1KKK", "BK2KK", "BBB3B"}));
    }
}

TEST(DrawingContext, SetPixelOutsideIsIgnoredAndDrawingWithoutBitmapIsHarmless) {
    Canvas canvas(2, 2);
    canvas.dc.SetPixel(-1, 0, PEN);
    // x = 2 is the first column past the right edge. If it ran on in memory, it would colour a
    // pixel of another row or outside the bitmap.
    canvas.dc.SetPixel(2, 1, PEN);
    canvas.dc.SetPixel(1, 1, PEN);
    EXPECT_EQ(canvas.Pattern(), (Rows{"..", ".P"}));
    EXPECT_EQ(canvas.dc.GetPixel(1, 1), PEN);

    // With no bitmap selected, drawing does nothing and reading yields 0, so callers need not
    // check for a bitmap first.
    DrawingContext empty;
    empty.MoveTo(0, 0);
    empty.LineTo(5, 5);
    empty.Ellipse(0, 0, 4, 4);
    empty.BitBlt(0, 0, 2, 2, canvas.dc, 0, 0);
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
}

// Pens and brushes begin with the stock objects, font and bitmap with null. The returned pointers
// are compared by address, since callers keep them to put the earlier object back. Each selection
// here is undone in that way before the object goes out of scope.
TEST(DrawingContext, SelectReturnsThePreviousObject) {
    DrawingContext dc;
    const Pen pen(3, PEN);
    const Brush brush(BRUSH);
    const Font font(18, Font::FW_BOLD, Font::FF_SWISS, "Arial");
    auto bitmap = Bitmap::CreateCompatible(1, 1);
    const Pen* stockPen = dc.SelectPen(&pen);
    EXPECT_EQ(stockPen, &Pen::Stock());
    EXPECT_EQ(dc.SelectPen(stockPen), &pen);
    const Brush* stockBrush = dc.SelectBrush(&brush);
    EXPECT_EQ(stockBrush, &Brush::Stock());
    EXPECT_EQ(dc.SelectBrush(stockBrush), &brush);
    EXPECT_EQ(dc.SelectFont(&font), nullptr);
    EXPECT_EQ(dc.SelectFont(nullptr), &font);
    EXPECT_EQ(dc.SelectBitmap(bitmap.get()), nullptr);
    EXPECT_EQ(dc.SelectBitmap(nullptr), bitmap.get());
    EXPECT_EQ(Pen::Stock().Colour(), 0u);
    EXPECT_EQ(Brush::Stock().Colour(), WHITE);
}

TEST(DrawingContext, BlockCopyToAnotherOriginAndClipped) {
    Canvas source(4, 3);
    source.dc.FillRect(1, 0, 3, 2, PEN);
    Canvas target(5, 4);
    target.dc.BitBlt(2, 1, 2, 2, source.dc, 1, 0);
    EXPECT_EQ(target.Pattern(), (Rows{".....", "..PP.", "..PP.", "....."}));
    // A copy running over the edges of either bitmap keeps the part inside.
    Canvas clipped(3, 3);
    // The copy starts one column left of the target, so source column 1 lands in column 0. Source
    // column 3 is white and lands in column 2, and the last two of the four rows fall below the
    // target.
    clipped.dc.BitBlt(-1, 1, 4, 4, source.dc, 0, 0);
    EXPECT_EQ(clipped.Pattern(), (Rows{"...", "PP.", "PP."}));
}

struct OverlapCase {
    const char* name;
    int x, y;
    Rows expected;
};

class OverlappingCopy : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingCopy, WithinOneBitmapReadsTheOriginal) {
    // Row pattern P B P over white, copied within the same bitmap.
    Canvas canvas(6, 6);
    canvas.dc.FillRect(1, 1, 2, 4, PEN);
    canvas.dc.FillRect(2, 1, 3, 4, BRUSH);
    canvas.dc.FillRect(3, 1, 4, 4, PEN);
    // The 3 by 3 block at (1, 1) is copied onto part of itself. Shifted right by one, it would
    // smear if it were copied in place from the left: the first P would overwrite the B before
    // that was read, giving PPPP where PPBP is expected.
    canvas.dc.BitBlt(GetParam().x, GetParam().y, 3, 3, canvas.dc, 1, 1);
    EXPECT_EQ(canvas.Pattern(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DrawingContext, OverlappingCopy,
    ::testing::Values(
        OverlapCase{"Right", 2, 1, {"......", ".PPBP.", ".PPBP.", ".PPBP.", "......", "......"}},
        OverlapCase{"Left", 0, 1, {"......", "PBPP..", "PBPP..", "PBPP..", "......", "......"}},
        OverlapCase{"Down", 1, 2, {"......", ".PBP..", ".PBP..", ".PBP..", ".PBP..", "......"}},
        OverlapCase{"Up", 1, 0, {".PBP..", ".PBP..", ".PBP..", ".PBP..", "......", "......"}}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

TEST(DrawingContext, TransparentCopySkipsTheKeyColour) {
    Canvas target(4, 2);
    target.dc.FillRect(0, 0, 4, 2, BRUSH);
    Canvas allKey(4, 2);
    allKey.dc.FillRect(0, 0, 4, 2, KeyColour);
    // A source of nothing but key pixels must leave the target as it was.
    target.dc.TransparentBlt(0, 0, 4, 2, allKey.dc, 0, 0, KeyColour);
    EXPECT_EQ(target.Pattern(), (Rows{"BBBB", "BBBB"}));

    Canvas ink(4, 2);
    ink.dc.FillRect(0, 0, 4, 2, KeyColour);
    ink.dc.SetPixel(1, 0, PEN);
    // White is a colour like any other here and covers the blue below it; only the key is skipped.
    ink.dc.SetPixel(3, 1, WHITE);
    target.dc.TransparentBlt(0, 0, 4, 2, ink.dc, 0, 0, KeyColour);
    EXPECT_EQ(target.Pattern(), (Rows{"BPBB", "BBB."}));

    // The same from a 24-bit source.
    auto dib = Bitmap::CreateDibSection(4, 2);
    DrawingContext dibDC(dib.get());
    // A plain copy takes the key pixels along as colours, which is what lets the 24-bit bitmap
    // serve as a transparent source afterwards.
    dibDC.BitBlt(0, 0, 4, 2, ink.dc, 0, 0);
    Canvas second(4, 2);
    second.dc.TransparentBlt(0, 0, 4, 2, dibDC, 0, 0, KeyColour);
    // The white pixel was copied too but cannot be told from the white canvas, so only the P
    // shows.
    EXPECT_EQ(second.Pattern(), (Rows{".P..", "...."}));
}

// Paper and ink composed in one pass: the ink's pixels, the paper's where the
// ink holds the key, only inside the rectangle and clipped to the target; the
// same whether the paper is in screen or 24-bit layout.
TEST(DrawingContext, ComposeKeyedLaysInkOverPaperInOnePass) {
    Canvas paper(5, 3);
    paper.dc.FillRect(0, 0, 5, 3, BRUSH);
    Canvas ink(5, 3);
    ink.dc.FillRect(0, 0, 5, 3, KeyColour);
    ink.dc.SetPixel(1, 1, PEN);
    ink.dc.SetPixel(2, 1, WHITE);
    // Black is the colour 0, and it has to count as ink.
    ink.dc.SetPixel(0, 0, 0);
    auto dibPaper = Bitmap::CreateDibSection(5, 3);
    DrawingContext dibDC(dibPaper.get());
    dibDC.BitBlt(0, 0, 5, 3, paper.dc, 0, 0);
    const DrawingContext* papers[] = {&paper.dc, &dibDC};
    for (const DrawingContext* under : papers) {
        Canvas target(4, 3);
        std::vector<QRect> damaged;
        target.dc.SetDamageListener(
            [&damaged](int x, int y, int w, int h) { damaged.emplace_back(x, y, w, h); });
        // Paper and ink are read at the target's own coordinates: although the rectangle starts at
        // -1, the ink at (1, 1) lands on (1, 1). The part outside the target is dropped.
        target.dc.ComposeKeyed(-1, 0, 5, 2, *under, &ink.dc, KeyColour);
        EXPECT_EQ(target.Pattern(), (Rows{"#BBB", "BP.B", "...."}));
        // Without an ink context only the paper is laid. The rectangle reaches past the target,
        // and what is left is the two pixels at columns 2 and 3 of the last row.
        target.dc.ComposeKeyed(2, 2, 9, 9, *under, nullptr, KeyColour);
        EXPECT_EQ(target.Pattern(), (Rows{"#BBB", "BP.B", "..BB"})) << "the paper alone";
        ASSERT_FALSE(damaged.empty());
        // The listener is told the clipped rectangles, not the ones that were asked for.
        EXPECT_EQ(damaged.front(), QRect(0, 0, 4, 2));
        EXPECT_EQ(damaged.back(), QRect(2, 2, 2, 1));
    }
}

TEST(DrawingContext, DamageListenerHearsTheChangedRectangle) {
    Canvas canvas(10, 10);
    std::vector<QRect> damaged;
    canvas.dc.SetDamageListener(
        [&damaged](int x, int y, int w, int h) { damaged.emplace_back(x, y, w, h); });
    canvas.dc.SetPixel(3, 4, PEN);
    canvas.dc.FillRect(8, 8, 20, 20, PEN);
    // Columns -2 to 1 are asked for and only 0 and 1 exist, so the report starts at x = 0 with a
    // width of 2. Its height stays 3, for rows 1 to 3.
    canvas.dc.BitBlt(-2, 1, 4, 3, canvas.dc, 5, 5);
    ASSERT_EQ(damaged.size(), 3u);
    EXPECT_EQ(damaged[0], QRect(3, 4, 1, 1));
    EXPECT_EQ(damaged[1], QRect(8, 8, 2, 2)) << "clipped to the bitmap";
    EXPECT_EQ(damaged[2], QRect(0, 1, 2, 3));
}

TEST(DrawingContext, TextCentredAtTheTopWithoutErasingBehindIt) {
    Canvas canvas(40, 40);
    canvas.dc.FillRect(0, 0, 40, 40, BRUSH);
    const Font font(18, Font::FW_BOLD, Font::FF_SWISS, "Arial");
    canvas.dc.SelectFont(&font);
    canvas.dc.SetTextColour(0);
    canvas.dc.SetBkMode(DrawingContext::TRANSPARENT);
    canvas.dc.DrawText("8", 10, 10, 30, 30, DrawingContext::DT_CENTER | DrawingContext::DT_NOCLIP);

    // The limits start outside the canvas on the wrong side, so the first inked pixel replaces
    // them.
    int inked = 0, minX = 40, maxX = -1, minY = 40;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const COLORREF c = canvas.bitmap->Pixel(x, y);
            // Just two colours may occur, so this also rules out softened glyph edges and a
            // background box behind the text.
            ASSERT_TRUE(c == BRUSH || c == 0)
                << "only text colour over the old pixels at " << x << "," << y;
            if (c == 0) {
                ++inked;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
            }
        }
    }
    ASSERT_GT(inked, 10);
    EXPECT_GE(minY, 10) << "text starts at the top of its rectangle";
    EXPECT_LE(minY, 16);
    // minX + maxX + 1 is twice the middle of the inked columns: ink from 15 to 24 gives 40,
    // exactly centred. The tolerance of 3 is thus one and a half pixels, which leaves room for
    // uneven space around the glyph.
    EXPECT_LE(std::abs((minX + maxX + 1) - 40), 3) << "centred on x = 20";
}

TEST(DrawingContext, TextIsClippedToItsRectangleUnlessAskedNotTo) {
    const Font font(18, Font::FW_BOLD, Font::FF_SWISS, "Arial");
    for (const bool noClip : {false, true}) {
        Canvas canvas(40, 30);
        canvas.dc.SelectFont(&font);
        canvas.dc.SetBkMode(DrawingContext::TRANSPARENT);
        // Four wide letters do not fit into ten columns. The run without clipping proves it: it
        // fails unless some ink lies outside, so the clipped run cannot pass merely because the
        // text was short.
        canvas.dc.DrawText("WWWW", 15, 5, 25, 25,
                           DrawingContext::DT_CENTER | (noClip ? DrawingContext::DT_NOCLIP : 0));
        bool outside = false;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (canvas.bitmap->Pixel(x, y) != WHITE && (x < 15 || x >= 25)) {
                    outside = true;
                }
            }
        }
        EXPECT_EQ(outside, noClip);
    }
}

namespace {

// Colours next to the key in every channel, the extremes, the 16-bit key
// and its neighbours: an ink layer must keep each apart from no ink.
const COLORREF INK_COLOURS[] = {0x000000, 0xFFFFFF, KeyColour, 0xFE00FF, 0xFF01FF,
                                0xFF00FE, 0x00FF00, 0xF800F8,  0xF801F8, 0x7F807F};

// The same drawing on an ink layer and on a screen bitmap filled with the
// key colour, which is what the ink layer used to be. Rows of 37 pixels are
// no multiple of 64 bytes; rows of 1,020 pixels are 16 bytes short of a
// page, so that rows 1 to 9 cross into a new page where the drawing is.
struct InkTwin {
    static constexpr int H = 23;
    explicit InkTwin(int width)
        : W(width), ink(Bitmap::CreateInk(W, H)), screen(Bitmap::CreateCompatible(W, H)) {
        // A new ink layer reads as the key colour everywhere, a new screen bitmap does not, so
        // only the latter has to be filled for the two to start equal.
        FillBitmap(*screen, KeyColour);
        inkDC.SelectBitmap(ink.get());
        screenDC.SelectBitmap(screen.get());
    }
    // Declared first because the initializers of both bitmaps read it. The bitmaps in turn come
    // before the contexts, which point to them.
    int W;
    std::unique_ptr<Bitmap> ink;
    std::unique_ptr<Bitmap> screen;
    DrawingContext inkDC;
    DrawingContext screenDC;
};

// run is called once for each of the two contexts and must do the same on both. It has to drop
// pens and brushes that are local to it, as the context is used further after it returns.
struct InkOperation {
    const char* name;
    std::function<void(DrawingContext&)> run;
};

// A 24-bit picture holding every ink colour, the key among them.
std::unique_ptr<Bitmap> ColourfulDib() {
    constexpr int W = 40;
    auto dib = Bitmap::CreateDibSection(W, InkTwin::H);
    const int n = static_cast<int>(std::size(INK_COLOURS));
    for (int y = 0; y < InkTwin::H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The step of 3 has no factor in common with the ten colours, so any ten neighbouring
            // pixels of a row show all of them. Row 0 starts with colours 0, 3, 6, 9 and 2.
            dib->SetPixel(x, y, INK_COLOURS[(x * 3 + y) % n]);
        }
    }
    return dib;
}

class InkLayout : public ::testing::TestWithParam<InkOperation> {};

}  // namespace

TEST(InkLayoutBitmap, StartsWithoutInkAndKeepsEveryColour) {
    auto ink = Bitmap::CreateInk(5, 3);
    EXPECT_EQ(ink->Pixel(4, 2), KeyColour);
    EXPECT_EQ(ink->BitsPerPixel(), 32);
    for (const COLORREF colour : INK_COLOURS) {
        ink->SetPixel(1, 1, colour);
        EXPECT_EQ(ink->Pixel(1, 1), colour) << std::hex << colour;
        EXPECT_EQ(ink->ToImage().pixel(1, 1), ToScreenPixel(colour)) << std::hex << colour;
    }
    ink->SetPixel(1, 1, KeyColour);
    // With five words to a row, pixel (1, 1) is word 6. As the key is held as zero, black ink must
    // be held as something else, or it would read back as no ink.
    const auto* words = reinterpret_cast<const std::uint32_t*>(ink->Bits());
    EXPECT_EQ(words[5 + 1], 0u) << "no ink is a zero word";
}

TEST(InkLayoutBitmap, BlankLeavesNoInk) {
    // 1100 * 9 pixels of four bytes are 39,600 bytes, more than nine pages of 4,096, and a row is
    // longer than a page. Blanking has to work across page borders and up to the very end.
    auto ink = Bitmap::CreateInk(1100, 9);
    DrawingContext dc(ink.get());
    dc.FillRect(0, 0, 1100, 9, 0x123456);
    ink->Blank();
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 1100; ++x) {
            ASSERT_EQ(ink->Pixel(x, y), KeyColour) << x << "," << y;
        }
    }
}

TEST_P(InkLayout, DrawsAsTheKeyFilledScreenBitmapDoes) {
    // Odd numbers take the wide bitmap, and 2 and 3 have ink on them beforehand, so the four
    // numbers give every pairing of width and ink.
    for (const int twinCase : {0, 1, 2, 3}) {
        const int width = twinCase % 2 ? 1020 : 37;
        const bool inked = twinCase >= 2;
        SCOPED_TRACE(width);
        SCOPED_TRACE(inked ? "over ink" : "on an empty layer");
        InkTwin twin(width);
        // Some ink of every colour to draw over.
        for (int i = 0; inked && i < static_cast<int>(std::size(INK_COLOURS)); ++i) {
            // Each block is 4 wide and the next starts 3 further on, so neighbours overlap by a
            // column and colours are also drawn over one another. The third block has the key
            // colour and takes away ink that the second laid down.
            twin.inkDC.FillRect(i * 3, i, i * 3 + 4, i + 9, INK_COLOURS[i]);
            twin.screenDC.FillRect(i * 3, i, i * 3 + 4, i + 9, INK_COLOURS[i]);
        }
        GetParam().run(twin.inkDC);
        GetParam().run(twin.screenDC);
        for (int y = 0; y < InkTwin::H; ++y) {
            for (int x = 0; x < twin.W; ++x) {
                // The bitmaps store their pixels differently, so they are compared as colours and
                // not as memory. The first difference ends the test, which spares thousands of
                // messages.
                ASSERT_EQ(twin.ink->Pixel(x, y), twin.screen->Pixel(x, y)) << x << "," << y;
            }
        }
        // Copied out as a page is saved, composed over paper as it is shown, and
        // laid over a picture as it is exported, both give the same pixels.
        auto paper = Bitmap::CreateCompatible(twin.W, InkTwin::H);
        // A colour that none of the ink has, so that paper showing through cannot be mistaken for
        // ink.
        FillBitmap(*paper, 0x336699);
        DrawingContext paperDC(paper.get());
        for (const bool composed : {false, true}) {
            auto fromInk = Bitmap::CreateCompatible(twin.W, InkTwin::H);
            auto fromScreen = Bitmap::CreateCompatible(twin.W, InkTwin::H);
            DrawingContext a(fromInk.get());
            DrawingContext b(fromScreen.get());
            // Composing does in one call what the other branch does in two, a copy of the paper
            // and a transparent copy of the ink. Each way is compared between the two kinds of
            // layer.
            if (composed) {
                a.ComposeKeyed(0, 0, twin.W, InkTwin::H, paperDC, &twin.inkDC, KeyColour);
                b.ComposeKeyed(0, 0, twin.W, InkTwin::H, paperDC, &twin.screenDC, KeyColour);
            } else {
                a.BitBlt(0, 0, twin.W, InkTwin::H, paperDC, 0, 0);
                b.BitBlt(0, 0, twin.W, InkTwin::H, paperDC, 0, 0);
                a.TransparentBlt(0, 0, twin.W, InkTwin::H, twin.inkDC, 0, 0, KeyColour);
                b.TransparentBlt(0, 0, twin.W, InkTwin::H, twin.screenDC, 0, 0, KeyColour);
            }
            EXPECT_EQ(fromInk->ToImage(), fromScreen->ToImage())
                << (composed ? "composed" : "laid");
        }
        auto dibInk = Bitmap::CreateDibSection(twin.W, InkTwin::H);
        auto dibScreen = Bitmap::CreateDibSection(twin.W, InkTwin::H);
        DrawingContext(dibInk.get()).BitBlt(0, 0, twin.W, InkTwin::H, twin.inkDC, 0, 0);
        DrawingContext(dibScreen.get()).BitBlt(0, 0, twin.W, InkTwin::H, twin.screenDC, 0, 0);
        // Here the bytes can be compared, since both bitmaps have the same 24-bit layout. Pixels
        // without ink must have turned into the key colour on the way out. A row of 37 pixels
        // takes 111 bytes and is padded to 112, and the padding is compared as well.
        EXPECT_EQ(std::memcmp(dibInk->Bits(), dibScreen->Bits(), dibInk->ByteCount()), 0);
    }
}

// The first entry draws nothing and so checks the bare layer and the ink that the test lays down
// itself. The others run on both widths, so their coordinates partly lie outside the narrow bitmap
// but inside the wide one.
INSTANTIATE_TEST_SUITE_P(
    DrawingContext, InkLayout,
    ::testing::Values(InkOperation{"Nothing", [](DrawingContext&) {}},
                      InkOperation{"PixelsOfEveryColour",
                                   [](DrawingContext& dc) {
                                       int x = 0;
                                       for (const COLORREF colour : INK_COLOURS) {
                                           // Two pixels side by side for each colour fill columns
                                           // 0 to 19 of the row.
                                           dc.SetPixel(x++, 20, colour);
                                           dc.SetPixel(x++, 20, colour);
                                       }
                                   }},
                      InkOperation{"WideLinesAndThinOnes",
                                   [](DrawingContext& dc) {
                                       const Pen wide(5, 0x000000);
                                       const Pen thin(0, 0xFE00FF);
                                       // Drawing in the key colour is erasing: on the ink layer it
                                       // must leave pixels without ink.
                                       const Pen erase(3, KeyColour);
                                       dc.SelectPen(&wide);
                                       dc.MoveTo(-3, 2);
                                       dc.LineTo(40, 19);
                                       dc.SelectPen(&thin);
                                       // Goes on from (40, 19), where the wide line ended. That
                                       // point lies outside the narrow bitmap, but the current
                                       // point is not clipped.
                                       dc.LineTo(2, 22);
                                       dc.SelectPen(&erase);
                                       dc.LineTo(30, 0);
                                       // The pens end with this function and the context does not,
                                       // so none of them may stay selected.
                                       dc.SelectPen(nullptr);
                                   }},
                      InkOperation{"ShapesAndFills",
                                   [](DrawingContext& dc) {
                                       const Pen pen(1, 0xFFFFFF);
                                       const Brush brush(0xFF01FF);
                                       const Brush key(KeyColour);
                                       dc.SelectPen(&pen);
                                       dc.SelectBrush(&brush);
                                       dc.Ellipse(2, 3, 20, 17);
                                       dc.Rectangle(15, 10, 36, 22);
                                       dc.SelectBrush(&key);
                                       // Filling with a key-coloured brush must clear the ink of
                                       // the ellipse, not lay down ink of that colour.
                                       dc.PatBlt(5, 5, 9, 9, DrawingContext::PATCOPY);
                                       // Black from the operation itself, without a brush, has to
                                       // count as ink too.
                                       dc.PatBlt(25, 1, 5, 5, DrawingContext::BLACKNESS);
                                       dc.FrameRect(1, 1, 30, 20, brush);
                                       dc.SelectPen(nullptr);
                                       dc.SelectBrush(nullptr);
                                   }},
                      InkOperation{"ColoursReplaced",
                                   [](DrawingContext& dc) {
                                       // The three calls cover taking ink away, changing it, and
                                       // putting it where there was none. The last one also fills
                                       // the pixels that the first has just emptied.
                                       dc.ReplaceColour(0, 0, 37, 23, 0xF800F8, KeyColour);
                                       dc.ReplaceColour(3, 2, 30, 20, 0x000000, 0x0000FF);
                                       dc.ReplaceColour(0, 0, 37, 23, KeyColour, 0x00FF00);
                                   }},
                      InkOperation{"APictureCopiedIn",
                                   [](DrawingContext& dc) {
                                       // The picture lives only as long as this call, so the
                                       // drawing must have taken its pixels when it returns.
                                       const auto dib = ColourfulDib();
                                       DrawingContext source(dib.get());
                                       // A plain copy carries the key pixels along, and these must
                                       // remove the ink they land on.
                                       dc.BitBlt(3, 2, 30, 15, source, 1, 1);
                                   }},
                      InkOperation{"APictureLaidOver",
                                   [](DrawingContext& dc) {
                                       const auto dib = ColourfulDib();
                                       DrawingContext source(dib.get());
                                       // Starting at row 4 with a height of 23, it asks for four
                                       // rows below the layer, which are to be clipped. Key pixels
                                       // leave the ink under them here, unlike in the plain copy.
                                       dc.TransparentBlt(0, 4, 37, 23, source, 0, 0, KeyColour);
                                   }},
                      InkOperation{"CopiedWithinItself",
                                   [](DrawingContext& dc) {
                                       // Source and destination overlap, first moving down and
                                       // right, then up and left. No single direction of copying
                                       // would suit both.
                                       dc.BitBlt(2, 3, 30, 15, dc, 0, 0);
                                       dc.TransparentBlt(0, 0, 30, 15, dc, 5, 6, KeyColour);
                                   }},
                      InkOperation{"Text",
                                   [](DrawingContext& dc) {
                                       dc.SetTextColour(0x000000);
                                       dc.SetBkMode(DrawingContext::TRANSPARENT);
                                       dc.DrawText(QStringLiteral("Ink"), 0, 0, 37, 23,
                                                   DrawingContext::DT_TOP);
                                   }}),
    [](const ::testing::TestParamInfo<InkOperation>& info) { return info.param.name; });

namespace {

// Every kind of drawing, each reaching past the edges of a 24 × 16 canvas
// and of the clip the next tests set.
struct Drawing {
    const char* name;
    std::function<void(DrawingContext&)> run;
};

// Built on the first call and kept for the rest of the program, so a reference to it stays valid.
const Canvas& Source() {
    static const auto source = [] {
        auto c = std::make_unique<Canvas>(24, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                // Every third diagonal holds the key. The other colours follow from the position,
                // so a copy shifted by a pixel would show; x * 9 stays within 207 and y * 13
                // within 195, so both fit into a byte.
                c->dc.SetPixel(x, y, (x + y) % 3 ? MakeColour(x * 9, y * 13, 7) : KeyColour);
            }
        }
        return c;
    }();
    return *source;
}

const std::vector<Drawing>& Drawings() {
    // Static, so that the stored functions can use the pen and the brush without capturing them
    // and whenever they are called.
    static const Pen wide(5, PEN);
    static const Brush fill(BRUSH);
    static const std::vector<Drawing> drawings = {
        {"pixels",
         [](DrawingContext& dc) {
             // Begins at x = -1, outside the canvas, and then goes from 2 to 23 in steps of 3,
             // partly inside the clip and partly outside it.
             for (int i = -1; i < 26; i += 3) {
                 dc.SetPixel(i, i / 2, PEN);
             }
         }},
        {"thin line",
         [](DrawingContext& dc) {
             // Both ends lie beyond the canvas, so the line has to be cut at either side and still
             // pass through the same pixels.
             dc.MoveTo(-3, 2);
             dc.LineTo(27, 14);
         }},
        {"wide line",
         [](DrawingContext& dc) {
             const Pen* before = dc.SelectPen(&wide);
             dc.MoveTo(2, -2);
             dc.LineTo(20, 17);
             dc.SelectPen(before);
         }},
        {"ellipse and rectangle",
         [](DrawingContext& dc) {
             const Brush* before = dc.SelectBrush(&fill);
             dc.Ellipse(-4, 3, 14, 19);
             dc.Rectangle(12, -2, 30, 9);
             dc.SelectBrush(before);
         }},
        {"frame and fill",
         [](DrawingContext& dc) {
             dc.FrameRect(1, 1, 23, 15, fill);
             dc.FillRect(15, 6, 40, 40, PEN);
         }},
        {"colour replaced",
         [](DrawingContext& dc) { dc.ReplaceColour(-5, 4, 20, 30, WHITE, PEN); }},
        {"copies",
         [](DrawingContext& dc) {
             dc.BitBlt(-2, 3, 20, 20, Source().dc, 1, 0);
             dc.TransparentBlt(10, -1, 20, 9, Source().dc, 0, 2, KeyColour);
         }},
        {"composed",
         [](DrawingContext& dc) {
             // A fresh white canvas serves as paper. Being a temporary, it lasts until the end of
             // this statement, which is long enough for the call.
             dc.ComposeKeyed(-1, 2, 30, 10, Canvas(24, 16).dc, &Source().dc, KeyColour);
         }},
        {"text past its box",
         [](DrawingContext& dc) {
             // The number is wider than its box of six columns and may run over it, so the report
             // has to follow the text and not the box.
             dc.DrawText(QStringLiteral("10000"), 8, 2, 14, 12,
                         DrawingContext::DT_CENTER | DrawingContext::DT_NOCLIP);
         }},
    };
    return drawings;
}

// Merges the reports into one area, so that two contexts may split it into different rectangles or
// name them in another order and still compare equal.
QRegion Union(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& rect : rects) {
        region += rect;
    }
    return region;
}

}  // namespace

// A window that composes what it shows when it paints draws through a
// context over nothing, which must report what drawing would change: every
// changed pixel, and what a context over a bitmap reports.
TEST(DrawingContext, AContextOverNothingReportsWhatDrawingWouldChange) {
    for (const Drawing& drawing : Drawings()) {
        SCOPED_TRACE(drawing.name);
        Canvas canvas(24, 16);
        std::vector<QRect> drawn;
        canvas.dc.SetDamageListener(
            [&](int x, int y, int w, int h) { drawn.emplace_back(x, y, w, h); });
        drawing.run(canvas.dc);
        DrawingContext nothing;
        // There is no bitmap to take the size from, so it is given here; reports are clipped to it
        // as they would be to a 24 by 16 bitmap.
        nothing.SetDamageOnlySurface(24, 16);
        std::vector<QRect> reported;
        nothing.SetDamageListener(
            [&](int x, int y, int w, int h) { reported.emplace_back(x, y, w, h); });
        drawing.run(nothing);
        const QRegion region = Union(reported);
        EXPECT_EQ(region, Union(drawn));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                // The canvas began white, so any other colour is a changed pixel. The first check
                // makes both contexts agree, this one makes sure that they do not agree on too
                // small an area.
                if (canvas.bitmap->Pixel(x, y) != WHITE) {
                    ASSERT_TRUE(region.contains(QPoint(x, y))) << x << "," << y;
                }
            }
        }
    }
}

// The clip keeps every drawing inside it: there the pixels are as drawn
// without a clip, elsewhere as they were, and only the inside is reported.
TEST(DrawingContext, AClipKeepsEveryDrawingInsideIt) {
    const QRect clip(5, 3, 11, 8);
    for (const Drawing& drawing : Drawings()) {
        SCOPED_TRACE(drawing.name);
        Canvas whole(24, 16);
        // Drawn without a clip to give the pixels expected inside it.
        drawing.run(whole.dc);
        Canvas clipped(24, 16);
        std::vector<QRect> reported;
        clipped.dc.SetDamageListener(
            [&](int x, int y, int w, int h) { reported.emplace_back(x, y, w, h); });
        // QRect counts its last column and row as inside: right() is 15 and bottom() 10 here.
        // Adding 1 makes the outer edges 16 and 11, which do not belong to the clip.
        clipped.dc.SetClipRect(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
        drawing.run(clipped.dc);
        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                const COLORREF expected = clip.contains(x, y) ? whole.bitmap->Pixel(x, y) : WHITE;
                // Wrong pixels are counted and reported once per drawing, so one failing drawing
                // does not keep the next from being tried.
                wrong += clipped.bitmap->Pixel(x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(QRegion(clip).contains(Union(reported).boundingRect()) || reported.empty());
        clipped.dc.ClearClipRect();
        // (0, 0) lies outside the clip, so it can be coloured only once the clip is gone.
        clipped.dc.SetPixel(0, 0, PEN);
        EXPECT_EQ(clipped.bitmap->Pixel(0, 0), PEN) << "the clip cleared";
    }
}
