// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <iterator>
#include <memory>

#include "NotePage.h"
#include "PageFile.h"
#include "PixelPattern.h"
#include "RecordingMessagePresenter.h"

namespace {

// Red in COLORREF's blue-green-red order. It differs from the key colour and from both paper
// colours, so one pixel read tells ink, paper and blank apart.
constexpr COLORREF INK = 0x0000FF;
constexpr COLORREF PAPER_A = 0x58DEFE;
constexpr COLORREF PAPER_B = 0xA1510A;
// Covers just the two colours the pattern tests leave on the ink layer: '.' for no ink and 'I' for
// ink.
const Legend inkLegend = {{KeyColour, '.'}, {INK, 'I'}};
using Rows = std::vector<std::string>;

// A page over a 24-bit paper with a checked pattern, and a screen to show it on.
struct PageFixture : ::testing::Test {
    // Builds the whole set anew, so a test that needs another size calls this again after SetUp
    // and gets a fresh, blank page. The page is made from screenDC, so the screen and its context
    // have to exist first.
    void Make(int width, int height) {
        paper = Bitmap::CreateDibSection(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Neighbours never share a colour: (0, 0) is PAPER_B, (1, 0) is PAPER_A. Paper
                // drawn one pixel off therefore fails every ShowsPaper check.
                paper->SetPixel(x, y, (x + y) % 2 ? PAPER_A : PAPER_B);
            }
        }
        screen = Bitmap::CreateCompatible(width, height);
        screenDC = std::make_unique<DrawingContext>(screen.get());
        page = std::make_unique<NotePage>(screenDC.get(), width, height);
        // The page gets plain pointers; the fixture keeps owning the paper.
        page->SetBackground(paper->Bits(), paper.get());
    }
    void SetUp() override { Make(12, 10); }

    // Reads the ink layer, not the screen, through the bitmap selected in the page's ink context.
    // The result has h strings of w characters, so row r, column c stands for pixel (x + c, y +
    // r).
    Rows Ink(int x, int y, int w, int h) const {
        Bitmap* bitmap = page->InkDC()->SelectedBitmap();
        return PixelPattern(*bitmap, inkLegend, x, y, w, h);
    }
    // True when the screen shows the paper at (x, y).
    bool ShowsPaper(int x, int y) const { return screen->Pixel(x, y) == paper->Pixel(x, y); }

    // Of these four, page is declared last and so destroyed first at teardown, before the context
    // it was made from and the paper it was given.
    std::unique_ptr<Bitmap> paper;
    std::unique_ptr<Bitmap> screen;
    std::unique_ptr<DrawingContext> screenDC;
    std::unique_ptr<NotePage> page;
    // Width 0 follows the GDI convention of a line one pixel wide.
    const Pen thin{0, INK};
    const Brush inkBrush{INK};
};

}  // namespace

// The page has only been built and given its background, so neither step may count as a change to
// it.
TEST_F(PageFixture, NewPageIsBlankCleanAndNew) {
    EXPECT_FALSE(page->IsDirty());
    EXPECT_TRUE(page->IsNew());
    EXPECT_EQ(Ink(0, 0, 12, 10), Rows(10, std::string(12, '.')));
    BitmapInfo info;
    page->InkBitmapInfo(info);
    EXPECT_EQ(info.width, 12);
    EXPECT_EQ(info.height, 10);
}

// The screen holds zeros before Render, a value neither paper colour has, so a pixel that Render
// skipped fails here as surely as a wrong one.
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
    // The neighbours to the right and above must still be paper: the dot may not spread when the
    // layers are combined.
    EXPECT_TRUE(ShowsPaper(5, 5));
    EXPECT_TRUE(ShowsPaper(4, 4));
}

