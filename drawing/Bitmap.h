// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BitmapInfo.h"
#include "Colour.h"
#include "PixelMemory.h"

// Pixels in one of two layouts:
// - Screen: what a screen-compatible bitmap holds, 32-bit words 0xFFRRGGBB,
//   rows from the top (QImage::Format_RGB32), so it can be shown as it is.
// - Dib24: a 24-bit device-independent bitmap, rows from the bottom, three
//   bytes blue, green, red a pixel, each row padded to a multiple of 4 bytes.
//   Its pixel memory is byte for byte what page files store.
// - Ink: a note's ink, 32-bit words rows from the top like Screen, each the
//   screen word exclusive-or the key colour's (see ToInkPixel), so that no
//   ink is a zero word. Its memory is a sparse mapping (see PixelMemory) of
//   which only the pages that have held ink cost memory. The bitmap knows
//   those pages and reads the others as zeros without touching them (some
//   kernels give a page of its own even to a read), so its pixels are read
//   and written through ReadInk, WriteInk and FillInk, which take a page
//   only for ink: no ink drawn over no ink costs nothing.
// New pixels are zero in all: black in the first two, no ink (KeyColour)
// in an Ink bitmap. The memory comes from calloc or a fresh mapping, so a
// large bitmap costs nothing until its pages are first written.
class Bitmap {
public:
    enum class Layout { Screen, Dib24, Ink };

    static std::unique_ptr<Bitmap> CreateCompatible(int width, int height);
    static std::unique_ptr<Bitmap> CreateDibSection(int width, int height);
    static std::unique_ptr<Bitmap> CreateInk(int width, int height);
    // A Screen bitmap over pixel memory that stays the caller's, rows
    // `bytesPerRow` apart: a window's backing store, drawn into in place.
    // Valid while that memory is; it is never freed here.
    static std::unique_ptr<Bitmap> WrapScreen(std::uint8_t* bits, int width, int height,
                                              int bytesPerRow);
    // The byte length of a padded 24-bit row.
    static int DibRowBytes(int width) { return (width * 3 + 3) & ~3; }

    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    Layout GetLayout() const { return layout; }
    int Width() const { return width; }
    int Height() const { return height; }
    int BytesPerRow() const { return bytesPerRow; }
    int BitsPerPixel() const { return layout == Layout::Dib24 ? 24 : 32; }
    int BytesPerPixel() const { return layout == Layout::Dib24 ? 3 : 4; }
    std::size_t ByteCount() const { return byteCount; }
    // Maps all of the pixel memory at once, for a bitmap about to be written
    // whole (see MemoryPrefault). The pixels do not change.
    // Not for an Ink bitmap, whose pages are taken only where it is written.
    void Prefault();
    // A Screen bitmap moves to `bits`, memory of its size and rows
    // (BytesPerRow apart) that stays the caller's and must outlive it: its
    // pixels are then what `bits` holds, and memory of its own is given
    // back. For a picture already made elsewhere, so that it need not be
    // copied. False, and nothing changes, for another layout or null `bits`.
    bool MoveToBorrowedMemory(std::uint8_t* bits);

    // Ink bitmaps only (elsewhere nothing happens or 0): every pixel back to
    // no ink, its memory given back; the pages that hold memory but no ink
    // given back; the bytes of pixel memory held.
    void Blank();
    void GiveBackBlankPages();
    std::size_t ResidentBytes() const;
    // The `count` ink words of row y from column x (not clipped): read
    // without touching the pages that never held ink, written into a page
    // without ink only where ink comes.
    void ReadInk(int y, int x, int count, std::uint32_t* words) const;
    // The same, for changing the ink words of the runs with ink in place;
    // visit returns true where it may have erased ink.
    template <class Visit>
    void ForEachInkRun(int y, int x, int count, Visit visit) {
        ++generation;
        const Bitmap& self = *this;
        self.ForEachInkRun(y, x, count, [&](const std::uint32_t* words, int start, int n) {
            if (visit(const_cast<std::uint32_t*>(words), start, n)) {
                inkErased = true;
                if (words) {
                    const auto* at = reinterpret_cast<const std::uint8_t*>(words);
                    heldPages[static_cast<std::size_t>(at - data.get()) / pageBytes] = PAGE_HELD;
                }
            }
        });
    }
    // The same row in runs, each visit(words, start, n) with the n ink words
    // from column x + start, or null words for a run without ink.
    template <class Visit>
    void ForEachInkRun(int y, int x, int count, Visit visit) const {
        const std::size_t start = RowOffset(y) + static_cast<std::size_t>(x) * 4;
        ForEachPage(start, static_cast<std::size_t>(count) * 4,
                    [&](std::size_t page, std::size_t offset, std::size_t bytes) {
                        const auto* words =
                            reinterpret_cast<const std::uint32_t*>(data.get() + offset);
                        visit(heldPages[page] ? words : nullptr,
                              static_cast<int>((offset - start) / 4), static_cast<int>(bytes / 4));
                    });
    }
    void WriteInk(int y, int x, int count, const std::uint32_t* words);
    void FillInk(int y, int x0, int x1, std::uint32_t word);
    // The same with 24-bit pixels (blue, green, red, as page files hold
    // them) on the other side, converted on the way in one pass: what a
    // page file's row costs is one read of it and one write of the ink.
    // Pixels whose ink word is `alsoNoInk` are written as no ink too.
    void WriteInkFromDib24(int y, int x, int count, const std::uint8_t* pixels,
                           std::uint32_t alsoNoInk);
    void ReadInkAsDib24(int y, int x, int count, std::uint8_t* pixels) const;

