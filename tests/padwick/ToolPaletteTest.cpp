// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ConfigFolder.h"
#include "NoteWindow.h"
#include "PaperImage.h"
#include "Pictures.h"
#include "PixelPattern.h"
#include "RecordingMessagePresenter.h"
#include "SettingsStore.h"
#include "ToolPalette.h"

namespace {

// A COLORREF holds red in its lowest byte, so red is 0x0000FF and not 0xFF0000.
constexpr COLORREF RED = 0x0000FF;
constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF BLACK = 0x000000;

// A palette over a fresh settings hive, tapped through real mouse presses at
// device positions `scale` times the layout's.
class ToolPaletteTest : public ::testing::TestWithParam<int> {
protected:
    // The palette takes its choices from the settings as it opens, so a test must store them
    // first. Opening again destroys the palette before it, and with it the reference returned
    // earlier; `writes` is not cleared and goes on collecting.
    ToolPalette& Open(int scale) {
        palette = std::make_unique<ToolPalette>(nullptr, scale);
        palette->onSettingWritten = [this](const QString& name) { writes.append(name); };
        palette->show();
        Settle();
        return *palette;
    }
    // Several rounds, so that events posted while others are handled, such as repaints, are done
    // before a test reads pixels or counts.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
    // A tap at layout pixel (x, y); `corner` picks the last device pixel of
    // the scaled pixel instead of the first.
    void Tap(int x, int y, bool corner = false) {
        // At scale 2, layout pixel (24, 68) is pressed at device pixel (48, 136), or with `corner`
        // at (49, 137).
        const int s = palette->Scale();
        const int extra = corner ? s - 1 : 0;
        QTest::mouseClick(palette.get(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x * s + extra, y * s + extra));
        Settle();
    }
    // Reads the surface the palette draws on, in device pixels, not what the screen shows.
    COLORREF SurfacePixel(int x, int y) const {
        return palette->Surface().Context()->GetPixel(x, y);
    }
    // Layout pixel (x, y): every device pixel of it must agree.
    COLORREF Pixel(int x, int y) const {
        // At scale 2 this compares a block of four device pixels. A mismatch is recorded, and the
        // first pixel is returned all the same.
        const int s = palette->Scale();
        const COLORREF first = SurfacePixel(x * s, y * s);
        for (int dy = 0; dy < s; ++dy) {
            for (int dx = 0; dx < s; ++dx) {
                EXPECT_EQ(SurfacePixel(x * s + dx, y * s + dy), first) << x << "," << y;
            }
        }
        return first;
    }

