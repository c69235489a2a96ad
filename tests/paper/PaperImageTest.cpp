// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DrawingContext.h"
#include "NotePage.h"
#include "PaperImage.h"

namespace {

// A 5 × 2 picture with varied channel values.
QImage Picture() {
    QImage image(5, 2, QImage::Format_RGB32);
    const int values[] = {0, 1, 99, 200, 255};
    for (int x = 0; x < 5; ++x) {
        image.setPixel(x, 0, qRgb(values[x], values[4 - x], values[x] / 2));
        image.setPixel(x, 1, qRgb(255 - values[x], values[x], 7));
    }
    return image;
}

}  // namespace

struct BlendCase {
    int opacity;
    int (*expected)(int v, int c);  // per channel
};

class PaperBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(PaperBlend, TintsEveryChannelWithTruncation) {
    const QImage picture = Picture();
    const COLORREF orange = PaperImage::NoteColour(3);
    PaperImage paper(5, 2);
    paper.CapturePaper(picture, orange, GetParam().opacity);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            const QRgb v = picture.pixel(x, y);
            const COLORREF got = paper.BackgroundBitmap()->Pixel(x, y);
            EXPECT_EQ(RedOf(got), GetParam().expected(qRed(v), RedOf(orange))) << x << "," << y;
            EXPECT_EQ(GreenOf(got), GetParam().expected(qGreen(v), GreenOf(orange)));
            EXPECT_EQ(BlueOf(got), GetParam().expected(qBlue(v), BlueOf(orange)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PaperImage, PaperBlend,
                         ::testing::Values(BlendCase{0, [](int v, int) { return v; }},
                                           BlendCase{80,
                                                     [](int v, int c) {
                                                         return static_cast<int>(v * 0.2 + c * 0.8);
                                                     }},
                                           BlendCase{100, [](int, int c) { return c; }},
                                           BlendCase{150, [](int, int c) { return c; }},
                                           BlendCase{-3, [](int v, int) { return v; }}));

TEST(PaperImage, EightyPercentOfOrangeOverKnownValues) {
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 100));
    PaperImage paper(1, 1);
    paper.CapturePaper(picture, 0x007FFF, 80);  // red 255, green 127, blue 0
    // red 255*.2+255*.8 = 255; green 0*.2+127*.8 = 101.6; blue 100*.2 = 20.000000000000004
    EXPECT_EQ(paper.BackgroundBitmap()->Pixel(0, 0), MakeColour(255, 101, 20));
}

TEST(PaperImage, RetintStartsFromTheCapturedPictureAgain) {
    PaperImage paper(5, 2);
    paper.CapturePaper(Picture(), PaperImage::NoteColour(1), 100);
    paper.Retint(PaperImage::NoteColour(2), 0);
    for (int x = 0; x < 5; ++x) {
        const QRgb v = Picture().pixel(x, 1);
        EXPECT_EQ(paper.BackgroundBitmap()->Pixel(x, 1), MakeColour(qRed(v), qGreen(v), qBlue(v)));
    }
    paper.Retint(PaperImage::NoteColour(4), 100);
    EXPECT_EQ(paper.BackgroundBitmap()->Pixel(2, 0), 0xB2B2B2u);
}

// The pages copy the paper from a screen-layout copy kept beside it; a new
// tint must reach the screen at the next render, not the old one.
TEST(PaperImage, ARenderAfterRetintShowsTheNewTint) {
    PaperImage paper(5, 2);
    paper.CapturePaper(Picture(), PaperImage::NoteColour(3), 80);
    auto screen = Bitmap::CreateCompatible(5, 2);
    DrawingContext dc(screen.get());
    NotePage page(&dc, 5, 2);
    page.SetBackground(nullptr, paper.BackgroundBitmap());
    auto expectShown = [&](COLORREF colour, int opacity, const char* step) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 5; ++x) {
                const QRgb v = Picture().pixel(x, y);
                auto blend = [&](int value, int c) {
                    const int p = std::min(opacity, 100);
                    const double keep = (100 - p) * 0.01;
                    const double take = p * 0.01;
                    return p < 1 ? value : p == 100 ? c : static_cast<int>(value * keep + c * take);
                };
                EXPECT_EQ(screen->Pixel(x, y), MakeColour(blend(qRed(v), RedOf(colour)),
                                                          blend(qGreen(v), GreenOf(colour)),
                                                          blend(qBlue(v), BlueOf(colour))))
                    << step << " at " << x << "," << y;
            }
        }
    };
    // Rendered twice, so the screen copy of the paper is made and in use.
    page.Render(&dc);
    page.Render(&dc);
    expectShown(PaperImage::NoteColour(3), 80, "first tint");
    paper.Retint(PaperImage::NoteColour(2), 100);
    page.Render(&dc);
    expectShown(PaperImage::NoteColour(2), 100, "solid blue");
    paper.Retint(PaperImage::NoteColour(1), 40);
    page.Render(&dc);
    expectShown(PaperImage::NoteColour(1), 40, "40 % yellow");
    paper.Retint(PaperImage::NoteColour(1), 0);
    page.Render(&dc);
    expectShown(0, 0, "the picture itself");
}

