// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "MemoryPrefault.h"
#include "PixelRows.h"

// Keeps pixels in one of three layouts: 32-bit screen words, 24-bit rows, or ink words whose
// memory is managed page by page. An ink page is free (no ink, reads as zero), packed (a small
// colour table and indexes outside the block) or in the block's own memory, and heldPages records
// which. Reads and writes of ink are cut at page borders and take the branch for each page's
// state, so callers see plain rows. Writes pack what they can and leave flags behind; CompactPages
// later uses those flags to shrink pages and give memory back. The generation counter tells
// ScreenMirror when its copy is out of date.
std::unique_ptr<Bitmap> Bitmap::CreateCompatible(int width, int height) {
    return std::unique_ptr<Bitmap>(new Bitmap(Layout::Screen, width, height));
}

std::unique_ptr<Bitmap> Bitmap::CreateDibSection(int width, int height) {
    return std::unique_ptr<Bitmap>(new Bitmap(Layout::Dib24, width, height));
}

// A new ink bitmap starts with its pages free, so it reads as blank before anything is written.
std::unique_ptr<Bitmap> Bitmap::CreateInk(int width, int height) {
    return std::unique_ptr<Bitmap>(new Bitmap(Layout::Ink, width, height));
}

// The bitmap borrows `bits`: the caller keeps ownership and must keep the memory alive for as long
// as the bitmap uses it.
std::unique_ptr<Bitmap> Bitmap::WrapScreen(std::uint8_t* bits, int width, int height,
                                           int bytesPerRow) {
    return std::unique_ptr<Bitmap>(new Bitmap(bits, width, height, bytesPerRow));
}

// Negative sizes become 0, but bytesPerRow is taken as given and may be wider than the pixels.
// With width 10, height 3 and 64 bytes per row, byteCount is 64 * 2 + 10 * 4 = 168, not 192.
Bitmap::Bitmap(std::uint8_t* bits, int width, int height, int bytesPerRow)
    : layout(Layout::Screen),
      width(width < 0 ? 0 : width),
      height(height < 0 ? 0 : height),
      bytesPerRow(bytesPerRow),
      data(bits, PixelMemory::Releaser{0, false, true}) {
    // The last row ends at its last pixel: the memory past it is not ours.
    byteCount =
        this->width == 0 || this->height == 0
            ? 0
            : static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(this->height - 1) +
                  static_cast<std::size_t>(this->width) * 4;
}

Bitmap::Bitmap(Layout layout, int width, int height)
    : layout(layout), width(width < 0 ? 0 : width), height(height < 0 ? 0 : height) {
    bytesPerRow = layout == Layout::Dib24 ? DibRowBytes(this->width) : this->width * 4;
    byteCount = static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(this->height);
    // At least one byte, so that Bits() is never null.
    data = layout == Layout::Ink ? PixelMemory::AllocateSparseBlock(byteCount)
                                 : PixelMemory::AllocateBlock(std::max<std::size_t>(byteCount, 1));
    if (layout == Layout::Ink) {
        pageBytes = PixelMemory::PageSize();
        // Rounded up, so that a partly used last page has a state too: 10000 bytes in pages of
        // 4096 give (10000 + 4095) / 4096 = 3 entries. packedPages runs parallel to it, with null
        // where a page has no packed form.
        heldPages.assign((byteCount + pageBytes - 1) / pageBytes, PAGE_FREE);
        packedPages.resize(heldPages.size());
    }
}

// One buffer per thread, which grows and never shrinks. The words left by the last use are still
// in it, so callers fill the first n before reading them. A later call on the same thread may move
// or overwrite it, so the pointer must not be kept.
std::uint32_t* Bitmap::PackedScratch(int n) {
    thread_local std::vector<std::uint32_t> scratch;
    if (scratch.size() < static_cast<std::size_t>(n)) {
        scratch.resize(static_cast<std::size_t>(n));
    }
    return scratch.data();
}

