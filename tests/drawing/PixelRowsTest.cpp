// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Colour.h"
#include "PixelRows.h"

namespace {

// Each test runs once for each width of step the rows may take, so that the
// narrower ways are checked on a processor that has the wider.
class PixelRowsEveryWay : public testing::TestWithParam<PixelRows::Steps> {
protected:
    void SetUp() override { PixelRows::LimitSteps(GetParam()); }
    void TearDown() override { PixelRows::LimitSteps(PixelRows::Steps::Avx512Vbmi); }
};

// Every row length from none to past two steps of sixteen, so that both the
// wide steps and the tail are gone through, at every offset of the row in
// memory. Guard bytes around the output catch a write past the row.
TEST_P(PixelRowsEveryWay, BothWaysMatchTheFormatPixelByPixelForEveryLengthAndOffset) {
    constexpr std::uint8_t GUARD = 0xA5;
    for (int offset = 0; offset < 4; ++offset) {
        for (int count = 0; count <= 40; ++count) {
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            std::vector<std::uint8_t> dib(static_cast<std::size_t>(count) * 3 + offset + 8, GUARD);
            std::uint8_t* pixels = dib.data() + offset;
            for (int i = 0; i < count * 3; ++i) {
                pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
            }
            std::vector<std::uint32_t> words(static_cast<std::size_t>(count) + 2, 0x5A5A5A5Au);
            PixelRows::Dib24ToScreen(pixels, words.data() + 1, count);
            EXPECT_EQ(words[0], 0x5A5A5A5Au);
            EXPECT_EQ(words[static_cast<std::size_t>(count) + 1], 0x5A5A5A5Au);
            for (int i = 0; i < count; ++i) {
                const std::uint32_t expected =
                    0xFF000000u | std::uint32_t{pixels[i * 3 + 2]} << 16 |
                    std::uint32_t{pixels[i * 3 + 1]} << 8 | pixels[i * 3];
                ASSERT_EQ(words[static_cast<std::size_t>(i) + 1], expected) << "pixel " << i;
            }

            // Back, with alpha bytes that must not reach the file.
            for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
                words[i] = (words[i] & 0xFFFFFFu) | static_cast<std::uint32_t>(i * 0x13) << 24;
            }
            std::vector<std::uint8_t> back(dib.size(), GUARD);
            PixelRows::ScreenToDib24(words.data() + 1, back.data() + offset, count);
            EXPECT_EQ(back, dib);
        }
    }
}

// The same for ink words: each pixel's word is its colour exclusive-or the
// key's, the key and the one other colour given reading as no ink (zero);
// the or of the words says whether the row holds ink. Rows of every length
// and offset are made of the colours next to the keys, so that every step
// of sixteen meets them.
TEST_P(PixelRowsEveryWay, InkWordsBothWaysForEveryLengthAndOffset) {
    constexpr std::uint8_t GUARD = 0xA5;
    const COLORREF reducedKey = MakeColour(0xF8, 0x00, 0xF8);
    const COLORREF colours[] = {KeyColour, reducedKey, 0xFE00FF, 0xFF01FF, 0xFF00FE,
                                0xF801F8,  0xF800F9,   0x000000, 0xFFFFFF, 0x123456};
    constexpr int KINDS = sizeof colours / sizeof colours[0];
    struct Case {
        const char* name;
        // Which colour pixel i has.
        int (*kind)(int i);
        // The last pixel black instead, alone in a row of no ink.
        bool inkLast;
    };
    const Case cases[] = {
        {"mixed", [](int i) { return (i * 7 + i / 3) % KINDS; }, false},
        {"keys only", [](int i) { return i % 2; }, false},
        {"one ink pixel last", [](int i) { return i % 2; }, true},
    };
    for (const Case& c : cases) {
        for (int offset = 0; offset < 4; ++offset) {
            for (int count = 0; count <= 40; ++count) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", count " << count << " offset " << offset);
                std::vector<std::uint8_t> dib(static_cast<std::size_t>(count) * 3 + offset + 8,
                                              GUARD);
                std::uint8_t* pixels = dib.data() + offset;
                std::vector<COLORREF> row(static_cast<std::size_t>(count));
                for (int i = 0; i < count; ++i) {
                    row[i] = colours[c.kind(i)];
                }
                if (c.inkLast && count > 0) {
                    row[count - 1] = 0x000000;
                }
                for (int i = 0; i < count; ++i) {
                    pixels[i * 3] = static_cast<std::uint8_t>(BlueOf(row[i]));
                    pixels[i * 3 + 1] = static_cast<std::uint8_t>(GreenOf(row[i]));
                    pixels[i * 3 + 2] = static_cast<std::uint8_t>(RedOf(row[i]));
                }
                std::vector<std::uint32_t> words(static_cast<std::size_t>(count) + 2, 0x5A5A5A5Au);
                const std::uint32_t any =
                    PixelRows::Dib24ToInk(pixels, words.data() + 1, count, ToInkPixel(reducedKey));
                EXPECT_EQ(words[0], 0x5A5A5A5Au);
                EXPECT_EQ(words[static_cast<std::size_t>(count) + 1], 0x5A5A5A5Au);
                std::uint32_t expectedAny = 0;
                for (int i = 0; i < count; ++i) {
                    const COLORREF colour = row[i] == reducedKey ? KeyColour : row[i];
                    ASSERT_EQ(words[static_cast<std::size_t>(i) + 1], ToInkPixel(colour))
                        << "pixel " << i;
                    expectedAny |= ToInkPixel(colour);
                }
                EXPECT_EQ(any, expectedAny);

                // Back: the colours as they were, the reduced key as the key.
                std::vector<std::uint8_t> back(dib.size(), GUARD);
                PixelRows::InkToDib24(words.data() + 1, back.data() + offset, count);
                std::vector<std::uint8_t> expected = dib;
                for (int i = 0; i < count; ++i) {
                    if (row[i] == reducedKey) {
                        expected[offset + i * 3] = 0xFF;
                        expected[offset + i * 3 + 2] = 0xFF;
                    }
                }
                EXPECT_EQ(back, expected);

                // No ink at all is the key colour, and nothing past the row.
                std::vector<std::uint8_t> blank(dib.size(), GUARD);
                PixelRows::NoInkToDib24(blank.data() + offset, count);
                for (std::size_t i = 0; i < blank.size(); ++i) {
                    const bool inRow = i >= static_cast<std::size_t>(offset) &&
                                       i < static_cast<std::size_t>(offset + count * 3);
                    const std::uint8_t key = (i - offset) % 3 == 1 ? 0x00 : 0xFF;
                    ASSERT_EQ(blank[i], inRow ? key : GUARD) << "byte " << i;
                }
            }
        }
    }
}

std::string StepsName(const testing::TestParamInfo<PixelRows::Steps>& info) {
    switch (info.param) {
        case PixelRows::Steps::Plain:
            return "Plain";
        case PixelRows::Steps::Ssse3:
            return "Ssse3";
        case PixelRows::Steps::Avx512Vbmi:
            return "Avx512Vbmi";
    }
    return "Other";
}

INSTANTIATE_TEST_SUITE_P(PixelRows, PixelRowsEveryWay,
                         testing::Values(PixelRows::Steps::Plain, PixelRows::Steps::Ssse3,
                                         PixelRows::Steps::Avx512Vbmi),
                         StepsName);

}  // namespace
