// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include "NotePage.h"
#include "PixelPattern.h"

namespace {

constexpr COLORREF INK = 0x0000FF;
constexpr COLORREF PAPER_A = 0x58DEFE;
constexpr COLORREF PAPER_B = 0xA1510A;
const Legend inkLegend = {{KeyColour, '.'}, {INK, 'I'}};
using Rows = std::vector<std::string>;

// A page over a 24-bit paper with a checked pattern, and a screen to show it on.
struct PageFixture : ::testing::Test {
    void Make(int width, int height) {
        paper = Bitmap::CreateDibSection(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                paper->SetPixel(x, y, (x + y) % 2 ? PAPER_A : PAPER_B);
            }
        }
        screen = Bitmap::CreateCompatible(width, height);
        screenDC = std::make_unique<DrawingContext>(screen.get());
        page = std::make_unique<NotePage>(screenDC.get(), width, height);
        page->SetBackground(paper->Bits(), paper.get());
    }
    void SetUp() override { Make(12, 10); }

    Rows Ink(int x, int y, int w, int h) const {
        Bitmap* bitmap = page->InkDC()->SelectedBitmap();
        return PixelPattern(*bitmap, inkLegend, x, y, w, h);
    }
    // True when the screen shows the paper at (x, y).
    bool ShowsPaper(int x, int y) const { return screen->Pixel(x, y) == paper->Pixel(x, y); }

    std::unique_ptr<Bitmap> paper;
    std::unique_ptr<Bitmap> screen;
    std::unique_ptr<DrawingContext> screenDC;
    std::unique_ptr<NotePage> page;
    const Pen thin{0, INK};
    const Brush inkBrush{INK};
};

}  // namespace

TEST_F(PageFixture, NewPageIsBlankCleanAndNew) {
    EXPECT_FALSE(page->IsDirty());
    EXPECT_TRUE(page->IsNew());
    EXPECT_EQ(Ink(0, 0, 12, 10), Rows(10, std::string(12, '.')));
    BitmapInfo info;
    page->InkBitmapInfo(info);
    EXPECT_EQ(info.width, 12);
    EXPECT_EQ(info.height, 10);
}

TEST_F(PageFixture, RenderOfABlankPageShowsThePaperUnchanged) {
    page->Render(screenDC.get());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_TRUE(ShowsPaper(x, y)) << x << "," << y;
        }
    }
}

TEST_F(PageFixture, RenderLaysInkOverThePaper) {
    page->PlotPixel(4, 5, INK);
    page->Render(screenDC.get());
    EXPECT_EQ(screen->Pixel(4, 5), INK);
    EXPECT_TRUE(ShowsPaper(5, 5));
    EXPECT_TRUE(ShowsPaper(4, 4));
}

// The dot a pen of each size leaves when tapped at (5, 5), drawn as the main
// window draws it: single pixels for sizes 1 and 2, a filled circle outlined
// in the same colour for sizes 3 and 4 (widths 3 and 5).
struct DotCase {
    int size;
    Rows expected;  // ink around (5, 5): x 2..8, y 2..8
};

class PenDots : public PageFixture, public ::testing::WithParamInterface<DotCase> {};

TEST_P(PenDots, LandOnTheInkLayerExactly) {
    const int x = 5, y = 5;
    const int widths[] = {0, 1, 2, 3, 5};
    const int size = GetParam().size;
    if (size == 1) {
        page->PlotPixel(x, y, INK);
    } else if (size == 2) {
        page->PlotPixel(x, y, INK);
        page->PlotPixel(x - 1, y, INK);
        page->PlotPixel(x - 1, y - 1, INK);
        page->PlotPixel(x, y - 1, INK);
    } else {
        const int w = widths[size];
        const int left = x - w / 2, top = y - w / 2;
        page->SelectPen(&thin);
        page->SelectBrush(&inkBrush);
        page->DrawDot(left, top, left + w, top + w);
    }
    EXPECT_EQ(Ink(2, 2, 7, 7), GetParam().expected);
    EXPECT_TRUE(page->IsDirty());
}