// Readies a byte range for writing through a raw pointer, which can't reach a packed page. The
// state becomes PAGE_HELD even for pages known to hold ink or found too colourful before, because
// nobody sees what the pointer writes; CompactPages then examines them afresh.
void Bitmap::HoldPages(std::size_t offset, std::size_t bytes) {
    ForEachPage(offset, bytes, [&](std::size_t page, std::size_t, std::size_t) {
        // Written through a pointer, with ink or without.
        if (heldPages[page] < PAGE_HELD) {
            MovePageToMemory(page);
        }
        heldPages[page] = PAGE_HELD;
        memoryChanged = true;
    });
}

// Makes the block's memory the page's only storage. A packed page is unpacked there first, while a
// free page needs no clearing, since its memory already reads as zero. The packed form is dropped
// last, after its words have been read, and this also frees a spare that BlankRows left on a free
// page.
void Bitmap::MovePageToMemory(std::size_t page) {
    if (heldPages[page] == PAGE_PACKED) {
        packedPages[page]->Read(0, PageWords(page),
                                reinterpret_cast<std::uint32_t*>(data.get() + page * pageBytes));
        heldPages[page] = PAGE_INKED;
    } else if (heldPages[page] == PAGE_FREE) {
        heldPages[page] = PAGE_HELD;
    }
    packedPages[page].reset();
    memoryChanged = true;
}

// Writes n words, starting at word `first` of the page, to a page that is free or packed. `inked`
// says whether any of the words is nonzero.
void Bitmap::WriteOutsideMemory(std::size_t page, int first, int n, const std::uint32_t* in,
                                bool inked) {
    std::unique_ptr<PackedInkPage>& packed = packedPages[page];
    if (!packed) {
        // Blank words on a free page change nothing, so no packed page is made for them.
        if (!inked) {
            return;
        }
        packed = std::make_unique<PackedInkPage>(PageWords(page));
    }
    if (packed->Write(first, n, in)) {
        heldPages[page] = PAGE_PACKED;
        // Only a page with more than one bit per place can be made narrower, so only such a page
        // is worth a later look by CompactPages.
        packedChanged = packedChanged || packed->BitsPerPlace() > 1;
        // Only a blank write can remove the last ink, so the test for a blank page is skipped
        // after an inked one.
        if (!inked && packed->Blank()) {
            packed.reset();
            heldPages[page] = PAGE_FREE;
        }
        return;
    }
    // Too many colours for a packed page: its words go to memory.
    MovePageToMemory(page);
    std::memcpy(data.get() + page * pageBytes + static_cast<std::size_t>(first) * 4, in,
                static_cast<std::size_t>(n) * 4);
    heldPages[page] = PAGE_INKED;
}

// Each part lands in `words` at its distance from the start. With 4096-byte pages, 100 words from
// byte 4000 come as 24 words from page 0 and 76 from page 1, the second part going to words[24].
// Free pages are answered with zeros without touching their memory.
void Bitmap::ReadInk(int y, int x, int count, std::uint32_t* words) const {
    const std::size_t start = RowOffset(y) + static_cast<std::size_t>(x) * 4;
    ForEachPage(start, static_cast<std::size_t>(count) * 4,
                [&](std::size_t page, std::size_t offset, std::size_t bytes) {
                    auto* out = reinterpret_cast<std::uint8_t*>(words) + (offset - start);
                    const std::uint8_t state = heldPages[page];
                    if (state >= PAGE_HELD) {
                        std::memcpy(out, data.get() + offset, bytes);
                    } else if (state == PAGE_PACKED) {
                        packedPages[page]->Read(static_cast<int>((offset - page * pageBytes) / 4),
                                                static_cast<int>(bytes / 4),
                                                reinterpret_cast<std::uint32_t*>(out));
                    } else {
                        std::memset(out, 0, bytes);
                    }
                });
}