    // Declared before the palette, so the settings folder is there before it and remains until it
    // is gone.
    ConfigFolder config;
    RecordingMessagePresenter presenter;
    std::unique_ptr<ToolPalette> palette;
    // Names of the settings in the order the palettes wrote them.
    QStringList writes;
};

// Runs each test at both scales; the generated names end in Scale1 and Scale2.
INSTANTIATE_TEST_SUITE_P(Scales, ToolPaletteTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

// A tap at a layout position and the whole state expected after it, whether or not the tap changes
// it. `repaint` tells whether the first tap there must paint.
struct TapCase {
    int x;
    int y;
    int mode;  // after the tap
    int size;
    int ink;
    int note;
    bool repaint;
    const char* what;
};

}  // namespace

// The factor is the smaller of width / 240 and height / 320, rounded down, but at least 1. For
// 1920 x 1048 that is the smaller of 8 and 3, so 3; 479 x 2000 gives 1 and one more column gives
// 2. An area too small for the palette still gets 1.
TEST(ToolPaletteScale, LargestWholeFactorThatFitsTheAvailableArea) {
    const struct {
        int width;
        int height;
        int scale;
    } cases[] = {
        {0, 0, 1},       {240, 319, 1},   {240, 320, 1},   {1920, 639, 1},  {1920, 640, 2},
        {1920, 1048, 3}, {1920, 1080, 3}, {2560, 1400, 4}, {3840, 2128, 6}, {3840, 2160, 6},
        {479, 2000, 1},  {480, 2000, 2},  {1080, 2296, 4}, {100, 100, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolPalette::ScaleFor(c.width, c.height), c.scale)
            << c.width << " x " << c.height;
    }
}

TEST(ToolPaletteScale, OpensAtTheScaleOfItsScreen) {
    ConfigFolder config;
    ToolPalette palette;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    // Qt gives the geometry in logical pixels, while the scale is worked out in device pixels,
    // hence the ratio.
    EXPECT_EQ(palette.Scale(), ToolPalette::ScaleFor(static_cast<int>(available.width() * ratio),
                                                     static_cast<int>(available.height() * ratio)));
    // 800 / 240 gives 3 and 800 / 320 gives 2; the smaller one counts.
    EXPECT_EQ(palette.Scale(), 2) << "the offscreen screen is 800 x 800";
    EXPECT_EQ(palette.width() * palette.devicePixelRatioF(), 240 * palette.Scale());
    EXPECT_EQ(palette.height() * palette.devicePixelRatioF(), 320 * palette.Scale());
    EXPECT_EQ(palette.windowTitle(), "Tools");
}

// The tap table: tabs, their overlap, the edges of every kind of area, taps
// on closed pages and on open tabs. Choices start from size 2 (stored), ink
// 9 and note 3 (defaults).
TEST_P(ToolPaletteTest, TapsHitTheAreasOfTheLayout) {
    SettingsStore().WriteSize(2);
    Open(GetParam());
    ASSERT_EQ(palette->Mode(), 0);
    // The rows form one sequence: each starts from the state the row above left, so moving or
    // adding a row changes what the later ones must expect. Right and bottom edges belong to an
    // area: (202, 164) still hits size row 4, and (150, 165) misses it. In the overlap, (24, 68)
    // opens the size page, while (23, 67), one pixel up and left, opens the ink page.
    const TapCase taps[] = {
        {100, 40, 0, 2, 9, 3, false, "a size row before any tab is open"},
        {22, 100, 0, 2, 9, 3, false, "left of every tab"},
        {24, 68, 1, 2, 9, 3, true, "size and ink tabs overlap: size wins"},
        {24, 68, 1, 2, 9, 3, false, "the open tab again"},
        {82, 30, 1, 1, 9, 3, true, "size row 1, top left"},
        {202, 60, 1, 1, 9, 3, false, "just below row 1, right edge"},
        {202, 164, 1, 4, 9, 3, true, "size row 4, bottom right"},
        {150, 165, 1, 4, 9, 3, false, "below row 4"},
        {81, 100, 1, 4, 9, 3, false, "left of row 3"},
        {82, 100, 1, 3, 9, 3, true, "size row 3"},
        {23, 67, 2, 3, 9, 3, true, "ink tab, top left (left of the size tab)"},
        {110, 67, 2, 3, 1, 3, true, "ink 1, bottom right"},
        {111, 67, 2, 3, 1, 3, false, "between ink 1 and ink 2"},
        {123, 80, 2, 3, 5, 3, true, "ink 5, top left"},
        {200, 157, 2, 3, 9, 3, true, "ink 9, bottom right"},
        {201, 157, 2, 3, 9, 3, false, "right of ink 9"},
        {116, 40, 2, 3, 9, 3, false, "between ink 1 and ink 2"},
        {61, 117, 2, 3, 9, 3, false, "below the ink tab"},
        {62, 125, 2, 3, 9, 3, false, "right of the note tab"},
        {23, 125, 3, 3, 9, 3, true, "note tab, top left"},
        {131, 87, 3, 3, 9, 3, false, "right of note 1"},
        {88, 45, 3, 3, 9, 1, true, "note 1, top left"},
        {190, 147, 3, 3, 9, 4, true, "note 4, bottom right"},
        {191, 147, 3, 3, 9, 4, false, "right of note 4"},
        {61, 164, 3, 3, 9, 4, false, "the open note tab, bottom right"},
        {62, 69, 1, 3, 9, 4, true, "size tab, bottom right"},
        {24, 165, 1, 3, 9, 4, false, "below the note tab"},
    };
    for (const TapCase& tap : taps) {
        for (bool corner : {false, true}) {
            // At scale 1 a layout pixel is a single device pixel, so the corner tap would only
            // repeat the first.
            if (corner && GetParam() == 1) {
                continue;
            }
            // The check below asks only whether the count grew, so it does not matter how many
            // paints one change takes.
            const int paintsBefore = palette->PaintCount();
            Tap(tap.x, tap.y, corner);
            SCOPED_TRACE(::testing::Message() << "(" << tap.x << ", " << tap.y << ") " << tap.what
                                              << (corner ? ", last device pixel" : ""));
            EXPECT_EQ(palette->Mode(), tap.mode);
            EXPECT_EQ(palette->SizeChoice(), tap.size);
            EXPECT_EQ(palette->InkChoice(), tap.ink);
            EXPECT_EQ(palette->NoteChoice(), tap.note);
            // The second tap at the same place changes nothing.
            EXPECT_EQ(palette->PaintCount() > paintsBefore, tap.repaint && !corner);
        }
    }
    // Choosing changes the palette alone; nothing is stored before OK.
    EXPECT_TRUE(writes.isEmpty());
}

// Opening shows picture 163 and the three previews of the stored choices.
TEST_P(ToolPaletteTest, OpensOnTheEmptyPageWithThePreviews) {
    // The stored values decide the previews: pot picture 160 goes with ink 4 and swatch picture
    // 176 with note 2.
    SettingsStore().WriteInk(4);
    SettingsStore().WriteNote(2);
    Open(GetParam());
    const int s = GetParam();
    // Load is given the scale, so the pictures are compared in device pixels, without any scaling
    // here.
    const QImage page = Pictures::Load(163, s);
    const QImage pot = Pictures::Load(160, s);
    const QImage swatch = Pictures::Load(176, s);
    int checked = 0;
    for (int y = 0; y < 320 * s; ++y) {
        for (int x = 0; x < 240 * s; ++x) {
            // The expected pixel is built up like the painting: the plain surface first, then the
            // page, the pot and the swatch, where a later picture covers an earlier one.
            COLORREF expected = ToolPalette::SURFACE_COLOUR;
            auto over = [&](const QImage& picture, int left, int top) {
                // Turns the surface position into one within the picture. The offsets are in
                // layout pixels, so they are scaled: at scale 2 the pot begins at (56, 160).
                const QPoint p(x - left * s, y - top * s);
                if (picture.rect().contains(p)) {
                    const COLORREF c = FromScreenPixel(picture.pixel(p));
                    // Pixels in the key colour are transparent and let what lies below show.
                    if (c != KeyColour) {
                        expected = c;
                    }
                }
            };
            over(page, 20, 20);
            over(pot, 28, 80);
            over(swatch, 23, 124);
            // The size dot and its number lie in the size tab.
            if (x >= 30 * s && x < 60 * s && y >= 44 * s && y < 70 * s) {
                // Left to the size preview test, which checks the dot and the number by
                // themselves. At scale 1 this skips 30 x 26 pixels of the 240 x 320.
                continue;
            }
            ASSERT_EQ(SurfacePixel(x, y), expected) << x << "," << y;
            ++checked;
        }
    }
    // Guards against a pass in which the loops compared nothing.
    EXPECT_GT(checked, 0);
}

// The size preview: a black pixel for size 1, else a black disc (pen width
// + 1 across, in the rectangle 44 - w/2, 48 - w/2), with the width's number
// beneath it.
TEST_P(ToolPaletteTest, SizePreviewIsADotOrADiscWithTheWidth) {
    const Legend legend = {{BLACK, 'X'}, {0xDCDCDC, '.'}};
    // At scale 1, the pixels around (44, 48).
    const std::vector<std::vector<std::string>> dots = {
        {".....", ".....", "..X..", ".....", "....."},
        {".....", ".XXX.", ".XXX.", ".XXX.", "....."},
        {".XX..", "XXXX.", "XXXX.", ".XX..", "....."},
        {".XXXX.", "XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX", ".XXXX."},
    };
    // Where each pattern above begins. For size 1 that is (42, 46), which puts the X in its third
    // column and row at (44, 48).
    const int lefts[] = {42, 42, 42, 41};
    const int tops[] = {46, 46, 46, 45};
    // The rectangle the dot or disc fills: (44, 48) alone for size 1, else
    // w = width + 1 across from (44 - w/2, 48 - w/2).
    const QRect discs[] = {QRect(44, 48, 1, 1), QRect(43, 47, 3, 3), QRect(42, 46, 4, 4),
                           QRect(41, 45, 6, 6)};
    // Keeps the number drawn for each size, to compare with those of the later sizes.
    std::vector<std::vector<std::string>> numbers;
    for (int size = 1; size <= 4; ++size) {
        // Stored before opening, so every size needs a new palette.
        SettingsStore().WriteSize(size);
        Open(GetParam());
        const int s = GetParam();
        // The patterns are drawn pixel for pixel at scale 1; the checks after this cover both
        // scales.
        if (s == 1) {
            const auto rows = PixelPattern(*palette->Surface().Context()->SelectedBitmap(), legend,
                                           lefts[size - 1], tops[size - 1],
                                           static_cast<int>(dots[size - 1][0].size()),
                                           static_cast<int>(dots[size - 1].size()));
            EXPECT_EQ(rows, dots[size - 1]) << "size " << size;
        }
        // At every scale: black exactly within the scaled rectangle, round
        // (the same mirrored either way), on the size tab's grey.
        const QRect area(36 * s, 40 * s, 16 * s, 14 * s);
        // Grows to the bounding box of all black pixels. The area searched ends above y 54, where
        // the number begins, so the digits cannot widen it.
        QRect black;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const COLORREF c = SurfacePixel(x, y);
                ASSERT_TRUE(c == BLACK || c == 0xDCDCDC) << x << "," << y << " size " << size;
                if (c == BLACK) {
                    black |= QRect(x, y, 1, 1);
                }
            }
        }
        const QRect& disc = discs[size - 1];
        // For size 3 at scale 2 the rectangle (42, 46), 4 x 4, becomes (84, 92), 8 x 8. This
        // checks the extent alone; the mirror test below looks at the shape within it.
        EXPECT_EQ(black, QRect(disc.topLeft() * s, disc.size() * s)) << "size " << size;
        int asymmetric = 0;
        for (int y = black.top(); y <= black.bottom(); ++y) {
            for (int x = black.left(); x <= black.right(); ++x) {
                // Adds 1 for each pixel that differs from its mirror image. The mirror of x is
                // left + right - x, since right is the last column and not the one after it.
                asymmetric +=
                    SurfacePixel(x, y) != SurfacePixel(black.left() + black.right() - x, y);
                asymmetric +=
                    SurfacePixel(x, y) != SurfacePixel(x, black.top() + black.bottom() - y);
            }
        }
        EXPECT_EQ(asymmetric, 0) << "size " << size;