// The dot a pen of each size leaves when tapped at (5, 5), drawn as the main
// window draws it: single pixels for sizes 1 and 2, a filled circle outlined
// in the same colour for sizes 3 and 4 (widths 3 and 5).
struct DotCase {
    // Picks the branch in the test body and, for sizes 3 and 4, the entry of its widths table.
    int size;
    // Character 3 of row 3 is the tapped pixel (5, 5), since the window starts at (2, 2).
    Rows expected;  // ink around (5, 5): x 2..8, y 2..8
};

class PenDots : public PageFixture, public ::testing::WithParamInterface<DotCase> {};

TEST_P(PenDots, LandOnTheInkLayerExactly) {
    const int x = 5, y = 5;
    // Indexed by pen size. Only the entries for sizes 3 and 4 are read, as the smaller sizes plot
    // pixels directly.
    const int widths[] = {0, 1, 2, 3, 5};
    const int size = GetParam().size;
    if (size == 1) {
        page->PlotPixel(x, y, INK);
    } else if (size == 2) {
        // The four pixels make a 2 by 2 block with the tapped point at its bottom right: x 4..5, y
        // 4..5, which is columns and rows 2 and 3 of the pattern.
        page->PlotPixel(x, y, INK);
        page->PlotPixel(x - 1, y, INK);
        page->PlotPixel(x - 1, y - 1, INK);
        page->PlotPixel(x, y - 1, INK);
    } else {
        const int w = widths[size];
        // Integer division centres an odd width on the point. For w = 3 the box runs from 4 to 7,
        // for w = 5 from 3 to 8; the right and bottom edges are not drawn, leaving 4..6 and 3..7.
        const int left = x - w / 2, top = y - w / 2;
        // Pen and brush share one colour, so outline and filling merge into a single solid dot.
        page->SelectPen(&thin);
        page->SelectBrush(&inkBrush);
        page->DrawDot(left, top, left + w, top + w);
    }
    EXPECT_EQ(Ink(2, 2, 7, 7), GetParam().expected);
    EXPECT_TRUE(page->IsDirty());
}

// At width 3 the circle fills its whole 3 by 3 box; at width 5 it loses the four corners.
INSTANTIATE_TEST_SUITE_P(
    NotePage, PenDots,
    ::testing::Values(
        DotCase{1, {".......", ".......", ".......", "...I...", ".......", ".......", "......."}},
        DotCase{2, {".......", ".......", "..II...", "..II...", ".......", ".......", "......."}},
        DotCase{3, {".......", ".......", "..III..", "..III..", "..III..", ".......", "......."}},
        DotCase{4, {".......", "..III..", ".IIIII.", ".IIIII.", ".IIIII.", "..III..", "......."}}));

TEST_F(PageFixture, LineStopsShortOfItsEndPointOnBothLayers) {
    page->SelectPen(&thin);
    // The end point is left out as in GDI: a line from x = 1 to x = 6 inks 1..5, which is five
    // characters in the pattern.
    page->DrawLine(1, 2, 6, 2);
    EXPECT_EQ(Ink(0, 2, 8, 1), Rows{".IIIII.."});
    // The span goes to the screen with the paper under the ink.
    page->ShowSpan(screenDC.get(), 1, 2, 7, 3);
    // Nothing was rendered in this test, so ink on the screen can only have come through ShowSpan.
    // Its last two arguments are right and bottom edges, unlike RenderRect, which takes a width
    // and a height.
    EXPECT_EQ(screen->Pixel(5, 2), INK);
    EXPECT_NE(screen->Pixel(6, 2), INK);
    EXPECT_EQ(screen->Pixel(3, 2), INK);
    // Row 3 is the span's bottom edge and so outside it; the pixel keeps the zero a new screen
    // bitmap holds.
    EXPECT_EQ(screen->Pixel(3, 3), 0u) << "ShowSpan copies only its rectangle";
}

