// SPDX-License-Identifier: GPL-3.0-or-later
#include "TintTable.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <vector>

#include "PaperImage.h"

namespace {

// Every byte value in every channel, in different pixels per channel, and
// alpha bytes that the paper must not keep; `count` pixels long.
std::vector<std::uint32_t> AllBytes(int count) {
    std::vector<std::uint32_t> row(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(i) & 0xFF;
        row[i] = ((v ^ 0x5A) << 24) | (((v * 7) & 0xFF) << 16) | ((255 - v) << 8) | v;
    }
    return row;
}

const COLORREF colours[] = {0x58DEFE, 0xA1510A, 0x007FFF, 0xB2B2B2, 0x000000,
                            0xFFFFFF, 0x123456, 0x01FE80, 0x646464};
const int opacities[] = {-3, 0,  1,  2,  3,  4,  15, 16, 29,  40, 42,
                         50, 58, 79, 80, 84, 96, 97, 99, 100, 150};

}  // namespace

// The row taken four pixels at a time gives the paper and the kept bits the
// tables give, for all 256 values of each channel, with every length of the
// tail after the last whole step.
TEST(TintTable, TintRowEqualsTheTablesForEveryByte) {
    int wide = 0;
    for (const COLORREF colour : colours) {
        for (const int opacity : opacities) {
            const TintTable tint(colour, opacity);
            wide += tint.Wide();
            for (const int count : {256 + 3, 256, 257, 258, 0, 1, 2, 3, 4, 5, 6, 7}) {
                const std::vector<std::uint32_t> in = AllBytes(count);
                std::vector<std::uint32_t> fast(count + 1, 0xDEADBEEF);
                std::vector<std::uint32_t> table(count + 1, 0xDEADBEEF);
                // A guard byte after the row's kept bits.
                std::vector<std::uint8_t> fastKept(tint.RowBytes(count) + 1, 0xA5);
                std::vector<std::uint8_t> tableKept(tint.RowBytes(count) + 1, 0xA5);
                tint.TintRow(in.data(), fast.data(), fastKept.data(), count);
                tint.TintRowByTable(in.data(), table.data(), tableKept.data(), count);
                ASSERT_EQ(fast, table) << std::hex << colour << std::dec << " at " << opacity
                                       << ", " << count << " pixels";
                ASSERT_EQ(fastKept, tableKept) << std::hex << colour << std::dec << " at "
                                               << opacity << ", " << count << " pixels";
            }
        }
    }
    // Most of the table goes the fast way, or this proves nothing about it:
    // the note colours at the usual opacity among them.
    EXPECT_GE(wide, 90);
    for (int note = 1; note <= 4; ++note) {
        EXPECT_TRUE(TintTable(PaperImage::NoteColour(note), 80).Wide()) << note;
    }
}

// The paper of a small picture whose rows do not end on a whole step, next
// to the rule worked out here, and the picture again after a retint to 0.
TEST(TintTable, OddSizedPaperFollowsTheRuleAndGivesThePictureBack) {
    constexpr int W = 11;
    constexpr int H = 3;
    QImage picture(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            picture.setPixel(x, y,
                             qRgb((x * 37 + y * 101) & 0xFF, (x * 11 + y * 53 + 200) & 0xFF,
                                  (255 - x * 23 - y) & 0xFF));
        }
    }
    for (const COLORREF colour : colours) {
        for (const int opacity : {1, 29, 50, 80, 99}) {
            PaperImage paper(W + 2, H + 1);
            paper.CapturePaper(picture, colour, opacity);
            const double keep = (100 - opacity) * 0.01;
            const double take = opacity * 0.01;
            const auto blend = [&](int v, int c) { return static_cast<int>(v * keep + c * take); };
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const QRgb v = picture.pixel(x, y);
                    ASSERT_EQ(
                        paper.BackgroundBitmap()->Pixel(x, y),
                        MakeColour(blend(qRed(v), RedOf(colour)), blend(qGreen(v), GreenOf(colour)),
                                   blend(qBlue(v), BlueOf(colour))))
                        << std::hex << colour << std::dec << " at " << opacity << ", " << x << ","
                        << y;
                }
            }
            paper.Retint(0, 0);
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const QRgb v = picture.pixel(x, y);
                    ASSERT_EQ(paper.BackgroundBitmap()->Pixel(x, y),
                              MakeColour(qRed(v), qGreen(v), qBlue(v)))
                        << std::hex << colour << std::dec << " at " << opacity << ", " << x << ","
                        << y;
                }
            }
        }
    }
}