        // The number: black text below the dot, centred near x 44.
        int minX = 1 << 20, maxX = -1, minY = 1 << 20, count = 0;
        std::vector<std::string> digits;
        // Starts one layout row above the number's rectangle, so that text drawn too high is found
        // and fails the check on minY.
        for (int y = 53 * s; y < 70 * s; ++y) {
            std::string row;
            for (int x = 30 * s; x < 60 * s; ++x) {
                const bool ink = SurfacePixel(x, y) == BLACK;
                row += ink ? 'X' : '.';
                if (ink) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    ++count;
                }
            }
            digits.push_back(row);
        }
        ASSERT_GT(count, 0) << "size " << size;
        EXPECT_GE(minY, 54 * s) << "size " << size;
        // Centred on the rectangle (l, 54, l + w, 64).
        const double centres[] = {45, 44.5, 44, 44};
        // The 1 is added because maxX is the last black column itself. Digits rarely fill their
        // box evenly, hence a tolerance of 2.5 layout pixels.
        EXPECT_NEAR((minX + maxX + 1) / 2.0, centres[size - 1] * s, 2.5 * s) << "size " << size;
        // The shapes of the digits depend on the font, so they are not compared with a fixed
        // pattern; it is enough that no two sizes look the same.
        for (const auto& earlier : numbers) {
            EXPECT_NE(digits, earlier) << "size " << size << " shows the same number as another";
        }
        numbers.push_back(digits);
    }
}