TEST_F(PageFixture, EraserSquareClearsTenByTenAndRenderRectShowsThePaper) {
    // The default 12 by 10 page is too small for a ten-pixel square with ink left on all sides.
    Make(30, 30);
    const Brush fill(INK);
    page->SelectBrush(&fill);
    // The outline needs the ink colour as well, or the page's border pixels would not match the
    // filling.
    page->SelectPen(&thin);
    page->DrawBox(0, 0, 30, 30);  // ink everywhere
    // Puts ink on the whole screen first, so any paper seen at the end was brought back by
    // RenderRect.
    page->Render(screenDC.get());

    const int x = 15, y = 15;
    // Erasing is drawing in the key colour. Outline and filling both use it; an outline in any
    // other colour would leave a frame of ink.
    const Pen eraserOutline(0, KeyColour);
    const Brush eraserBrush(KeyColour);
    page->SelectPen(&eraserOutline);
    page->SelectBrush(&eraserBrush);
    // From 10 to 20 with the far edges left out, so 10..19 is cleared both ways: ten pixels.
    page->DrawBox(x - 5, y - 5, x + 5, y + 5);
    // Starts one pixel before the square and covers 9..19, just enough to reach its last row and
    // column.
    page->RenderRect(screenDC.get(), x - 6, y - 6, 11, 11);

    for (int py = 0; py < 30; ++py) {
        for (int px = 0; px < 30; ++px) {
            const bool erased = px >= x - 5 && px <= x + 4 && py >= y - 5 && py <= y + 4;
            // Checks the ink layer and the screen separately: the layer must hold the key colour
            // where the screen shows paper, and every pixel outside the square must be untouched
            // on both.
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
    // Covers 6..8 both ways, well away from the dot at (1, 1). Were the composite rebuilt without
    // ink outside this rectangle, the copy below would lose the dot.
    page->RenderRect(screenDC.get(), 6, 6, 3, 3);
    // A later copy of another part of the composite still shows the ink.
    auto other = Bitmap::CreateCompatible(12, 10);
    DrawingContext otherDC(other.get());
    page->ShowRect(&otherDC, 0, 0, 3, 3);
    EXPECT_EQ(other->Pixel(1, 1), INK);
}

struct ShiftCase {
    const char* name;
    // How far the drag moves, which may be negative or longer than the page.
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
    // Plotting set the flag; it is cleared so that the check below sees the effect of ScrollWrap
    // alone.
    page->SetDirty(false);
    // The arguments are the start and end of a drag, and only their difference decides the shift;
    // (3, 4) is an arbitrary start.
    page->ScrollWrap(3, 4, 3 + GetParam().dx, 4 + GetParam().dy, screenDC.get());
    EXPECT_TRUE(page->IsDirty());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Finds which pixel should have landed here. C++'s % keeps the sign of the dividend,
            // so W is added and % applied again to get 0..W-1. For the shift (-17, 23), pixel (0,
            // 0) comes from x = 17 % 12 = 5 and y = -3 + 10 = 7.
            const int fromX = ((x - GetParam().dx) % W + W) % W;
            const int fromY = ((y - GetParam().dy) % H + H) % H;
            ASSERT_EQ(page->InkDC()->GetPixel(x, y), colourAt(fromX, fromY)) << x << "," << y;
        }
    }
}

// None and WholePage must both leave each pixel where it was, yet still mark the page dirty.
INSTANTIATE_TEST_SUITE_P(NotePage, ScrollWrapShifts,
                         ::testing::Values(ShiftCase{"Right", 10, 0}, ShiftCase{"Left", -10, 0},
                                           ShiftCase{"Down", 0, 7}, ShiftCase{"Up", 0, -3},
                                           ShiftCase{"Diagonal", 5, -4}, ShiftCase{"None", 0, 0},
                                           ShiftCase{"WholePage", 12, 10},
                                           // A drag that left the window ran longer
                                           // than the page.
                                           ShiftCase{"BeyondThePage", -17, 23}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                             // The name becomes part of the test's name, so gtest needs it to be
                             // unique and made of letters, digits or underscores.
                             return info.param.name;
                         });