INSTANTIATE_TEST_SUITE_P(
    NotePage, PenDots,
    ::testing::Values(
        DotCase{1, {".......", ".......", ".......", "...I...", ".......", ".......", "......."}},
        DotCase{2, {".......", ".......", "..II...", "..II...", ".......", ".......", "......."}},
        DotCase{3, {".......", ".......", "..III..", "..III..", "..III..", ".......", "......."}},
        DotCase{4, {".......", "..III..", ".IIIII.", ".IIIII.", ".IIIII.", "..III..", "......."}}));

TEST_F(PageFixture, LineStopsShortOfItsEndPointOnBothLayers) {
    page->SelectPen(&thin);
    page->DrawLine(1, 2, 6, 2);
    EXPECT_EQ(Ink(0, 2, 8, 1), Rows{".IIIII.."});
    // The span goes to the screen with the paper under the ink.
    page->ShowSpan(screenDC.get(), 1, 2, 7, 3);
    EXPECT_EQ(screen->Pixel(5, 2), INK);
    EXPECT_NE(screen->Pixel(6, 2), INK);
    EXPECT_EQ(screen->Pixel(3, 2), INK);
    EXPECT_EQ(screen->Pixel(3, 3), 0u) << "ShowSpan copies only its rectangle";
}

TEST_F(PageFixture, EraserSquareClearsTenByTenAndRenderRectShowsThePaper) {
    Make(30, 30);
    const Brush fill(INK);
    page->SelectBrush(&fill);
    page->SelectPen(&thin);
    page->DrawBox(0, 0, 30, 30);  // ink everywhere
    page->Render(screenDC.get());

    const int x = 15, y = 15;
    const Pen eraserOutline(0, KeyColour);
    const Brush eraserBrush(KeyColour);
    page->SelectPen(&eraserOutline);
    page->SelectBrush(&eraserBrush);
    page->DrawBox(x - 5, y - 5, x + 5, y + 5);
    page->RenderRect(screenDC.get(), x - 6, y - 6, 11, 11);

    for (int py = 0; py < 30; ++py) {
        for (int px = 0; px < 30; ++px) {
            const bool erased = px >= x - 5 && px <= x + 4 && py >= y - 5 && py <= y + 4;
            ASSERT_EQ(page->InkDC()->GetPixel(px, py), erased ? KeyColour : INK) << px << "," << py;
            if (erased) {
                ASSERT_TRUE(ShowsPaper(px, py)) << px << "," << py;
            } else {
                ASSERT_EQ(screen->Pixel(px, py), INK) << px << "," << py;
            }
        }
    }
}

TEST_F(PageFixture, RenderRectKeepsTheInkOfTheRestOfTheComposite) {
    page->PlotPixel(1, 1, INK);
    page->Render(screenDC.get());
    page->RenderRect(screenDC.get(), 6, 6, 3, 3);
    // A later copy of another part of the composite still shows the ink.
    auto other = Bitmap::CreateCompatible(12, 10);
    DrawingContext otherDC(other.get());
    page->ShowRect(&otherDC, 0, 0, 3, 3);
    EXPECT_EQ(other->Pixel(1, 1), INK);
}

struct ShiftCase {
    const char* name;
    int dx, dy;
};