void Bitmap::WriteInk(int y, int x, int count, const std::uint32_t* words) {
    ++generation;
    const std::size_t start = RowOffset(y) + static_cast<std::size_t>(x) * 4;
    ForEachPage(start, static_cast<std::size_t>(count) * 4,
                [&](std::size_t page, std::size_t offset, std::size_t bytes) {
                    const std::uint32_t* in = words + (offset - start) / 4;
                    auto* out = reinterpret_cast<std::uint32_t*>(data.get() + offset);
                    const int n = static_cast<int>(bytes / 4);
                    // Zero is the word for no ink, so the words ORed together are zero only if the
                    // whole part is blank.
                    std::uint32_t any = 0;
                    for (int i = 0; i < n; ++i) {
                        any |= in[i];
                    }
                    if (heldPages[page] >= PAGE_HELD) {
                        // Its memory is taken already. Only a part written
                        // all blank can leave it blank.
                        std::memcpy(out, in, bytes);
                        memoryChanged = true;
                        // PAGE_HELD means the page may be blank and makes CompactPages test it for
                        // zeros. PAGE_INKED means the latest write put ink there, so that test can
                        // be skipped.
                        heldPages[page] = any == 0 ? PAGE_HELD : PAGE_INKED;
                        return;
                    }
                    WriteOutsideMemory(page, static_cast<int>((offset - page * pageBytes) / 4), n,
                                       in, any != 0);
                });
}

void Bitmap::WriteInkFromDib24(int y, int x, int count, const std::uint8_t* pixels,
                               std::uint32_t alsoNoInk) {
    ++generation;
    const std::size_t start = RowOffset(y) + static_cast<std::size_t>(x) * 4;
    ForEachPage(start, static_cast<std::size_t>(count) * 4,
                [&](std::size_t page, std::size_t offset, std::size_t bytes) {
                    // Four bytes of ink stand for three bytes of input: a part that begins 96
                    // bytes into the row is pixel 24 and reads from byte 72.
                    const std::uint8_t* in = pixels + (offset - start) / 4 * 3;
                    auto* out = reinterpret_cast<std::uint32_t*>(data.get() + offset);
                    const int n = static_cast<int>(bytes / 4);
                    if (heldPages[page] >= PAGE_HELD) {
                        // Its memory is taken already: converted in place.
                        memoryChanged = true;
                        heldPages[page] = PixelRows::Dib24ToInk(in, out, n, alsoNoInk) == 0
                                              ? PAGE_HELD
                                              : PAGE_INKED;
                        return;
                    }
                    // Otherwise the words go through a scratch row into the
                    // packed page, or nowhere where they hold no ink.
                    std::uint32_t* words = PackedScratch(n);
                    const bool inked = PixelRows::Dib24ToInk(in, words, n, alsoNoInk) != 0;
                    WriteOutsideMemory(page, static_cast<int>((offset - page * pageBytes) / 4), n,
                                       words, inked);
                });
}

// The first callback gets words that can be read directly, or null for a part without ink; the
// second gets a packed page, whose words must be unpacked into the scratch row before conversion.
// `at` counts pixels from the start of the output.
void Bitmap::ReadInkAsDib24(int y, int x, int count, std::uint8_t* pixels) const {
    ForEachInkPart(
        y, x, count,
        [&](const std::uint32_t* words, int at, int n) {
            if (words) {
                PixelRows::InkToDib24(words, pixels + static_cast<std::size_t>(at) * 3, n);
            } else {
                PixelRows::NoInkToDib24(pixels + static_cast<std::size_t>(at) * 3, n);
            }
        },
        [&](const PackedInkPage& packed, int first, int at, int n) {
            std::uint32_t* words = PackedScratch(n);
            packed.Read(first, n, words);
            PixelRows::InkToDib24(words, pixels + static_cast<std::size_t>(at) * 3, n);
        });
}

// x1 is exclusive: SetPixel fills a single pixel with x and x + 1.
void Bitmap::FillInk(int y, int x0, int x1, std::uint32_t word) {
    FillBytes(RowOffset(y) + static_cast<std::size_t>(x0) * 4,
              static_cast<std::size_t>(x1 - x0) * 4, word);
}

