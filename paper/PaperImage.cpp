// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaperImage.h"

#include <algorithm>
#include <cstring>

#include "MemoryPrefault.h"
#include "PixelMemory.h"

// What each byte value of each channel becomes: v × keep + c × take,
// truncated, with take = opacity / 100; the identity below 1. And what the
// tint drops: for each channel, which of the values that become the same
// one the picture held, counted from the smallest.
struct PaperImage::TintTable {
    TintTable(COLORREF colour, int opacity) {
        const int p = std::min(opacity, 100);
        const double keep = (100 - p) * 0.01;
        const double take = p * 0.01;
        const int channel[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            bool seen[256] = {};
            for (int v = 0; v < 256; ++v) {
                const auto t = opacity < 1 ? static_cast<std::uint8_t>(v)
                               : p == 100  ? static_cast<std::uint8_t>(channel[c])
                                          : static_cast<std::uint8_t>(v * keep + channel[c] * take);
                value[c][v] = t;
                if (!seen[t]) {
                    seen[t] = true;
                    first[c][t] = static_cast<std::uint8_t>(v);
                }
                largest = std::max(largest, v - first[c][t]);
            }
        }
        while ((largest >> bits) != 0) {
            ++bits;
        }
        pixelBits = 3 * bits;
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                dropped[c][v] = static_cast<std::uint32_t>(v - first[c][value[c][v]]) << (c * bits);
            }
        }
    }
    std::uint32_t operator()(std::uint32_t word) const {
        return 0xFF000000u | std::uint32_t{value[2][(word >> 16) & 0xFF]} << 16 |
               std::uint32_t{value[1][(word >> 8) & 0xFF]} << 8 | value[0][word & 0xFF];
    }
    std::uint32_t Dropped(std::uint32_t word) const {
        return dropped[2][(word >> 16) & 0xFF] | dropped[1][(word >> 8) & 0xFF] |
               dropped[0][word & 0xFF];
    }
    // The picture's word from its tinted word and what the tint dropped.
    std::uint32_t Picture(std::uint32_t tinted, std::uint32_t kept) const {
        const std::uint32_t mask = (1u << bits) - 1;
        std::uint32_t word = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v =
                first[c][(tinted >> (8 * c)) & 0xFF] + ((kept >> (c * bits)) & mask);
            word |= v << (8 * c);
        }
        return word;
    }
    std::uint8_t value[3][256];
    std::uint8_t first[3][256] = {};
    std::uint32_t dropped[3][256];
    int bits = 0;
    // What one pixel keeps, the three channels' bits side by side.
    int pixelBits = 0;
    // Bytes of kept bits for a row of `width` pixels.
    std::size_t RowBytes(int width) const {
        return (static_cast<std::size_t>(width) * pixelBits + 7) / 8;
    }
};

namespace {

// Packs `count` pixels' kept bits, `pixelBits` each, lowest bits first,
// into `out`, which holds exactly as many bytes as they need (none, and
// nothing written, at 0 bits).
class KeptWriter {
public:
    KeptWriter(std::uint8_t* out, int pixelBits) : out(out), pixelBits(pixelBits) {}
    void Put(std::uint32_t kept) {
        pending |= std::uint64_t{kept} << pendingBits;
        pendingBits += pixelBits;
        if (pendingBits >= 32) {
            const auto word = static_cast<std::uint32_t>(pending);
            std::memcpy(out, &word, 4);
            out += 4;
            pending >>= 32;
            pendingBits -= 32;
        }
    }
    // The last bits of the row, in as many bytes as they fill.
    void Finish() {
        for (; pendingBits > 0; pendingBits -= 8, pending >>= 8) {
            *out++ = static_cast<std::uint8_t>(pending);
        }
    }

private:
    std::uint8_t* out;
    int pixelBits;
    std::uint64_t pending = 0;
    int pendingBits = 0;
};

// The kept bits of pixel `x` of a row packed by KeptWriter.
std::uint32_t KeptAt(const std::uint8_t* row, int x, int pixelBits) {
    if (pixelBits == 0) {
        return 0;
    }
    const std::size_t first = static_cast<std::size_t>(x) * pixelBits;
    const std::size_t last = first + pixelBits - 1;
    std::uint64_t bits = 0;
    for (std::size_t byte = first / 8; byte <= last / 8; ++byte) {
        bits |= std::uint64_t{row[byte]} << (8 * (byte - first / 8));
    }
    return static_cast<std::uint32_t>(bits >> (first % 8)) & ((1u << pixelBits) - 1);
}

// One row of the picture into the paper and the kept bits: this runs over
// the whole screen at every start.
void TintRow(const std::uint32_t* in, std::uint32_t* out, std::uint8_t* kept, int count,
             const PaperImage::TintTable& table) {
    KeptWriter writer(kept, table.pixelBits);
    for (int x = 0; x < count; ++x) {
        const std::uint32_t word = in[x];
        out[x] = table(word);
        writer.Put(table.Dropped(word));
    }
    writer.Finish();
}

}  // namespace