// The red frames around the chosen row or cell, and no frame elsewhere.
TEST_P(ToolPaletteTest, TheChoiceIsFramedInRed) {
    // None of the choices is the first of its page, so a frame that stayed on the first row or
    // cell would be noticed.
    SettingsStore().WriteSize(2);
    SettingsStore().WriteInk(5);
    SettingsStore().WriteNote(4);
    Open(GetParam());
    // Size page: row 2's rectangle 82, 65, 202, 94; one red line, white inside.
    Tap(30, 40);
    ASSERT_EQ(palette->Mode(), 1);
    EXPECT_EQ(Pixel(82, 65), RED);
    // The rectangle's right and bottom edges lie outside it, so 202, 94 ends in a last red pixel
    // at 201, 93.
    EXPECT_EQ(Pixel(201, 93), RED);
    EXPECT_EQ(Pixel(140, 65), RED);
    EXPECT_EQ(Pixel(83, 66), WHITE);
    EXPECT_EQ(Pixel(83, 80), WHITE);
    EXPECT_EQ(Pixel(200, 92), WHITE);
    EXPECT_NE(Pixel(202, 65), RED);
    EXPECT_NE(Pixel(82, 30), RED) << "row 1 is not framed";
    EXPECT_NE(Pixel(82, 64), RED);

    // Ink page: ink 5's rectangle 120, 77, 160, 117; two red lines, white
    // between them and the pot at 123, 80.
    Tap(30, 100);
    ASSERT_EQ(palette->Mode(), 2);
    // Both lines lie inside the rectangle: red at 120 and 121, white from 122, and at the far
    // corner red at 159 and 158.
    EXPECT_EQ(Pixel(120, 77), RED);
    EXPECT_EQ(Pixel(121, 78), RED);
    EXPECT_EQ(Pixel(159, 116), RED);
    EXPECT_EQ(Pixel(158, 115), RED);
    EXPECT_EQ(Pixel(122, 79), WHITE);
    EXPECT_NE(Pixel(160, 117), RED);
    EXPECT_NE(Pixel(75, 32), RED) << "ink 1 is not framed";
    // The pot is painted after the white and red of the frame; in the other order the frame's
    // filling would hide it.
    EXPECT_EQ(Pixel(139, 102), Pictures::INK_COLOURS[5]) << "the pot over the frame";

    // Note page: note 4's rectangle 148, 105, 190, 147, the swatch drawn in
    // it; its transparent border lets the frame show.
    Tap(30, 140);
    ASSERT_EQ(palette->Mode(), 3);
    // Frame and swatch begin at the same corner, so red here shows that the swatch's border was
    // left out when it was drawn.
    EXPECT_EQ(Pixel(148, 105), RED);
    EXPECT_EQ(Pixel(149, 106), RED);
    EXPECT_EQ(Pixel(189, 146), RED);
    EXPECT_EQ(Pixel(150, 107), WHITE);
    EXPECT_NE(Pixel(88, 45), RED) << "note 1 is not framed";
    // A point well inside the swatch, where it covers the white filling.
    EXPECT_EQ(Pixel(162, 123), Pictures::NOTE_COLOURS[4]);
}