// Frees the pages that lie wholly inside the rows and fills only the ragged ends. With 4096-byte
// pages and 4000-byte rows, blanking rows 1 to 3 of a taller bitmap covers bytes 4000 to 16000:
// pages 1 and 2 are freed, and 96 bytes before them and 3712 after them are filled with zeros.
void Bitmap::BlankRows(int y, int rows) {
    if (layout != Layout::Ink || rows <= 0) {
        return;
    }
    ++generation;
    const std::size_t start = RowOffset(y);
    const std::size_t end = std::min(byteCount, RowOffset(y + rows));
    std::size_t firstWhole = (start + pageBytes - 1) / pageBytes;
    // When the rows reach the end of the bitmap, the last page counts as whole even if only partly
    // used, as no other pixels share it.
    std::size_t endWhole = end == byteCount ? heldPages.size() : end / pageBytes;
    if (firstWhole >= endWhole) {
        FillBytes(start, end - start, 0);
        return;
    }
    FillBytes(start, firstWhole * pageBytes - start, 0);
    if (endWhole < heldPages.size()) {
        FillBytes(endWhole * pageBytes, end - endWhole * pageBytes, 0);
    }
    bool inMemory = false;
    for (std::size_t page = firstWhole; page < endWhole; ++page) {
        inMemory = inMemory || heldPages[page] >= PAGE_HELD;
        if (heldPages[page] == PAGE_PACKED) {
            // The emptied packed page stays as a spare for the next write to this page. A free
            // page may therefore have a packed form, but it must be a cleared one; spareKept has
            // CompactPages release those not used again.
            packedPages[page]->Clear();
            spareKept = true;
        }
        heldPages[page] = PAGE_FREE;
    }
    // Memory is given back only if one of the pages was using it. Pages marked free must read as
    // zero there, because MovePageToMemory does not clear them.
    if (inMemory) {
        PixelMemory::GiveBack(data.get() + firstWhole * pageBytes,
                              std::min(byteCount, endWhole * pageBytes) - firstWhole * pageBytes);
    }
}

// Both `start` and `bytes` are multiples of 4, as whole words are filled. Pages in memory are
// filled in place; others stay packed while their colours fit.
void Bitmap::FillBytes(std::size_t start, std::size_t bytes, std::uint32_t word) {
    ++generation;
    ForEachPage(start, bytes, [&](std::size_t page, std::size_t offset, std::size_t bytes) {
        const int n = static_cast<int>(bytes / 4);
        if (heldPages[page] >= PAGE_HELD) {
            memoryChanged = true;
            heldPages[page] = word == 0 ? PAGE_HELD : PAGE_INKED;
            auto* out = reinterpret_cast<std::uint32_t*>(data.get() + offset);
            std::fill(out, out + n, word);
            return;
        }
        if (heldPages[page] == PAGE_FREE && word == 0) {
            return;
        }
        std::unique_ptr<PackedInkPage>& packed = packedPages[page];
        if (!packed) {
            packed = std::make_unique<PackedInkPage>(PageWords(page));
        }
        const int first = static_cast<int>((offset - page * pageBytes) / 4);
        if (packed->Fill(first, n, word)) {
            heldPages[page] = PAGE_PACKED;
            packedChanged = packedChanged || packed->BitsPerPlace() > 1;
            // Filling with zero can remove the last ink, and the page then becomes free again.
            if (word == 0 && packed->Blank()) {
                packed.reset();
                heldPages[page] = PAGE_FREE;
            }
            return;
        }
        // A seventeenth colour: the page's words go to memory.
        MovePageToMemory(page);
        auto* out = reinterpret_cast<std::uint32_t*>(data.get() + offset);
        std::fill(out, out + n, word);
        heldPages[page] = PAGE_INKED;
    });
}

Bitmap::~Bitmap() = default;

// Ink bitmaps are left out, since touching every page would take the memory that free and packed
// pages do without.
void Bitmap::Prefault() {
    if (layout != Layout::Ink) {
        MemoryPrefault::ForWriting(data.get(), byteCount);
    }
}

// Swaps the pixel memory without copying the old pixels. The new memory must have the same row
// length and size, as bytesPerRow and byteCount stay as they are. False, with nothing changed, for
// another layout or a null pointer.
bool Bitmap::MoveToBorrowedMemory(std::uint8_t* bits) {
    if (layout != Layout::Screen || !bits) {
        return false;
    }
    ++generation;
    data = PixelMemory::Block(bits, PixelMemory::Releaser{0, false, true});
    return true;
}