COLORREF PaperImage::NoteColour(int index) {
    return noteColours[std::clamp(index, 1, 4)];
}

PaperImage::PaperImage(int pageWidth, int pageHeight)
    : pageWidth(pageWidth),
      pageHeight(pageHeight),
      backgroundBitmap(Bitmap::CreateCompatible(pageWidth, pageHeight)),
      tint(std::make_unique<TintTable>(0, 0)) {
    // Every tint writes it whole.
    backgroundBitmap->Prefault();
}

PaperImage::~PaperImage() = default;

void PaperImage::CapturePaper(const QImage& captured, COLORREF colour, int opacity) {
    // Both formats hold 0xAARRGGBB words whose colour bytes are the pixel's.
    const bool direct =
        captured.format() == QImage::Format_RGB32 || captured.format() == QImage::Format_ARGB32;
    const QImage picture =
        captured.isNull() || direct ? captured : captured.convertToFormat(QImage::Format_RGB32);
    CapturePaperRows(picture, 0, picture.height(), colour, opacity);
}

std::function<void(const QImage&, int, int)> PaperImage::CapturerFor(int noteIndex, int opacity) {
    return
        [this, colour = NoteColour(noteIndex), opacity](const QImage& picture, int top, int rows) {
            CapturePaperRows(picture, top, rows, colour, opacity);
        };
}

void PaperImage::BeginCapture(const QImage& picture, COLORREF colour, int opacity) {
    tint = std::make_unique<TintTable>(colour, opacity);
    coveredWidth = picture.isNull() ? 0 : std::min(pageWidth, picture.width());
    coveredHeight = picture.isNull() ? 0 : std::min(pageHeight, picture.height());
    const std::size_t keptCount =
        tint->RowBytes(coveredWidth) * static_cast<std::size_t>(coveredHeight);
    kept = PixelMemory::AllocateBlock(keptCount);
    MemoryPrefault::ForWriting(kept.get(), keptCount);
    const std::uint32_t white = (*tint)(0xFFFFFFu);
    auto* words = reinterpret_cast<std::uint32_t*>(backgroundBitmap->Bits());
    std::fill(words + static_cast<std::size_t>(pageWidth) * coveredHeight,
              words + static_cast<std::size_t>(pageWidth) * pageHeight, white);
}

void PaperImage::CapturePaperRows(const QImage& picture, int top, int rows, COLORREF colour,
                                  int opacity) {
    if (top == 0) {
        BeginCapture(picture, colour, opacity);
    }
    const TintTable& table = *tint;
    const std::uint32_t white = table(0xFFFFFFu);
    const std::size_t keptRow = table.RowBytes(coveredWidth);
    const int end = std::min(top + rows, coveredHeight);
    for (int y = std::max(top, 0); y < end; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(backgroundBitmap->ScanLine(y));
        const auto* in = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        TintRow(in, out, kept.get() + keptRow * static_cast<std::size_t>(y), coveredWidth, table);
        std::fill(out + coveredWidth, out + pageWidth, white);
    }
}

void PaperImage::Retint(COLORREF colour, int opacity) {
    // The picture is what the paper and the kept bits of the tint before
    // give back. A new colour or opacity is the user's choice, seldom made:
    // not worth a tight loop.
    const std::unique_ptr<TintTable> before = std::move(tint);
    tint = std::make_unique<TintTable>(colour, opacity);
    const TintTable& table = *tint;
    const std::size_t keptRow = table.RowBytes(coveredWidth);
    const std::size_t keptCount = keptRow * static_cast<std::size_t>(coveredHeight);
    PixelMemory::Block next = PixelMemory::AllocateBlock(keptCount);
    const std::size_t oldRow = before->RowBytes(coveredWidth);
    const std::uint32_t white = table(0xFFFFFFu);
    for (int y = 0; y < pageHeight; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(backgroundBitmap->ScanLine(y));
        int x = 0;
        if (y < coveredHeight) {
            const std::uint8_t* keptIn = kept.get() + oldRow * static_cast<std::size_t>(y);
            KeptWriter writer(next.get() + keptRow * static_cast<std::size_t>(y), table.pixelBits);
            for (; x < coveredWidth; ++x) {
                const std::uint32_t word =
                    before->Picture(out[x], KeptAt(keptIn, x, before->pixelBits));
                out[x] = table(word);
                writer.Put(table.Dropped(word));
            }
            writer.Finish();
        }
        std::fill(out + x, out + pageWidth, white);
    }
    kept = std::move(next);
}
