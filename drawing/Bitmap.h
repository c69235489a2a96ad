// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "BitmapInfo.h"
#include "Colour.h"
#include "PixelMemory.h"

// Pixels in one of two layouts:
// - Screen: what a screen-compatible bitmap holds, 32-bit words 0xFFRRGGBB,
//   rows from the top (QImage::Format_RGB32), so it can be shown as it is.
// - Dib24: a 24-bit device-independent bitmap, rows from the bottom, three
//   bytes blue, green, red a pixel, each row padded to a multiple of 4 bytes.
//   Its pixel memory is byte for byte what page files store.
// New pixels are zero (black) in both. The memory comes from calloc, so a
// large bitmap costs nothing until its pages are first written.
class Bitmap {
public:
    enum class Layout { Screen, Dib24 };

    static std::unique_ptr<Bitmap> CreateCompatible(int width, int height);
    static std::unique_ptr<Bitmap> CreateDibSection(int width, int height);
    // The byte length of a padded 24-bit row.
    static int DibRowBytes(int width) { return (width * 3 + 3) & ~3; }

    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    Layout GetLayout() const { return layout; }
    int Width() const { return width; }
    int Height() const { return height; }
    int BytesPerRow() const { return bytesPerRow; }
    int BitsPerPixel() const { return layout == Layout::Screen ? 32 : 24; }
    int BytesPerPixel() const { return layout == Layout::Screen ? 4 : 3; }
    std::size_t ByteCount() const { return byteCount; }
    // Maps all of the pixel memory at once, for a bitmap about to be written
    // whole (see MemoryPrefault). The pixels do not change.
    void Prefault();

    // The start of the pixel memory: the top row of a Screen bitmap, the
    // bottom row of a Dib24 one. Taking a writable pointer counts as a change
    // (see ScreenMirror); write through it before the next copy from here.
    std::uint8_t* Bits() {
        ++generation;
        return data.get();
    }
    const std::uint8_t* Bits() const { return data.get(); }
    // Row y counted from the top, whatever the layout.
    std::uint8_t* ScanLine(int y) {
        ++generation;
        return data.get() + RowOffset(y);
    }
    const std::uint8_t* ScanLine(int y) const { return data.get() + RowOffset(y); }

    // The pixels in Screen layout, for copying a Dib24 bitmap to the screen
    // again and again (the paper under every page) without converting each
    // time. Null while the bitmap has changed since it was last copied from:
    // a bitmap copied once only is never mirrored. The mirror is made again
    // after any change.
    const Bitmap* ScreenMirror() const;

    COLORREF Pixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF colour);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    BitmapInfo Describe();

    // A copy in Screen form, for showing and comparing.
    QImage ToImage() const;
    // A QImage over the pixel memory of a Screen bitmap (no copy); valid while
    // this bitmap lives. Null for a Dib24 bitmap.
    QImage ScreenView();

private:
    Bitmap(Layout layout, int width, int height);
    std::size_t RowOffset(int y) const {
        const int row = layout == Layout::Screen ? y : height - 1 - y;
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(bytesPerRow);
    }

    Layout layout;
    int width;
    int height;
    int bytesPerRow;
    std::size_t byteCount = 0;
    PixelMemory::Block data;
    std::uint64_t generation = 0;
    mutable std::uint64_t copiedGeneration = ~std::uint64_t{0};
    mutable std::uint64_t mirrorGeneration = ~std::uint64_t{0};
    mutable std::unique_ptr<Bitmap> mirror;
};