// All three values are written on OK, also the size, which is not touched here.
TEST_P(ToolPaletteTest, OkWritesSizeInkAndNoteInThatOrder) {
    SettingsStore().WriteSize(3);
    Open(GetParam());
    Tap(30, 100);  // ink page
    Tap(123, 80);  // ink 5
    Tap(30, 140);  // note page
    Tap(148, 45);  // note 2
    QTest::mouseClick(palette->OkButton(), Qt::LeftButton);
    EXPECT_EQ(palette->result(), ToolPalette::IDOK);
    EXPECT_EQ(writes, QStringList({"size", "ink", "note"}));
    EXPECT_EQ(SettingsStore().ReadSize(), 3) << "the size as it was shown";
    EXPECT_EQ(SettingsStore().ReadInk(), 5);
    EXPECT_EQ(SettingsStore().ReadNote(), 2);
}

// With no size stored the palette shows size 1, and OK makes that the stored one. Return must act
// as OK does.
TEST_P(ToolPaletteTest, OkWithoutAStoredSizeWritesTheSizeShown) {
    Open(GetParam());
    EXPECT_EQ(palette->SizeChoice(), 1);
    QTest::keyClick(palette.get(), Qt::Key_Return);
    EXPECT_EQ(palette->result(), ToolPalette::IDOK);
    EXPECT_EQ(SettingsStore().ReadSize(), 1);
    EXPECT_EQ(SettingsStore().ReadInk(), 9);
    EXPECT_EQ(SettingsStore().ReadNote(), 3);
}

