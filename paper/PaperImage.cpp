// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaperImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MemoryPrefault.h"
#include "PixelMemory.h"
#include "TintTable.h"

// Tints a captured picture toward a note colour into a 32-bit bitmap, a row at a time, and packs
// beside it the bits the tint dropped, so that another tint can be worked out later. A capture
// starts with the part at row 0, which resets the tint, the covered size and the kept block that
// the later parts and Retint index by. A picture tinted in its own memory reaches the bitmap only
// through SettleCapture, which therefore comes after the last row and before any Retint.
COLORREF PaperImage::NoteColour(int index) {
    return noteColours[std::clamp(index, 1, 4)];
}

// The tint made here is a stand-by with no capture behind it: KeptBytes and Retint dereference it
// even before the first capture, when the covered size is still 0 × 0.
PaperImage::PaperImage(int pageWidth, int pageHeight, Retints retints)
    : pageWidth(pageWidth),
      pageHeight(pageHeight),
      retints(retints),
      backgroundBitmap(Bitmap::CreateCompatible(pageWidth, pageHeight)),
      tint(std::make_unique<TintTable>(0, 0)) {
    // Not mapped yet: the capture may bring memory of its own (see
    // BeginCapture).
}

PaperImage::~PaperImage() = default;

void PaperImage::CapturePaper(const QImage& captured, COLORREF colour, int opacity) {
    // Both formats hold 0xAARRGGBB words whose colour bytes are the pixel's.
    const bool direct =
        captured.format() == QImage::Format_RGB32 || captured.format() == QImage::Format_ARGB32;
    // A null picture passes through unconverted; its height of 0 still starts a capture at row 0,
    // which leaves the whole sheet in tinted white.
    const QImage picture =
        captured.isNull() || direct ? captured : captured.convertToFormat(QImage::Format_RGB32);
    CapturePaperRows(picture, 0, picture.height(), colour, opacity);
}

std::function<void(const QImage&, int, int, bool)> PaperImage::CapturerFor(int noteIndex,
                                                                           int opacity) {
    // The colour is looked up now and copied, but the paper is held by bare pointer, so it must
    // outlive the returned function.
    return [this, colour = NoteColour(noteIndex), opacity](const QImage& picture, int top, int rows,
                                                           bool mayTake) {
        CapturePaperRows(picture, top, rows, colour, opacity,
                         mayTake ? PictureUse::MayTake : PictureUse::Read);
    };
}

void PaperImage::SettleCapture() {
    if (tintedInPlace.isNull()) {
        return;
    }
    // The picture's memory is this program's own (PictureUse::MayTake),
    // shared with nothing that writes it; the paper is its only writer.
    backgroundBitmap->MoveToBorrowedMemory(const_cast<std::uint8_t*>(tintedInPlace.constBits()));
    // Only after the bitmap has moved: this assignment lets go of the picture held before, whose
    // memory the bitmap may have used until then.
    heldPicture = std::move(tintedInPlace);
    tintedInPlace = QImage();
}

void PaperImage::BeginCapture(const QImage& picture, COLORREF colour, int opacity, PictureUse use) {
    tint = std::make_unique<TintTable>(colour, opacity);
    coveredWidth = picture.isNull() ? 0 : std::min(pageWidth, picture.width());
    coveredHeight = picture.isNull() ? 0 : std::min(pageHeight, picture.height());
    // The picture's memory is to become the bitmap's, so size, row length and pixel format must
    // all match; otherwise the rows are tinted into the bitmap.
    const bool inPlace =
        use == PictureUse::MayTake && !picture.isNull() && picture.width() == pageWidth &&
        picture.height() == pageHeight &&
        picture.bytesPerLine() == backgroundBitmap->BytesPerRow() &&
        (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32);
    tintedInPlace = inPlace ? picture : QImage();
    if (!inPlace) {
        // Every tint writes it whole.
        backgroundBitmap->Prefault();
    }
    // KeptBytes reads the tint and the covered size, so both are set before this.
    kept = PixelMemory::AllocateBlock(KeptBytes());
    MemoryPrefault::ForWriting(kept.get(), KeptBytes());
    const std::uint32_t white = (*tint)(0xFFFFFFu);
    auto* words = reinterpret_cast<std::uint32_t*>(backgroundBitmap->Bits());
    // In place the covered height is the page height, so this range is empty and the bitmap's own
    // memory stays untouched.
    std::fill(words + static_cast<std::size_t>(pageWidth) * coveredHeight,
              words + static_cast<std::size_t>(pageWidth) * pageHeight, white);
}

void PaperImage::CapturePaperRows(const QImage& picture, int top, int rows, COLORREF colour,
                                  int opacity, PictureUse use) {
    if (top == 0) {
        BeginCapture(picture, colour, opacity, use);
    }
    const TintTable& table = *tint;
    const std::uint32_t white = table(0xFFFFFFu);
    // A stride of 0 makes each row write its dropped bits over the same single row, which is all
    // KeptBytes allots then.
    const std::size_t keptRow = retints == Retints::Yes ? table.RowBytes(coveredWidth) : 0;
    // Rows below the page are left out: with 768 covered rows, a part of 100 rows from 700 ends
    // after row 767.
    const int end = std::min(top + rows, coveredHeight);
    const bool inPlace = !tintedInPlace.isNull();
    for (int y = std::max(top, 0); y < end; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        // In place, each pixel is read before it is written (TintRow).
        auto* out = inPlace ? const_cast<std::uint32_t*>(in)
                            : reinterpret_cast<std::uint32_t*>(backgroundBitmap->ScanLine(y));
        table.TintRow(in, out, kept.get() + keptRow * static_cast<std::size_t>(y), coveredWidth);
        std::fill(out + coveredWidth, out + pageWidth, white);
    }
}

void PaperImage::Retint(COLORREF colour, int opacity) {
    if (retints == Retints::Never) {
        return;
    }
    // The picture is what the paper and the kept bits of the tint before
    // give back, a row at a time, tinted again as at the capture.
    const std::unique_ptr<TintTable> before = std::move(tint);
    // Replaced before the allocation below, since KeptBytes measures with the current tint.
    tint = std::make_unique<TintTable>(colour, opacity);
    const TintTable& table = *tint;
    const std::size_t keptRow = table.RowBytes(coveredWidth);
    // A separate block, because the row length depends on the opacity: written into the old one,
    // longer new rows would overwrite kept bits not yet read.
    PixelMemory::Block next = PixelMemory::AllocateBlock(KeptBytes());
    const std::size_t oldRow = before->RowBytes(coveredWidth);
    const std::uint32_t white = table(0xFFFFFFu);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(coveredWidth));
    for (int y = 0; y < pageHeight; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(backgroundBitmap->ScanLine(y));
        int x = 0;
        if (y < coveredHeight) {
            const std::uint8_t* keptIn = kept.get() + oldRow * static_cast<std::size_t>(y);
            for (; x < coveredWidth; ++x) {
                picture[x] =
                    before->Picture(out[x], TintTable::KeptAt(keptIn, x, before->PixelBits()));
            }
            table.TintRow(picture.data(), out, next.get() + keptRow * static_cast<std::size_t>(y),
                          coveredWidth);
        }
        // Here x is the covered width in a covered row and 0 below the picture, so the rest or the
        // whole of the row turns to the new white.
        std::fill(out + x, out + pageWidth, white);
    }
    kept = std::move(next);
}