TEST_F(PageFixture, ScrollWrapOnAScreenWidePage) {
    Make(240, 320);
    // Five pixels from the right edge: a shift of 10 takes it to 245, which wraps to 5. The second
    // drag runs the other way and must restore the first state exactly, with no copy left behind.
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
    // Selecting tools and showing the page must leave the flag alone, while whatever writes to the
    // ink layer sets it. ScrollWrap counts as a write even for a drag of zero length.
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
        // Cleared before each step, because the steps run in turn on the same page and an earlier
        // one would hide the result of the next.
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
    // Null in, null out, and the pen stays selected. The comparisons are by address, so the ink
    // context must refer to the caller's own Pen object.
    EXPECT_EQ(page->SelectPen(nullptr), nullptr);
    EXPECT_EQ(page->InkDC()->SelectedPen(), &thin);
    EXPECT_EQ(page->SelectPen(&Pen::Stock()), &thin) << "returns what the ink layer had";
}

TEST_F(PageFixture, ClearTurnsAllInkIntoKeyColour) {
    page->PlotPixel(2, 2, INK);
    // No pen or brush is selected in this test, so the box is drawn with whatever the ink layer
    // starts with; Clear has to remove it whatever its colours.
    page->DrawBox(5, 5, 9, 9);
    page->Clear();
    EXPECT_EQ(Ink(0, 0, 12, 10), Rows(10, std::string(12, '.')));
}

