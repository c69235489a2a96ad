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
#include "PackedInkPage.h"
#include "PixelMemory.h"

// Pixels in one of two layouts:
// - Screen: what a screen-compatible bitmap holds, 32-bit words 0xFFRRGGBB,
//   rows from the top (QImage::Format_RGB32), so it can be shown as it is.
// - Dib24: a 24-bit device-independent bitmap, rows from the bottom, three
//   bytes blue, green, red a pixel, each row padded to a multiple of 4 bytes.
//   Its pixel memory is byte for byte what page files store.
// - Ink: a note's ink, 32-bit words rows from the top like Screen, each the
//   screen word exclusive-or the key colour's (see ToInkPixel), so that no
//   ink is a zero word. It is kept a memory page at a time, in one of three
//   ways: a page without ink costs nothing; a page of ink in a few colours
//   is kept packed by colour (see PackedInkPage), which is how nearly all
//   handwriting is kept; a page of more colours holds its words in a sparse
//   mapping (see PixelMemory) of which only such pages cost memory. So its
//   pixels are read and written through ReadInk, WriteInk, FillInk and
//   ForEachInkRun, which know where each page's words are: no ink drawn
//   over no ink costs nothing.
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
    // no ink, its memory given back; the pages whose words lie in memory
    // packed where they have few colours, or given back where they have no
    // ink; the bytes the ink holds, its pages in memory and packed.
    void Blank();
    void CompactPages();
    std::size_t ResidentBytes() const;
    // Ink: how many memory pages are kept packed and how many as words.
    std::size_t PackedPages() const;
    std::size_t WordPages() const;
    // The `count` ink words of row y from column x (not clipped): read
    // without touching the pages that never held ink, written into a page
    // without ink only where ink comes.
    void ReadInk(int y, int x, int count, std::uint32_t* words) const;
    // The same, for changing the ink words of the runs with ink in place;
    // visit returns true where it may have erased ink. Packed pages in the
    // row are first given their words in memory.
    template <class Visit>
    void ForEachInkRun(int y, int x, int count, Visit visit) {
        ++generation;
        const std::size_t start = RowOffset(y) + static_cast<std::size_t>(x) * 4;
        ForEachPage(start, static_cast<std::size_t>(count) * 4,
                    [&](std::size_t page, std::size_t, std::size_t) {
                        if (heldPages[page] == PAGE_PACKED) {
                            MovePageToMemory(page);
                        }
                    });
        const Bitmap& self = *this;
        self.ForEachInkRun(y, x, count, [&](const std::uint32_t* words, int start, int n) {
            if (visit(const_cast<std::uint32_t*>(words), start, n)) {
                memoryChanged = true;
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
        ForEachInkPart(y, x, count, visit,
                       [&](const PackedInkPage& packed, int first, int start, int n) {
                           std::uint32_t* words = PackedScratch(n);
                           packed.Read(first, n, words);
                           visit(words, start, n);
                       });
    }
    // The same row in parts of one memory page each: words(words, start, n)
    // as above for a page of words or none, packed(page, first, start, n)
    // for the words from `first` of a packed page.
    template <class Words, class Packed>
    void ForEachInkPart(int y, int x, int count, Words words, Packed packed) const {
        const std::size_t start = RowOffset(y) + static_cast<std::size_t>(x) * 4;
        ForEachPage(start, static_cast<std::size_t>(count) * 4,
                    [&](std::size_t page, std::size_t offset, std::size_t bytes) {
                        const int at = static_cast<int>((offset - start) / 4);
                        const int n = static_cast<int>(bytes / 4);
                        const std::uint8_t state = heldPages[page];
                        if (state == PAGE_PACKED) {
                            packed(*packedPages[page],
                                   static_cast<int>((offset - page * pageBytes) / 4), at, n);
                            return;
                        }
                        words(state >= PAGE_HELD
                                  ? reinterpret_cast<const std::uint32_t*>(data.get() + offset)
                                  : nullptr,
                              at, n);
                    });
    }
    // Rows y to y + rows - 1 become no ink, before they are all written
    // anew: the pages wholly inside are emptied at once, so that what is
    // written next need not be packed together with ink on its way out.
    void BlankRows(int y, int rows);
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

    // The size and pixel memory. An Ink bitmap's memory holds only its
    // pages of many colours (the others read as zeros there): read it
    // through ReadInk.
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
    // A packed or blank page's words into its memory.
    void MovePageToMemory(std::size_t page);
    // The words of an ink page (the last one may be short).
    int PageWords(std::size_t page) const {
        return static_cast<int>(std::min(pageBytes, byteCount - page * pageBytes) / 4);
    }
    // Writes `n` words from word `first` of a page not in memory, `in` as
    // the ink words; the page is packed, or moved to memory where it cannot
    // be. `inked` says whether any of the words holds ink.
    void WriteOutsideMemory(std::size_t page, int first, int n, const std::uint32_t* in,
                            bool inked);
    static std::uint32_t* PackedScratch(int n);
    // FillInk over `bytes` from byte `start` of the ink.
    void FillBytes(std::size_t start, std::size_t bytes, std::uint32_t word);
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
    // Ink: for each page, PAGE_FREE (no ink, no memory), PAGE_PACKED (kept
    // in packedPages), or its words in memory: PAGE_HELD (may hold ink),
    // PAGE_INKED (holds ink: some was written into it after anything was
    // last erased there) or PAGE_DENSE (holds too many colours to pack,
    // unchanged since it was found so), which CompactPages passes over.
    static constexpr std::uint8_t PAGE_FREE = 0;
    static constexpr std::uint8_t PAGE_PACKED = 1;
    static constexpr std::uint8_t PAGE_HELD = 2;
    static constexpr std::uint8_t PAGE_INKED = 3;
    static constexpr std::uint8_t PAGE_DENSE = 4;
    std::size_t pageBytes = 1;
    std::vector<std::uint8_t> heldPages;
    std::vector<std::unique_ptr<PackedInkPage>> packedPages;
    // Ink: false while no page in memory was written since CompactPages
    // last went over them, so that there are none to look at.
    bool memoryChanged = false;
    // Ink: true once a packed page of more than two colours was written,
    // which may have left it wider than its colours need.
    bool packedChanged = false;
    // Ink: true once BlankRows left a blank page's packed form in place,
    // for its next ink.
    bool spareKept = false;
    std::uint64_t generation = 0;
    mutable std::uint64_t copiedGeneration = ~std::uint64_t{0};
    mutable std::uint64_t mirrorGeneration = ~std::uint64_t{0};
    mutable std::unique_ptr<Bitmap> mirror;
};