TEST(PaperImage, NoPictureGivesAWhiteSheetBeforeTinting) {
    PaperImage paper(3, 3);
    paper.CapturePaper(QImage(), PaperImage::NoteColour(2), 0);
    QImage small(2, 1, QImage::Format_RGB32);
    small.fill(Qt::black);
    EXPECT_EQ(paper.BackgroundBitmap()->Pixel(2, 2), 0xFFFFFFu);
    paper.CapturePaper(small, 0, 0);
    EXPECT_EQ(paper.BackgroundBitmap()->Pixel(1, 0), 0u);
    EXPECT_EQ(paper.BackgroundBitmap()->Pixel(2, 0), 0xFFFFFFu) << "outside the picture";
    EXPECT_EQ(paper.BackgroundBitmap()->Pixel(0, 1), 0xFFFFFFu);
}

TEST(PaperImage, NoteColourTable) {
    EXPECT_EQ(PaperImage::NoteColour(1), 0x58DEFEu);
    EXPECT_EQ(PaperImage::NoteColour(2), 0xA1510Au);
    EXPECT_EQ(PaperImage::NoteColour(3), 0x007FFFu);
    EXPECT_EQ(PaperImage::NoteColour(4), 0xB2B2B2u);
}

// The picture is kept only as what each tint dropped. Through any chain of
// colours and opacities, each Retint must give exactly what a first tint of
// the picture gives, and opacity 0 the picture itself; beyond a picture
// smaller than the page the paper is white, tinted.
TEST(PaperImage, RetintThroughEveryKindOfTintGivesWhatTheFirstTintOfThePictureGives) {
    constexpr int W = 260;
    constexpr int H = 5;
    // Every value in every channel, in varied combinations; 253 wide, so
    // that the kept bits of a row do not end on a byte.
    constexpr int PW = 253;
    constexpr int PH = 4;
    QImage picture(PW, PH, QImage::Format_RGB32);
    for (int y = 0; y < PH; ++y) {
        for (int x = 0; x < PW; ++x) {
            const int i = x + y * PW;
            picture.setPixel(x, y, qRgb(i & 0xFF, (i * 7 + y * 85) & 0xFF, (i * 13 + 5) & 0xFF));
        }
    }
    struct Step {
        int note;
        int opacity;
    };
    const Step steps[] = {{3, 80},  {1, 0},  {2, 33}, {4, 40},  {3, 50}, {1, 97},
                          {2, 100}, {4, 99}, {3, 1},  {2, 150}, {1, -3}, {3, 80}};
    PaperImage paper(W, H);
    paper.CapturePaper(picture, PaperImage::NoteColour(steps[0].note), steps[0].opacity);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "note " << step.note << " opacity " << step.opacity);
        paper.Retint(PaperImage::NoteColour(step.note), step.opacity);
        PaperImage fresh(W, H);
        fresh.CapturePaper(picture, PaperImage::NoteColour(step.note), step.opacity);
        int wrong = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                wrong +=
                    paper.BackgroundBitmap()->Pixel(x, y) != fresh.BackgroundBitmap()->Pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    paper.Retint(PaperImage::NoteColour(2), 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const QRgb expected = x < PW && y < PH ? picture.pixel(x, y) : qRgb(255, 255, 255);
            const COLORREF got = paper.BackgroundBitmap()->Pixel(x, y);
            ASSERT_EQ(qRgb(RedOf(got), GreenOf(got), BlueOf(got)), expected) << x << "," << y;
        }
    }
}

// A picture that arrives band by band, in bands of any height, makes the
// same paper as the whole picture at once, white and tinted where it does
// not reach; and a Retint afterwards still finds the picture.
TEST(PaperImage, APictureTakenInBandsMakesTheSamePaperAsTheWholePicture) {
    constexpr int W = 7;
    constexpr int H = 9;
    QImage picture(5, 7, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x * 50, y * 36, (x * 7 + y * 11) * 3));
        }
    }
    const COLORREF colour = PaperImage::NoteColour(3);
    PaperImage whole(W, H);
    whole.CapturePaper(picture, colour, 80);
    PaperImage banded(W, H);
    // Left over from an earlier capture: every pixel must be written again.
    banded.CapturePaper(QImage(), PaperImage::NoteColour(1), 100);
    for (const auto& [top, rows] : {std::pair{0, 3}, {3, 1}, {4, 3}}) {
        banded.CapturePaperRows(picture, top, rows, colour, 80);
    }
    for (const int opacity : {80, 0}) {
        SCOPED_TRACE(opacity);
        if (opacity != 80) {
            whole.Retint(colour, opacity);
            banded.Retint(colour, opacity);
        }
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(banded.BackgroundBitmap()->Pixel(x, y),
                          whole.BackgroundBitmap()->Pixel(x, y))
                    << x << "," << y;
            }
        }
    }
}