class ScrollWrapShifts : public PageFixture, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ScrollWrapShifts, MoveEveryInkPixelCyclically) {
    const int W = 12, H = 10;
    // A distinct colour per pixel, so that any misplaced pixel shows.
    auto colourAt = [](int x, int y) { return MakeColour(x, y, 7); };
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            page->PlotPixel(x, y, colourAt(x, y));
        }
    }
    page->SetDirty(false);
    page->ScrollWrap(3, 4, 3 + GetParam().dx, 4 + GetParam().dy, screenDC.get());
    EXPECT_TRUE(page->IsDirty());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int fromX = ((x - GetParam().dx) % W + W) % W;
            const int fromY = ((y - GetParam().dy) % H + H) % H;
            ASSERT_EQ(page->InkDC()->GetPixel(x, y), colourAt(fromX, fromY)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(NotePage, ScrollWrapShifts,
                         ::testing::Values(ShiftCase{"Right", 10, 0}, ShiftCase{"Left", -10, 0},
                                           ShiftCase{"Down", 0, 7}, ShiftCase{"Up", 0, -3},
                                           ShiftCase{"Diagonal", 5, -4}, ShiftCase{"None", 0, 0},
                                           ShiftCase{"WholePage", 12, 10},
                                           // A drag that left the window ran longer
                                           // than the page.
                                           ShiftCase{"BeyondThePage", -17, 23}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                             return info.param.name;
                         });

TEST_F(PageFixture, ScrollWrapOnAScreenWidePage) {
    Make(240, 320);
    page->PlotPixel(235, 100, INK);
    page->ScrollWrap(50, 50, 60, 50, screenDC.get());
    EXPECT_EQ(page->InkDC()->GetPixel(5, 100), INK);
    EXPECT_EQ(page->InkDC()->GetPixel(235, 100), KeyColour);
    page->ScrollWrap(60, 50, 50, 50, screenDC.get());
    EXPECT_EQ(page->InkDC()->GetPixel(235, 100), INK);
    EXPECT_EQ(page->InkDC()->GetPixel(5, 100), KeyColour);
}

TEST_F(PageFixture, DirtyAndNewFlags) {
    struct Step {
        const char* name;
        std::function<void()> run;
        bool dirties;
    };
    auto bitmap = Bitmap::CreateCompatible(12, 10);
    DrawingContext other(bitmap.get());
    const Step steps[] = {
        {"SelectPen", [&] { page->SelectPen(&thin); }, false},
        {"SelectBrush", [&] { page->SelectBrush(&inkBrush); }, false},
        {"Render", [&] { page->Render(&other); }, false},
        {"RenderRect", [&] { page->RenderRect(&other, 1, 1, 3, 3); }, false},
        {"ShowRect", [&] { page->ShowRect(&other, 1, 1, 3, 3); }, false},
        {"DrawBackground", [&] { page->DrawBackground(&other, 0, 0, 12, 10); }, false},
        {"PlotPixel", [&] { page->PlotPixel(1, 1, INK); }, true},
        {"DrawLine", [&] { page->DrawLine(1, 1, 4, 4); }, true},
        {"DrawDot", [&] { page->DrawDot(1, 1, 4, 4); }, true},
        {"DrawBox", [&] { page->DrawBox(1, 1, 4, 4); }, true},
        {"Clear", [&] { page->Clear(); }, true},
        {"ScrollWrap", [&] { page->ScrollWrap(0, 0, 0, 0, &other); }, true},
    };
    for (const Step& step : steps) {
        page->SetDirty(false);
        step.run();
        EXPECT_EQ(page->IsDirty(), step.dirties) << step.name;
    }
    EXPECT_TRUE(page->IsNew()) << "only the collection changes the new flag";
    page->SetNew(false);
    EXPECT_FALSE(page->IsNew());
}

TEST_F(PageFixture, SelectPenWithNullChangesNothing) {
    page->SelectPen(&thin);
    EXPECT_EQ(page->SelectPen(nullptr), nullptr);
    EXPECT_EQ(page->InkDC()->SelectedPen(), &thin);
    EXPECT_EQ(page->SelectPen(&Pen::Stock()), &thin) << "returns what the ink layer had";
}

TEST_F(PageFixture, ClearTurnsAllInkIntoKeyColour) {
    page->PlotPixel(2, 2, INK);
    page->DrawBox(5, 5, 9, 9);
    page->Clear();
    EXPECT_EQ(Ink(0, 0, 12, 10), Rows(10, std::string(12, '.')));
}