// Cancel, Escape and closing the window each end it without writing.
TEST_P(ToolPaletteTest, CancellingWritesNothing) {
    // `writes` runs on through all three ways, so a write by an earlier one would still be seen
    // later.
    for (int way = 0; way < 3; ++way) {
        Open(GetParam());
        Tap(30, 100);
        Tap(123, 80);
        // Opens the size page; the next tap picks row 4. Ink and size must both differ from the
        // start, or there would be nothing for a cancel to discard.
        Tap(24, 40);
        Tap(100, 140);
        ASSERT_EQ(palette->InkChoice(), 5);
        ASSERT_EQ(palette->SizeChoice(), 4);
        switch (way) {
            case 0:
                QTest::mouseClick(palette->CancelButton(), Qt::LeftButton);
                break;
            case 1:
                QTest::keyClick(palette.get(), Qt::Key_Escape);
                break;
            default:
                palette->close();
                break;
        }
        EXPECT_EQ(palette->result(), ToolPalette::IDCANCEL) << "way " << way;
        EXPECT_FALSE(palette->isVisible());
        EXPECT_TRUE(writes.isEmpty()) << "way " << way;
        // ReadSize gives -1 while no size is stored, so this shows that not even a default was
        // written. For the ink, 9 is the default.
        EXPECT_EQ(SettingsStore().ReadSize(), -1) << "way " << way;
        EXPECT_EQ(SettingsStore().ReadInk(), 9) << "way " << way;
    }
}

TEST(ToolPaletteFailure, ASurfaceThatCannotBeMadeIsReported) {
    ConfigFolder config;
    RecordingMessagePresenter presenter;
    // Far more pixels than any machine holds.
    ToolPalette palette(nullptr, 1 << 20);
    // Called directly, because the palette is never shown in this test. At this scale the surface
    // would be 240 x 1048576 pixels wide and 320 x 1048576 high.
    palette.OnInitDialog();
    EXPECT_EQ(presenter.messages, QStringList({"Init Offscreen Failure!"}));
    EXPECT_EQ(palette.Surface().Context(), nullptr);
    // Painting without a surface must simply return.
    palette.OnPaint();
    // Takes layout positions, not device ones: (30, 100) is on the ink tab whatever the scale.
    palette.OnStylusDown(30, 100);
    EXPECT_EQ(palette.Mode(), 2) << "taps still work";
}

// The pictures' colours are the window's inks and note colours.
TEST(ToolPalettePictures, ShowTheWindowsColours) {
    // The palette's pictures and the window have separate colour tables. If just one of them is
    // changed, the colour picked is no longer the one drawn with. Both count from 1 here, as the
    // stored choices do.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(Pictures::INK_COLOURS[i], NoteWindow::inkColours[i]) << "ink " << i;
    }
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Pictures::NOTE_COLOURS[n], PaperImage::NoteColour(n)) << "note " << n;
    }
    // The same holds for the widths: the samples on the size page must match the pens the window
    // makes.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Pictures::SAMPLE_WIDTHS[k], NoteWindow::penWidths[k]) << "size " << k;
    }
}