namespace {

// Besides plain colours this holds the key itself, its neighbours one step away in a single
// component, and 0xF800F8, which is the key with the low three bits of each component dropped. A
// loose comparison with the key would swallow one of the neighbours.
const COLORREF INK_COLOURS[] = {0x000000, 0xFFFFFF, KeyColour, 0xFE00FF, 0xFF01FF,
                                0xFF00FE, 0x00FF00, 0xF800F8,  0xF801F8, 0x7F807F};

// The system's memory page size, the unit in which the tests below count ink memory; not to be
// confused with a NotePage.
std::size_t PageBytes() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// A full-screen ink layer holds memory only for the pages of it with ink:
// shown, drawn on, shifted, erased, its colour replaced, cleared.
TEST_F(PageFixture, InkMemoryIsHeldOnlyWhereThereIsInk) {
    Make(1920, 1080);
    const std::size_t page4k = PageBytes();
    BitmapInfo info;
    page->InkBitmapInfo(info);
    // Reading a blank layer in order to show it must not make it take memory.
    page->Render(screenDC.get());
    EXPECT_EQ(page->InkBytesHeld(), 0u) << "an empty page, shown";

    page->PlotPixel(960, 540, INK);
    EXPECT_GT(page->InkBytesHeld(), 0u);
    EXPECT_LE(page->InkBytesHeld(), page4k) << "one dot";
    const Pen wide(5, INK);
    page->SelectPen(&wide);
    page->DrawLine(958, 538, 962, 542);
    page->Render(screenDC.get());
    // Rows of 7,680 bytes: the stroke reaches 9 rows, a page or two each.
    EXPECT_LE(page->InkBytesHeld(), 12 * page4k) << "a small stroke";

    page->ScrollWrap(0, 0, 1000, 600, screenDC.get());
    // The dot wraps both ways: 960 + 1000 becomes 40 and 540 + 600 becomes 60.
    EXPECT_EQ(page->InkDC()->GetPixel((960 + 1000) % 1920, (540 + 600) % 1080), INK);
    EXPECT_LE(page->InkBytesHeld(), 12 * page4k) << "shifted: the pages left go back";

    // Wider than the stroke and drawn along the same diagonal, now centred on (40, 60), with four
    // pixels more at each end, so that no ink is left.
    const Pen eraser(12, KeyColour);
    page->SelectPen(&eraser);
    page->DrawLine(34, 54, 46, 66);
    // An erased pixel is still a written one, so the zero is asked for only after CompactInk.
    // Clear, further down, is checked without that call.
    page->CompactInk();
    EXPECT_EQ(page->InkDC()->GetPixel(40, 60), KeyColour);
    EXPECT_EQ(page->InkBytesHeld(), 0u) << "erased";

    page->PlotPixel(960, 540, INK);
    page->InkDC()->ReplaceColour(0, 0, 1920, 1080, INK, KeyColour);
    page->CompactInk();
    EXPECT_EQ(page->InkDC()->GetPixel(960, 540), KeyColour);
    EXPECT_EQ(page->InkBytesHeld(), 0u) << "its colour replaced by no ink";

    page->SelectPen(&wide);
    // The lines run from the left edge to the mirrored height on the right and cross in the
    // middle, a fan that spreads ink over the whole page.
    for (int y = 0; y < 1080; y += 16) {
        page->DrawLine(0, y, 1919, 1079 - y);
    }
    // One colour all over: every memory page holds some, packed to a bit a
    // pixel and its palette.
    EXPECT_GT(page->InkBytesHeld(), 1000 * PackedInkPage::HeldBytesFor(1024, 1)) << "scribbled";
    // 1920 x 1080 pixels of 4 bytes fill 2,025 memory pages of 4,096 bytes, and 1,024 is the
    // number of pixels in one of them.
    EXPECT_LE(page->InkBytesHeld(), 2025 * PackedInkPage::HeldBytesFor(1024, 1)) << "scribbled";
    page->Clear();
    EXPECT_EQ(page->InkBytesHeld(), 0u) << "cleared";
    EXPECT_EQ(page->InkDC()->GetPixel(0, 0), KeyColour);
    EXPECT_EQ(page->InkDC()->GetPixel(960, 540), KeyColour);
}

// A page read from a file takes memory only where the file has ink, and
// gives back what the page held where the file has none.
TEST_F(PageFixture, AReadPageHoldsMemoryOnlyForItsInk) {
    Make(1920, 1080);
    QTemporaryDir folder;
    RecordingMessagePresenter messages(RecordingMessagePresenter::NOT_INSTALLED);
    BitmapInfo info;
    page->InkBitmapInfo(info);
    const QString empty = folder.filePath(QStringLiteral("empty.dat"));
    // Written before the dot is plotted, so this file has no ink. Write takes the height before
    // the width, the reverse of Make.
    PageFile::Write(empty, *page->InkDC(), info, 1080, 1920);
    page->PlotPixel(1000, 700, INK);
    const QString dot = folder.filePath(QStringLiteral("dot.dat"));
    PageFile::Write(dot, *page->InkDC(), info, 1080, 1920);
    const std::size_t page4k = PageBytes();
    struct Case {
        const char* name;
        QString path;
        // The most bytes the page may hold after reading. Zero also marks the file without ink
        // when the pixel at (1000, 700) is checked below.
        std::size_t most;
    };
    for (const Case& c : {Case{"dot", dot, page4k}, Case{"empty", empty, 0}}) {
        SCOPED_TRACE(c.name);
        // Ink all over the page before.
        page->InkDC()->FillRect(0, 0, 1920, 1080, 0x00FF00);
        PageFile::ReadOptions options;
        options.messages = &messages;
        options.blankUncovered = true;
        // Read is handed an open descriptor along with the path, and the test closes the
        // descriptor itself.
        const int fd = ::open(QFile::encodeName(c.path).constData(), O_RDONLY);
        ASSERT_EQ(PageFile::Read(fd, c.path, *page->InkDC(), info, options),
                  PageFile::ReadResult::Loaded);
        ::close(fd);
        page->Render(screenDC.get());
        EXPECT_LE(page->InkBytesHeld(), c.most);
        EXPECT_EQ(page->InkDC()->GetPixel(1000, 700), c.most ? INK : KeyColour);
        // The pixel beside the dot was green before the read; the key colour here shows that old
        // ink is replaced where the file is blank.
        EXPECT_EQ(page->InkDC()->GetPixel(999, 700), KeyColour);
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}

// A mostly blank page read into a layer that never held ink: the key and
// the 16-bit key take no memory, only the memory pages with ink do, here
// the two on either side of one page edge; a file without ink then gives
// them back. Rows of 1,024 pixels are a memory page each, so that nothing
// written blank would be looked at again.
TEST_F(PageFixture, AMostlyBlankFileTakesOnlyThePagesOfItsInk) {
    const std::size_t page4k = PageBytes();
    const COLORREF reducedKey = MakeColour(0xF8, 0x00, 0xF8);
    struct Size {
        int width;
        int height;
    };
    // The first size has rows that cross memory page boundaries; in the second each row is exactly
    // one memory page, 1,024 pixels where pages are 4,096 bytes.
    for (const Size& size : {Size{1920, 1080}, Size{static_cast<int>(page4k / 4), 400}}) {
        const int W = size.width;
        const int H = size.height;
        SCOPED_TRACE(W);
        Make(W, H);
        // The last pixel of one memory page and the first of the next.
        const int edge = static_cast<int>(page4k / 4 * 301);
        const int inkAt[2][2] = {{(edge - 1) % W, (edge - 1) / W}, {edge % W, edge / W}};
        // Rows of ink all across, in the file's upper half.
        constexpr int BAND_TOP = 100;
        constexpr int BAND_ROWS = 57;
        // Builds a file by hand instead of using PageFile::Write, because it needs blank pixels
        // stored as both forms of the key.
        const auto fileOf = [&](bool ink, bool band) {
            // The length is given because the header includes the zero byte, where a plain C
            // string would end.
            QByteArray bytes("b1.00\0", 6);
            const std::int32_t sizes[2] = {H, W};
            bytes.append(reinterpret_cast<const char*>(sizes), 8);
            // Rows are stored from the bottom of the page upwards, height before width in the
            // header, and with no padding between rows.
            for (int y = H - 1; y >= 0; --y) {
                for (int x = 0; x < W; ++x) {
                    const bool dot = (ink && ((x == inkAt[0][0] && y == inkAt[0][1]) ||
                                              (x == inkAt[1][0] && y == inkAt[1][1]))) ||
                                     (band && y >= BAND_TOP && y < BAND_TOP + BAND_ROWS);
                    // Blank pixels alternate along each row: every third is the key and the other
                    // two the 16-bit key, so no row can be skipped by looking for one form alone.
                    const COLORREF c = dot ? INK : (x + y) % 3 ? reducedKey : KeyColour;
                    const char pixel[3] = {static_cast<char>(BlueOf(c)),
                                           static_cast<char>(GreenOf(c)),
                                           static_cast<char>(RedOf(c))};
                    bytes.append(pixel, 3);
                }
            }
            return bytes;
        };
        QTemporaryDir folder;
        RecordingMessagePresenter messages(RecordingMessagePresenter::NOT_INSTALLED);
        struct Case {
            const char* name;
            bool ink;
            bool band;
            std::size_t held;
        };
        const std::size_t rowBytes = static_cast<std::size_t>(W) * 4;
        // Index of the band's last memory page minus that of its first, plus one. With 4,096-byte
        // pages, width 1920 gives 294 - 187 + 1 = 108 and width 1024 gives 156 - 100 + 1 = 57.
        const std::size_t bandPages =
            (rowBytes * (BAND_TOP + BAND_ROWS) - 1) / page4k - rowBytes * BAND_TOP / page4k + 1;
        // Each page of one colour is kept packed, a bit a pixel.
        const std::size_t packed = PackedInkPage::HeldBytesFor(static_cast<int>(page4k / 4), 1);
        // The cases run in turn on one page, so each read must also give back what the one before
        // it took; the last has to end at nothing.
        for (const Case& c : {Case{"two dots at a page edge", true, false, 2 * packed},
                              Case{"a band of ink", false, true, bandPages * packed},
                              Case{"keys only", false, false, 0}}) {
            SCOPED_TRACE(c.name);
            const QString path = folder.filePath(QStringLiteral("page.dat"));
            QFile file(path);
            // All cases reuse one path, so the file is truncated, and it is closed before reading
            // so that QFile's buffer reaches the disk.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(fileOf(c.ink, c.band));
            file.close();
            BitmapInfo info;
            page->InkBitmapInfo(info);
            PageFile::ReadOptions options;
            options.messages = &messages;
            options.blankUncovered = true;
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ASSERT_EQ(PageFile::Read(fd, path, *page->InkDC(), info, options),
                      PageFile::ReadResult::Loaded);
            ::close(fd);
            page->Render(screenDC.get());
            // An exact figure, taken after Render, so neither reading nor showing may leave an
            // extra memory page behind.
            EXPECT_EQ(page->InkBytesHeld(), c.held);
            int inked = 0;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    // Adds one for each pixel that is not the key. The 16-bit key must have been
                    // turned into the key on reading, or most of the blank pixels would count as
                    // ink.
                    inked += page->InkDC()->GetPixel(x, y) != KeyColour;
                }
            }
            EXPECT_EQ(inked, (c.ink ? 2 : 0) + (c.band ? W * BAND_ROWS : 0));
            // Both dots lie below the band, which ends at row 156, so they depend on c.ink alone.
            EXPECT_EQ(page->InkDC()->GetPixel(inkAt[0][0], inkAt[0][1]), c.ink ? INK : KeyColour);
            EXPECT_EQ(page->InkDC()->GetPixel(inkAt[1][0], inkAt[1][1]), c.ink ? INK : KeyColour);
        }
        EXPECT_TRUE(messages.messages.isEmpty());
    }
}

