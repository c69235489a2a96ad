// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PixelRows.h"

namespace {

// Every row length from none to past two steps of sixteen, so that both the
// wide steps and the tail are gone through, at every offset of the row in
// memory. Guard bytes around the output catch a write past the row.
TEST(PixelRows, BothWaysMatchTheFormatPixelByPixelForEveryLengthAndOffset) {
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

}  // namespace