    // The start of the pixel memory: the top row of a Screen bitmap, the
    // bottom row of a Dib24 one. Taking a writable pointer counts as a change
    // (see ScreenMirror); write through it before the next copy from here.
    // An Ink bitmap's pages written through these count as holding ink.
    std::uint8_t* Bits() {
        ++generation;
        if (layout == Layout::Ink) {
            HoldPages(0, byteCount);
        }
        return data.get();
    }
    const std::uint8_t* Bits() const { return data.get(); }
    // Row y counted from the top, whatever the layout.
    std::uint8_t* ScanLine(int y) {
        ++generation;
        if (layout == Layout::Ink) {
            HoldPages(RowOffset(y), static_cast<std::size_t>(bytesPerRow));
        }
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

    // The size and pixel memory. An Ink bitmap's memory is for reading
    // only, and reads as zeros only where ReadInk would too.
    BitmapInfo Describe();

    // A copy in Screen form, for showing and comparing.
    QImage ToImage() const;
    // A QImage over the pixel memory of a Screen bitmap (no copy); valid while
    // this bitmap lives. Null for the other layouts.
    QImage ScreenView();

private:
    Bitmap(Layout layout, int width, int height);
    Bitmap(std::uint8_t* bits, int width, int height, int bytesPerRow);
    // Calls visit(page, offset, bytes) for each part of the byte range that
    // lies in one page.
    template <class Visit>
    void ForEachPage(std::size_t offset, std::size_t bytes, Visit visit) const {
        while (bytes > 0) {
            const std::size_t page = offset / pageBytes;
            const std::size_t part = std::min(bytes, (page + 1) * pageBytes - offset);
            visit(page, offset, part);
            offset += part;
            bytes -= part;
        }
    }
    void HoldPages(std::size_t offset, std::size_t bytes);
    std::size_t RowOffset(int y) const {
        const int row = layout == Layout::Dib24 ? height - 1 - y : y;
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(bytesPerRow);
    }

    Layout layout;
    int width;
    int height;
    int bytesPerRow;
    std::size_t byteCount = 0;
    PixelMemory::Block data;
    // Ink: for each page, PAGE_FREE (all zero, no memory of its own),
    // PAGE_HELD (may hold ink) or PAGE_INKED (holds ink: some was written
    // into it after anything was last erased there), which the search for
    // blank pages passes over. A page file read over a page of ink erases
    // some part of nearly every memory page, and the search went over them
    // all again.
    static constexpr std::uint8_t PAGE_FREE = 0;
    static constexpr std::uint8_t PAGE_HELD = 1;
    static constexpr std::uint8_t PAGE_INKED = 2;
    std::size_t pageBytes = 1;
    std::vector<std::uint8_t> heldPages;
    // Ink: false while no ink has been written over ink since the blank
    // pages were last given back, so that there are none to look for.
    bool inkErased = false;
    std::uint64_t generation = 0;
    // WriteInkFromDib24: a page's words, until they are known to hold ink.
    std::vector<std::uint32_t> pageScratch;
    mutable std::uint64_t copiedGeneration = ~std::uint64_t{0};
    mutable std::uint64_t mirrorGeneration = ~std::uint64_t{0};
    mutable std::unique_ptr<Bitmap> mirror;
};