// Affects ink bitmaps only; the other layouts keep their pixels. The flags are cleared because no
// page is left for CompactPages to work on.
void Bitmap::Blank() {
    if (layout == Layout::Ink) {
        ++generation;
        PixelMemory::GiveBack(data.get(), byteCount);
        std::fill(heldPages.begin(), heldPages.end(), PAGE_FREE);
        for (auto& packed : packedPages) {
            packed.reset();
        }
        memoryChanged = false;
        packedChanged = false;
        spareKept = false;
    }
}

// Looks for pages that can be stored smaller, and returns at once if no write has given it a
// reason. Pages in memory become free if blank, packed if their colours are few enough, and dense
// otherwise. A dense page is passed over until a later write changes its state.
void Bitmap::CompactPages() {
    if (!memoryChanged && !packedChanged && !spareKept) {
        return;
    }
    if (spareKept) {
        for (std::size_t page = 0; page < heldPages.size(); ++page) {
            if (heldPages[page] == PAGE_FREE) {
                packedPages[page].reset();
            }
        }
        spareKept = false;
    }
    memoryChanged = false;
    const std::size_t pages = heldPages.size();
    // Neighbouring pages leaving memory go back together, in one call.
    std::size_t first = 0;
    // Pages `first` to first + run - 1 have left memory but are not yet given back. If pages 4, 5
    // and 6 are packed and page 7 stays dense, one call returns three pages. A page joins the run
    // only after its words have been copied out.
    std::size_t run = 0;
    const auto giveBack = [&] {
        if (run > 0) {
            // The last page of the block is whole in the mapping.
            PixelMemory::GiveBack(data.get() + first * pageBytes, run * pageBytes);
        }
        run = 0;
    };
    for (std::size_t page = 0; page < pages; ++page) {
        const std::uint8_t state = heldPages[page];
        if (state == PAGE_PACKED && packedChanged && packedPages[page]->BitsPerPlace() > 1) {
            // Colours overwritten since may leave it wider than it needs.
            packedPages[page]->DropUnusedColours();
        }
        // This page's memory isn't to be returned now, so the run before it must end here;
        // otherwise it would span pages that aren't next to each other.
        if (state < PAGE_HELD || state == PAGE_DENSE) {
            giveBack();
            continue;
        }
        const auto* words = reinterpret_cast<const std::uint32_t*>(data.get() + page * pageBytes);
        const int count = PageWords(page);
        if (state == PAGE_HELD && PixelMemory::IsZero(data.get() + page * pageBytes,
                                                      static_cast<std::size_t>(count) * 4)) {
            heldPages[page] = PAGE_FREE;
        } else if (auto packed = PackedInkPage::Pack(words, count)) {
            const bool blank = packed->Blank();
            packedPages[page] = blank ? nullptr : std::move(packed);
            heldPages[page] = blank ? PAGE_FREE : PAGE_PACKED;
        } else {
            heldPages[page] = PAGE_DENSE;
            giveBack();
            continue;
        }
        if (run == 0) {
            first = page;
        }
        ++run;
    }
    // A run that reaches the last page has no later page to end it.
    giveBack();
    packedChanged = false;
}

// Counts the block's resident memory plus what the packed pages hold, including spares. Other
// layouts report 0, whatever they use.
std::size_t Bitmap::ResidentBytes() const {
    if (layout != Layout::Ink) {
        return 0;
    }
    std::size_t bytes = PixelMemory::ResidentBytes(data.get(), byteCount);
    for (const auto& packed : packedPages) {
        bytes += packed ? packed->HeldBytes() : 0;
    }
    return bytes;
}

std::size_t Bitmap::PackedPages() const {
    return static_cast<std::size_t>(std::count(heldPages.begin(), heldPages.end(), PAGE_PACKED));
}

std::size_t Bitmap::WordPages() const {
    return static_cast<std::size_t>(std::count_if(
        heldPages.begin(), heldPages.end(), [](std::uint8_t state) { return state >= PAGE_HELD; }));
}