// Every class of colour is ink of its own through drawing, showing, saving
// and reading back; only the key is no ink, and the 16-bit key reads as it.
TEST_F(PageFixture, EveryInkColourSurvivesDrawShowSaveAndLoad) {
    const int n = static_cast<int>(std::size(INK_COLOURS));
    // One column per colour: row 1 takes the colours and row 0 stays blank for comparison.
    Make(n, 2);
    for (int x = 0; x < n; ++x) {
        page->PlotPixel(x, 1, INK_COLOURS[x]);
    }
    page->Render(screenDC.get());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("colours.dat"));
    BitmapInfo info;
    page->InkBitmapInfo(info);
    PageFile::Write(path, *page->InkDC(), info, 2, n);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Rows are packed without padding: ten pixels take 30 bytes, where rows padded to four bytes
    // would take 32.
    ASSERT_EQ(bytes.size(), PageFile::HEADER_LENGTH + n * 2 * 3);
    RecordingMessagePresenter messages(RecordingMessagePresenter::NOT_INSTALLED);
    // Needs no background, since only its ink layer is compared.
    NotePage back(screenDC.get(), n, 2);
    BitmapInfo backInfo;
    back.InkBitmapInfo(backInfo);
    PageFile::ReadOptions options;
    options.messages = &messages;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_EQ(PageFile::Read(fd, path, *back.InkDC(), backInfo, options),
              PageFile::ReadResult::Loaded);
    ::close(fd);
    for (int x = 0; x < n; ++x) {
        const COLORREF colour = INK_COLOURS[x];
        SCOPED_TRACE(x);
        EXPECT_EQ(page->InkDC()->GetPixel(x, 1), colour);
        EXPECT_EQ(page->InkDC()->GetPixel(x, 0), KeyColour);
        // Plotting the key colour leaves no ink, so paper shows through at that column.
        if (colour == KeyColour) {
            EXPECT_TRUE(ShowsPaper(x, 1));
        } else {
            EXPECT_EQ(screen->Pixel(x, 1), colour);
        }
        // The file's first row is the page's bottom one.
        const char* p = bytes.constData() + PageFile::HEADER_LENGTH + x * 3;
        const char stored[3] = {static_cast<char>(BlueOf(colour)),
                                static_cast<char>(GreenOf(colour)),
                                static_cast<char>(RedOf(colour))};
        EXPECT_EQ(QByteArray(p, 3), QByteArray(stored, 3));
        // The next row in the file is the page's blank top row, which must be stored as the key
        // colour.
        EXPECT_EQ(QByteArray(p + n * 3, 3), QByteArray("\xFF\x00\xFF", 3));
        // The 16-bit key is saved unchanged, as the stored bytes show, and becomes the key only
        // when it is read.
        EXPECT_EQ(back.InkDC()->GetPixel(x, 1), colour == 0xF800F8 ? KeyColour : colour);
    }
}

