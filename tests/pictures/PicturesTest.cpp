// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <vector>

#include "Colour.h"
#include "Pictures.h"

namespace {

COLORREF At(const QImage& image, int x, int y) {
    return FromScreenPixel(image.pixel(x, y));
}

bool IsKey(const QImage& image, int x, int y) {
    return At(image, x, y) == KeyColour;
}

struct Expected {
    int number;
    QSize size;
};

// Every picture the program looks up, with the size it must have.
const std::vector<Expected> ALL = {
    {163, {196, 154}}, {153, {196, 154}}, {155, {196, 154}}, {156, {196, 154}}, {145, {116, 25}},
    {146, {116, 25}},  {147, {116, 25}},  {148, {116, 25}},  {157, {32, 32}},   {158, {32, 32}},
    {159, {32, 32}},   {160, {32, 32}},   {164, {32, 32}},   {165, {32, 32}},   {161, {32, 32}},
    {166, {32, 32}},   {162, {32, 32}},   {175, {42, 42}},   {176, {42, 42}},   {177, {42, 42}},
    {178, {42, 42}},
};

}  // namespace

TEST(Pictures, EachHasItsSizeAtEveryScaleAndMagentaCorners) {
    for (const Expected& e : ALL) {
        EXPECT_EQ(Pictures::SizeOf(e.number), e.size) << e.number;
        for (int scale : {1, 2, 3}) {
            const QImage image = Pictures::Load(e.number, scale);
            ASSERT_EQ(image.size(), e.size * scale) << e.number << " at " << scale;
            const int w = image.width() - 1;
            const int h = image.height() - 1;
            EXPECT_TRUE(IsKey(image, 0, 0) && IsKey(image, w, 0) && IsKey(image, 0, h) &&
                        IsKey(image, w, h))
                << e.number << " at " << scale;
        }
        const auto bitmap = Pictures::LoadBitmap(e.number, 2);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), e.size.width() * 2);
        EXPECT_EQ(bitmap->Pixel(0, 0), KeyColour) << e.number;
    }
    EXPECT_TRUE(Pictures::Load(999).isNull());
    EXPECT_FALSE(Pictures::SizeOf(999).isValid());
    EXPECT_EQ(Pictures::LoadBitmap(999), nullptr);
}

// Copies leave out exactly the magenta pixels, so nothing may be blended
// toward it: a near-magenta pixel would show as a pink fringe.
TEST(Pictures, NoPixelIsNearlyMagenta) {
    for (const Expected& e : ALL) {
        for (int scale : {1, 2}) {
            const QImage image = Pictures::Load(e.number, scale);
            int fringe = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const COLORREF c = At(image, x, y);
                    fringe +=
                        c != KeyColour && RedOf(c) > 160 && BlueOf(c) > 160 && GreenOf(c) < 96;
                }
            }
            EXPECT_EQ(fringe, 0) << e.number << " at " << scale;
        }
    }
}

// Picture 163 has the three tabs and nothing on the right; each page picture
// joins its own tab, and only that one, to the panel.
TEST(Pictures, PagePicturesJoinTheChosenTabToThePanel) {
    const QImage none = Pictures::Load(163);
    for (int y = 0; y < none.height(); ++y) {
        for (int x = 46; x < none.width(); ++x) {
            ASSERT_TRUE(IsKey(none, x, y)) << x << "," << y;
        }
    }
    const int tabMiddles[] = {28, 74, 125};  // rows inside the Size, Ink and Note tabs
    const int pages[] = {163, 153, 155, 156};
    for (int mode = 0; mode < 4; ++mode) {
        const QImage page = Pictures::Load(pages[mode]);
        for (int tab = 1; tab <= 3; ++tab) {
            const int y = tabMiddles[tab - 1];
            EXPECT_FALSE(IsKey(page, 10, y)) << "the tab box, page " << pages[mode];
            // Between the tabs and the panel.
            EXPECT_EQ(IsKey(page, 46, y), tab != mode) << "tab " << tab << ", page " << pages[mode];
        }
        // The panel's middle.
        EXPECT_EQ(IsKey(page, 120, 77), mode == 0) << pages[mode];
    }
}

// Each sample is a stroke of its width across a transparent ground: at the
// crest of the wave a column holds exactly that many stroke pixels.
TEST(Pictures, SizeSamplesAreStrokesOfWidthOneTwoThreeAndFive) {
    const int widths[] = {1, 2, 3, 5};
    for (int size = 1; size <= 4; ++size) {
        const QImage sample = Pictures::Load(Pictures::SIZE_SAMPLES[size]);
        int inColumn = 0;
        for (int y = 0; y < sample.height(); ++y) {
            inColumn += !IsKey(sample, 33, y);
        }
        EXPECT_EQ(inColumn, widths[size - 1]) << "size " << size;
        for (int y = 0; y < sample.height(); ++y) {
            for (int x : {0, 1, 2, 3, 112, 113, 114, 115}) {
                EXPECT_TRUE(IsKey(sample, x, y)) << size << ": " << x << "," << y;
            }
        }
    }
}

// The pots in the ink order, each holding its ink; the swatches in the note
// colours, with a transparent border three pixels wide so that a frame
// drawn around a swatch stays visible.
TEST(Pictures, InkPotsAndSwatchesShowTheirColours) {
    const COLORREF inks[] = {0x0000FF, 0x007FFF, 0x58DEFE, 0xFF0000, 0x939101,
                             0x4EDAAB, 0x000000, 0xB2B2B2, 0xFFFFFF};
    const int pots[] = {157, 158, 159, 160, 164, 165, 161, 166, 162};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Pictures::INK_POTS[i + 1], pots[i]);
        EXPECT_EQ(At(Pictures::Load(pots[i]), 16, 22), inks[i]) << pots[i];
        EXPECT_EQ(At(Pictures::Load(pots[i], 2), 33, 45), inks[i]) << pots[i] << " at 2";
    }
    const COLORREF notes[] = {0x58DEFE, 0xA1510A, 0x007FFF, 0xB2B2B2};
    for (int n = 0; n < 4; ++n) {
        const QImage swatch = Pictures::Load(175 + n);
        EXPECT_EQ(At(swatch, 14, 18), notes[n]) << 175 + n;
        for (int y = 0; y < 42; ++y) {
            for (int x = 0; x < 42; ++x) {
                if (x < 3 || y < 3 || x > 38 || y > 38) {
                    ASSERT_TRUE(IsKey(swatch, x, y)) << 175 + n << ": " << x << "," << y;
                }
            }
        }
    }
}