// A position outside the bitmap gives 0, which is also the value of black.
COLORREF Bitmap::Pixel(int x, int y) const {
    if (!Contains(x, y)) {
        return 0;
    }
    const std::uint8_t* row = ScanLine(y);
    if (layout == Layout::Ink) {
        std::uint32_t word;
        ReadInk(y, x, 1, &word);
        return FromInkPixel(word);
    }
    if (layout == Layout::Screen) {
        std::uint32_t word;
        std::memcpy(&word, row + x * 4, 4);
        return FromScreenPixel(word);
    }
    const std::uint8_t* p = row + x * 3;
    // 24-bit pixels are stored blue, green, red, so the bytes are taken in reverse.
    return MakeColour(p[2], p[1], p[0]);
}

void Bitmap::SetPixel(int x, int y, COLORREF colour) {
    if (!Contains(x, y)) {
        return;
    }
    if (layout == Layout::Ink) {
        FillInk(y, x, x + 1, ToInkPixel(colour));
        return;
    }
    std::uint8_t* row = ScanLine(y);
    if (layout == Layout::Screen) {
        const std::uint32_t word = ToScreenPixel(colour);
        std::memcpy(row + x * 4, &word, 4);
        return;
    }
    std::uint8_t* p = row + x * 3;
    p[0] = static_cast<std::uint8_t>(BlueOf(colour));
    p[1] = static_cast<std::uint8_t>(GreenOf(colour));
    p[2] = static_cast<std::uint8_t>(RedOf(colour));
}

// Makes a screen-format copy only for a bitmap that is drawn again unchanged. If generation has
// just become 7, the first call notes 7 and returns null, the second builds the mirror, and later
// calls reuse it until the next change. The bitmap owns the mirror, so callers must not delete it.
const Bitmap* Bitmap::ScreenMirror() const {
    if (layout != Layout::Dib24) {
        return nullptr;
    }
    if (generation != copiedGeneration) {
        // Changed since the last copy: convert directly this time.
        copiedGeneration = generation;
        return nullptr;
    }
    if (mirrorGeneration != generation) {
        if (!mirror) {
            mirror = CreateCompatible(width, height);
        }
        const QImage image = ToImage();
        for (int y = 0; y < height; ++y) {
            std::memcpy(mirror->data.get() + static_cast<std::size_t>(y) * mirror->bytesPerRow,
                        image.constScanLine(y), static_cast<std::size_t>(width) * 4);
        }
        mirrorGeneration = generation;
    }
    return mirror.get();
}

// `pixels` points into the bitmap's own memory and is not a copy; a description taken before
// MoveToBorrowedMemory points to the old memory.
BitmapInfo Bitmap::Describe() {
    BitmapInfo info;
    info.width = width;
    info.height = height;
    info.bytesPerRow = bytesPerRow;
    info.planes = 1;
    info.bitsPerPixel = BitsPerPixel();
    info.pixels = data.get();
    return info;
}

// Returns an independent copy, which later changes to the bitmap don't affect.
QImage Bitmap::ToImage() const {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (layout == Layout::Screen) {
            std::memcpy(out, ScanLine(y), static_cast<std::size_t>(width) * 4);
            continue;
        }
        if (layout == Layout::Ink) {
            // The ink words are read straight into the image row and converted there in place, so
            // no scratch row is needed.
            ReadInk(y, 0, width, out);
            for (int x = 0; x < width; ++x) {
                out[x] = ScreenFromInkWord(out[x]);
            }
            continue;
        }
        const std::uint8_t* in = ScanLine(y);
        for (int x = 0; x < width; ++x, in += 3) {
            out[x] = qRgb(in[2], in[1], in[0]);
        }
    }
    return image;
}

// Unlike ToImage, this shares the bitmap's memory, so the image must not outlive it or a move to
// other memory. Other layouts and empty bitmaps give a null image.
QImage Bitmap::ScreenView() {
    if (layout != Layout::Screen || byteCount == 0) {
        return QImage();
    }
    return QImage(data.get(), width, height, bytesPerRow, QImage::Format_RGB32);
}
