// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Colours in the system's own code are references 0x00BBGGRR (red in the low
// byte). Screen-compatible bitmaps hold 32-bit words 0xFFRRGGBB, which is
// Qt's QRgb; the helpers below convert between the two.
using COLORREF = std::uint32_t;

// Marks "no ink" on an ink layer and is the transparent colour of every
// transparent copy: red 255, green 0, blue 255.
constexpr COLORREF KeyColour = 0xFF00FF;

constexpr COLORREF MakeColour(int red, int green, int blue) {
    return static_cast<COLORREF>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
constexpr int RedOf(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

constexpr std::uint32_t ToScreenPixel(COLORREF c) {
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF FromScreenPixel(std::uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | (p & 0xFFu) << 16;
}

// Ink layers hold each colour as its screen word exclusive-or the key
// colour's, the top byte clear: "no ink" is then a zero word, so pixel
// memory nobody has drawn on needs no pages of its own (see
// Bitmap::Layout::Ink), and every 24-bit colour still has a word of its own.
constexpr std::uint32_t INK_KEY_WORD = 0xFF00FFu;
constexpr std::uint32_t InkFromScreenWord(std::uint32_t p) {
    return (p & 0xFFFFFFu) ^ INK_KEY_WORD;
}
constexpr std::uint32_t ScreenFromInkWord(std::uint32_t w) {
    return 0xFF000000u | ((w & 0xFFFFFFu) ^ INK_KEY_WORD);
}
constexpr std::uint32_t ToInkPixel(COLORREF c) {
    return InkFromScreenWord(ToScreenPixel(c));
}
constexpr COLORREF FromInkPixel(std::uint32_t w) {
    return FromScreenPixel(ScreenFromInkWord(w));
}
static_assert(ToInkPixel(KeyColour) == 0, "no ink must be a zero word");