// A picture the paper may take is tinted in place, band by band, and once
// the capture settles the paper lies in its memory, with the pixels a
// tinted copy would have; a Retint and a later capture work there as
// anywhere. A picture it may not take, or whose size or rows differ from
// the page's, is only read.
struct TakeCase {
    const char* name;
    PaperImage::PictureUse use;
    int width;
    int height;
    int rowPadding;  // bytes past each row
    bool taken;
};

class PaperTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(PaperTake, APictureTakenIsTintedInPlaceAndBecomesThePaper) {
    constexpr int W = 7;
    constexpr int H = 9;
    const TakeCase& c = GetParam();
    const int rowBytes = c.width * 4 + c.rowPadding;
    std::vector<uchar> memory(static_cast<std::size_t>(rowBytes) * c.height);
    QImage picture(memory.data(), c.width, c.height, rowBytes, QImage::Format_RGB32);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            picture.setPixel(x, y, qRgb(x * 36, y * 28, (x * 7 + y * 11) * 3));
        }
    }
    const QImage original = picture.copy();
    const COLORREF colour = PaperImage::NoteColour(3);
    PaperImage copied(W, H);
    copied.CapturePaper(original, colour, 80);
    PaperImage paper(W, H);
    for (const auto& [top, rows] : {std::pair{0, 4}, {4, 5}}) {
        paper.CapturePaperRows(picture, top, std::min(rows, c.height - top), colour, 80, c.use);
    }
    paper.SettleCapture();
    EXPECT_EQ(paper.BackgroundBitmap()->Bits() == memory.data(), c.taken);
    if (!c.taken) {
        EXPECT_EQ(picture, original) << "a picture only read was written";
    }
    const auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(paper.BackgroundBitmap()->Pixel(x, y),
                          copied.BackgroundBitmap()->Pixel(x, y))
                    << x << "," << y;
            }
        }
    };
    expectSame("captured");
    paper.Retint(colour, 0);
    copied.Retint(colour, 0);
    expectSame("retinted to the picture");
    const QImage next = original.mirrored(true, false);
    paper.CapturePaper(next, PaperImage::NoteColour(1), 50);
    copied.CapturePaper(next, PaperImage::NoteColour(1), 50);
    expectSame("captured again");
}

INSTANTIATE_TEST_SUITE_P(
    PaperImage, PaperTake,
    ::testing::Values(TakeCase{"PageSized", PaperImage::PictureUse::MayTake, 7, 9, 0, true},
                      TakeCase{"OnlyLent", PaperImage::PictureUse::Read, 7, 9, 0, false},
                      TakeCase{"Smaller", PaperImage::PictureUse::MayTake, 5, 9, 0, false},
                      TakeCase{"PaddedRows", PaperImage::PictureUse::MayTake, 7, 9, 8, false}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

// The notifier's paper is never tinted anew: it keeps no more than one row
// of what the tint dropped, and is tinted exactly as a paper that keeps it
// all, whether its picture comes whole, in bands or to be taken.
TEST(PaperImage, APaperNeverRetintedKeepsARowAndTintsTheSame) {
    constexpr int W = 7;
    constexpr int H = 9;
    QImage picture(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            picture.setPixel(x, y, qRgb(x * 36, y * 28, (x * 7 + y * 11) * 3));
        }
    }
    const COLORREF colour = PaperImage::NoteColour(2);
    PaperImage kept(W, H);
    kept.CapturePaper(picture, colour, 80);
    ASSERT_GE(kept.KeptBytes(), static_cast<std::size_t>(H));
    for (const PaperImage::PictureUse use :
         {PaperImage::PictureUse::Read, PaperImage::PictureUse::MayTake}) {
        QImage mine = picture.copy();
        PaperImage paper(W, H, PaperImage::Retints::Never);
        for (const auto& [top, rows] : {std::pair{0, 2}, {2, 7}}) {
            paper.CapturePaperRows(mine, top, rows, colour, 80, use);
        }
        paper.SettleCapture();
        EXPECT_LE(paper.KeptBytes(), kept.KeptBytes() / H);
        EXPECT_GT(paper.KeptBytes(), 0u);
        paper.Retint(PaperImage::NoteColour(1), 30);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(paper.BackgroundBitmap()->Pixel(x, y),
                          kept.BackgroundBitmap()->Pixel(x, y))
                    << x << "," << y << " use " << static_cast<int>(use);
            }
        }
    }
}
