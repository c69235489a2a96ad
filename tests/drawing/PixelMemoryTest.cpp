// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Bitmap.h"
#include "PixelMemory.h"

namespace {

// Sizes on either side of the point where a block gets a mapping of its own,
// and a full-screen picture, whose last part is not a whole huge page.
constexpr std::size_t SIZES[] = {0,
                                 1,
                                 4096,
                                 PixelMemory::HUGE_PAGE - 1,
                                 PixelMemory::HUGE_PAGE,
                                 PixelMemory::HUGE_PAGE + 1,
                                 std::size_t{1920} * 1080 * 4};

TEST(PixelMemory, BlocksAreZeroWritableToTheirLastByteAndGivenBack) {
    for (const std::size_t bytes : SIZES) {
        SCOPED_TRACE(bytes);
        std::uint8_t* block = PixelMemory::Allocate(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(std::all_of(block, block + bytes, [](std::uint8_t b) { return b == 0; }));
        if (bytes >= PixelMemory::HUGE_PAGE) {
            // Only a block on a huge-page boundary can be mapped in huge pages.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % PixelMemory::HUGE_PAGE, 0u);
        }
        std::memset(block, 0xAB, bytes);
        PixelMemory::Release(block, bytes);
    }
}

TEST(PixelMemory, ABitmapOfScreenSizeStartsBlack) {
    auto bitmap = Bitmap::CreateCompatible(1920, 1080);
    bitmap->Prefault();
    EXPECT_EQ(bitmap->Pixel(0, 0), 0u);
    EXPECT_EQ(bitmap->Pixel(1919, 1079), 0u);
    bitmap->SetPixel(1919, 1079, 0x123456);
    EXPECT_EQ(bitmap->Pixel(1919, 1079), 0x123456u);
}

}  // namespace