// The hand tool's shift on a page whose rows do not fall on page or block
// boundaries: every dot lands exactly where it should, and nothing else.
TEST_F(PageFixture, ScrollWrapIsExactAcrossMemoryPages) {
    // Rows of 4,400 bytes, a little over a memory page of 4,096, so each row starts at a different
    // offset within its page.
    const int W = 1100, H = 40;
    Make(W, H);
    const int n = static_cast<int>(std::size(INK_COLOURS));
    // A plain model of the page before any shift, indexed by row and then column. It never changes
    // while the page is shifted.
    std::vector<std::vector<COLORREF>> expected(H, std::vector<COLORREF>(W, KeyColour));
    for (int i = 0; i < 90; ++i) {
        // Scatters the dots unevenly over the page; i = 3 gives x = 1200 % 1100 = 100 and y = 39.
        // Where a dot falls on an earlier one, page and model both keep the later colour.
        const int x = (i * 397 + i * i) % W;
        const int y = (i * 13) % H;
        // Once the listed colours are used up, the second component runs from 245 down to 166. The
        // key has 0 there, so none of these dots is blank by accident.
        const COLORREF colour = i < n ? INK_COLOURS[i] : MakeColour(i, 255 - i, i * 2);
        page->PlotPixel(x, y, colour);
        expected[y][x] = colour;
    }
    // A whole row of ink too, from edge to edge.
    page->InkDC()->FillRect(0, 7, W, 8, 0x000000);
    // FillRect's far edges are left out, so only row 7 was filled. The model is updated after the
    // dots as well, because the row covers any dot in it.
    for (int x = 0; x < W; ++x) {
        expected[7][x] = 0x000000;
    }
    // Covers single steps, a jump of nearly a memory page of pixels, both directions at once, and
    // a shift of several page widths that comes to 5 right and 1 up.
    const int shifts[][2] = {{1, 0},       {-1023, 0}, {0, 1}, {517, -13}, {W * 3 + 5, H * 2 - 1},
                             {-W + 16, 20}};
    // The page is not reset between shifts, so each result is compared with the sum of all so far.
    // After the last one the totals are 1716 and 87, which puts the original (0, 0) at (616, 7).
    int totalX = 0;
    int totalY = 0;
    for (const auto& shift : shifts) {
        page->ScrollWrap(0, 0, shift[0], shift[1], screenDC.get());
        totalX += shift[0];
        totalY += shift[1];
        // Counted rather than asserted per pixel, so a bad shift gives one failure with its size
        // instead of up to 44,000.
        int wrong = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const int fromX = ((x - totalX) % W + W) % W;
                const int fromY = ((y - totalY) % H + H) % H;
                wrong += page->InkDC()->GetPixel(x, y) != expected[fromY][fromX];
            }
        }
        EXPECT_EQ(wrong, 0) << shift[0] << "," << shift[1];
    }
}
