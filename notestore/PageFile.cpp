// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageFile.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Bitmap.h"
#include "FileError.h"
#include "MemoryPrefault.h"
#include "MessagePresenter.h"
#include "PixelMemory.h"
#include "StoreFiles.h"
#include "StoreServices.h"

const QString PageFile::TEXT_NOT_SUPPORTED =
    QStringLiteral("The note file is not support in Scriva 2005 application.");
const QString PageFile::TEXT_NOT_SUPPORTED_PRO =
    QStringLiteral("The note file is not support in Scriva 2005 Pro application.");
const QString PageFile::TEXT_CROPPED = QStringLiteral(
    "Your note is bigger than the screen! If you change anything on this note, the note will "
    "replace by the cropped note.");

namespace {

const char VERSION_TEXT[6] = {'b', '1', '.', '0', '0', '\0'};

void PutInt32(char* out, std::int32_t value) {
    const auto raw = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    }
}

std::int32_t GetInt32(const unsigned char* in) {
    return static_cast<std::int32_t>(std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 |
                                     std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24);
}

// A device with 16-bit colour reduces the key colour to 5-6-5 and widens it
// back as F8 00 F8; such pixels are no ink either.
constexpr COLORREF REDUCED_KEY_COLOUR = MakeColour(0xF8, 0x00, 0xF8);

// The ink layer `ink` draws into when rows of `width` × `height` can be
// written to it and read from it directly; otherwise null, and the rows go
// through the drawing context's copies.
Bitmap* InkLayerFor(const DrawingContext& ink, int width, int height) {
    Bitmap* layer = ink.SelectedBitmap();
    if (!layer || layer->GetLayout() != Bitmap::Layout::Ink || layer->Width() < width ||
        layer->Height() < height) {
        return nullptr;
    }
    return layer;
}

// Lays `rows` rows of 24-bit pixels, the bottom one first at `bottom` and
// each `stride` bytes after the one below it, into the ink from row `top`
// down, `width` pixels of each, with the reduced key widened to no ink:
// each row in one pass from the file's bytes to the ink's pages.
void LayRows(Bitmap& layer, const std::uint8_t* bottom, std::size_t stride, int top, int rows,
             int width) {
    const std::uint32_t reducedKey = ToInkPixel(REDUCED_KEY_COLOUR);
    // Whole rows are written anew: what the layer held there goes first.
    if (width == layer.Width()) {
        layer.BlankRows(top, rows);
    }
    // The ink is gone over from the top down, in the order of its memory:
    // the processor then fetches its pages ahead, where walking them
    // backwards found most of them cold, and the rows read lie in the cache.
    for (int row = rows - 1; row >= 0; --row) {
        layer.WriteInkFromDib24(top + rows - 1 - row, 0, width,
                                bottom + stride * static_cast<std::size_t>(row), reducedKey);
    }
}

void Say(const PageFile::ReadOptions& options, const QString& text) {
    MessagePresenter& messages =
        options.messages ? *options.messages : *StoreServices::Installed().messages;
    messages.ShowMessage(text, QString());
}

void ReportDamage(const PageFile::ReadOptions& options, const QString& path, const QString& why) {
    Say(options, QStringLiteral("The note file \"%1\" is damaged: %2").arg(path, why));
}

}  // namespace

double PageFile::VersionOf(const char header[6]) {
    char text[6] = {};
    std::memcpy(text, header + 1, 5);
    // QCoreApplication sets the C locale from the environment, where strtod
    // may expect a decimal comma; the file's text always uses a point.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(text, nullptr, cLocale);
}

void PageFile::Write(const QString& path, const DrawingContext& ink, const BitmapInfo& info,
                     int pageHeight, int pageWidth) {
    const int width = std::max(info.width, 0);
    const int height = std::max(info.height, 0);
    char header[HEADER_LENGTH];
    std::memcpy(header, VERSION_TEXT, sizeof VERSION_TEXT);
    PutInt32(header + 6, pageHeight);
    PutInt32(header + 10, pageWidth);

    // The picture goes out a band of rows at a time through one small
    // bitmap, from the bottom row up as the file stores them: a band of a
    // 24-bit bitmap lies in memory bottom row first. A whole-page copy would
    // cost as much fresh memory as the file is long.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const int bandRows = static_cast<int>(
        std::clamp<std::size_t>(SAVE_BAND_BYTES / std::max<std::size_t>(rowBytes, 1), 1,
                                static_cast<std::size_t>(std::max(height, 1))));
    if (const Bitmap* layer = InkLayerFor(ink, width, height)) {
        // An ink layer's rows go to the file's bytes in one pass each,
        // packed as they are stored, in pieces of SAVE_BAND_BYTES from the
        // file's start, the header with the first. Writes that start and end
        // at such multiples let the kernel keep the file in large pages:
        // ending mid-page, as whole rows do, cost a 6 MB page a quarter of a
        // millisecond more to write and sync. A row across a piece's edge is
        // converted aside, once for each piece.
        const std::size_t fileBytes = HEADER_LENGTH + rowBytes * static_cast<std::size_t>(height);
        const std::unique_ptr<std::uint8_t[]> piece(
            new std::uint8_t[std::min(SAVE_BAND_BYTES, fileBytes)]);
        const std::unique_ptr<std::uint8_t[]> edgeRow(
            new std::uint8_t[std::max<std::size_t>(rowBytes, 1)]);
        StoreFiles::WriteAtomically(path, [&](const StoreFiles::Sink& write) {
            for (std::size_t start = 0; start < fileBytes; start += SAVE_BAND_BYTES) {
                const std::size_t end = std::min(fileBytes, start + SAVE_BAND_BYTES);
                std::uint8_t* const out = piece.get();
                if (start < HEADER_LENGTH) {
                    std::memcpy(out, header + start,
                                std::min<std::size_t>(end, HEADER_LENGTH) - start);
                }
                if (end > HEADER_LENGTH && rowBytes > 0) {
                    const std::size_t first =
                        (std::max<std::size_t>(start, HEADER_LENGTH) - HEADER_LENGTH) / rowBytes;
                    const std::size_t last = (end - 1 - HEADER_LENGTH) / rowBytes;
                    // From the piece's last file row to its first: the ink's
                    // rows from the top down, in the order of its memory
                    // (see LayRows).
                    for (std::size_t row = last + 1; row-- > first;) {
                        const std::size_t rowStart = HEADER_LENGTH + rowBytes * row;
                        const std::size_t from = std::max(rowStart, start);
                        const std::size_t to = std::min(rowStart + rowBytes, end);
                        const int y = height - 1 - static_cast<int>(row);
                        if (from == rowStart && to == rowStart + rowBytes) {
                            layer->ReadInkAsDib24(y, 0, width, out + (rowStart - start));
                            continue;
                        }
                        layer->ReadInkAsDib24(y, 0, width, edgeRow.get());
                        std::memcpy(out + (from - start), edgeRow.get() + (from - rowStart),
                                    to - from);
                    }
                }
                write({out, end - start});
            }
        });
        return;
    }
    auto band = Bitmap::CreateDibSection(width, bandRows);
    const auto bandRowBytes = static_cast<std::size_t>(band->BytesPerRow());
    std::vector<std::uint8_t> packed(bandRowBytes == rowBytes ? 0 : rowBytes * bandRows);
    StoreFiles::WriteAtomically(path, [&](const StoreFiles::Sink& write) {
        write({header, sizeof header});
        DrawingContext bandDC;
        bandDC.SelectBitmap(band.get());
        for (int bottom = height; bottom > 0; bottom -= bandRows) {
            const int rows = std::min(bandRows, bottom);
            // The band's last `rows` rows, which come first in its memory.
            bandDC.BitBlt(0, bandRows - rows, width, rows, ink, 0, bottom - rows);
            const std::uint8_t* bits = band->Bits();
            if (packed.empty()) {
                write({bits, rowBytes * static_cast<std::size_t>(rows)});
                continue;
            }
            // Padded rows: stored packed.
            for (int row = 0; row < rows; ++row) {
                std::memcpy(packed.data() + rowBytes * static_cast<std::size_t>(row),
                            bits + bandRowBytes * static_cast<std::size_t>(row), rowBytes);
            }
            write({packed.data(), rowBytes * static_cast<std::size_t>(rows)});
        }
        bandDC.SelectBitmap(nullptr);
    });
}

PageFile::ReadResult PageFile::ReadInBands(int fd, const QString& path, DrawingContext& ink,
                                           const BitmapInfo& info, const ReadOptions& options,
                                           int W, int H, int CW, int CH, std::size_t heldBytes,
                                           bool cropped) {
    // The file holds the rows bottom first, as a band of a 24-bit bitmap
    // lies in memory: each band is read straight into memory laid out so
    // and copied to its place in the ink, with the key colour widened while
    // the rows are in the cache. Only the rows that fit the page are read.
    const std::size_t rowBytes = static_cast<std::size_t>(W) * 3;
    const int bandRows = static_cast<int>(std::clamp<std::size_t>(
        SAVE_BAND_BYTES / rowBytes, 1, static_cast<std::size_t>(std::max(CH, 1))));
    // An ink layer takes the rows straight from the bytes read: they need
    // no bitmap, nor zeroing first, as every byte of a band is read or set
    // before it is used.
    Bitmap* const layer = InkLayerFor(ink, CW, CH);
    std::unique_ptr<std::uint8_t[]> plainBand;
    std::unique_ptr<Bitmap> bandBitmap;
    DrawingContext bandDC;
    if (layer) {
        plainBand.reset(new std::uint8_t[rowBytes * static_cast<std::size_t>(bandRows)]);
    } else {
        bandBitmap = Bitmap::CreateDibSection(W, bandRows);
        bandBitmap->Prefault();
        bandDC.SelectBitmap(bandBitmap.get());
    }
    bool copied = false;
    for (int first = H - CH; first < H; first += bandRows) {
        const int rows = std::min(bandRows, H - first);
        const std::size_t offset = rowBytes * static_cast<std::size_t>(first);
        const std::size_t wanted = rowBytes * static_cast<std::size_t>(rows);
        const std::size_t held = heldBytes > offset ? std::min(wanted, heldBytes - offset) : 0;
        // Taking a band bitmap's bits marks it changed, so that it is
        // copied afresh.
        std::uint8_t* bits = layer ? plainBand.get() : bandBitmap->Bits();
        std::size_t got = 0;
        try {
            got = StoreFiles::ReadAt(fd, bits, held, static_cast<off_t>(HEADER_LENGTH + offset),
                                     path);
        } catch (const FileError& error) {
            // What was copied of the file goes again: a later save must
            // not write part of a picture over the whole one. A failure at
            // the first band leaves the page as it was.
            if (copied) {
                ink.FillRect(0, 0, CW, CH, KeyColour);
            }
            bandDC.SelectBitmap(nullptr);
            Say(options, error.Message());
            return ReadResult::Failed;
        }
        // A short file reads as black where it ends.
        std::memset(bits + got, 0, wanted - got);
        // The band's rows 0 .. rows - 1 in memory are its last `rows` rows;
        // file row `first` is the picture's row H - 1 - first.
        const int top = H - first - rows;
        if (layer) {
            LayRows(*layer, bits, rowBytes, top, rows, CW);
        } else {
            ink.BitBlt(0, top, CW, rows, bandDC, 0, bandRows - rows);
            ink.ReplaceColour(0, top, CW, top + rows, REDUCED_KEY_COLOUR, KeyColour);
        }
        copied = true;
    }
    bandDC.SelectBitmap(nullptr);
    return FinishRead(ink, info, options, CW, CH, cropped);
}

PageFile::ReadResult PageFile::Read(int fd, const QString& path, DrawingContext& ink,
                                    const BitmapInfo& info) {
    return Read(fd, path, ink, info, ReadOptions());
}

PageFile::ReadResult PageFile::Read(int fd, const QString& path, DrawingContext& ink,
                                    const BitmapInfo& info, const ReadOptions& options) {
    const int PW = info.width;
    const int PH = info.height;
    unsigned char header[HEADER_LENGTH] = {};
    std::size_t headerBytes = 0;
    std::size_t fileBytes = 0;
    try {
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            throw FileError(QStringLiteral("read"), path, errno);
        }
        fileBytes = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
        headerBytes = StoreFiles::ReadAt(fd, header, sizeof header, 0, path);
    } catch (const FileError& error) {
        Say(options, error.Message());
        return ReadResult::Failed;
    }

    if (VersionOf(reinterpret_cast<const char*>(header)) > 1.0) {
        Say(options, options.notSupportedText);
        return ReadResult::Refused;
    }
    const std::int32_t H = headerBytes >= 10 ? GetInt32(header + 6) : DEFAULT_HEIGHT;
    const std::int32_t W = headerBytes >= 14 ? GetInt32(header + 10) : DEFAULT_WIDTH;
    if (W <= 0 || H <= 0 || W > MAX_SIDE || H > MAX_SIDE || std::int64_t{W} * H > MAX_PIXELS) {
        ReportDamage(options, path,
                     QStringLiteral("it gives the page size %1 × %2.").arg(W).arg(H));
        return ReadResult::Failed;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(W) * 3;
    const std::size_t blockBytes = rowBytes * static_cast<std::size_t>(H);
    const std::size_t heldBytes = fileBytes > HEADER_LENGTH ? fileBytes - HEADER_LENGTH : 0;
    const std::size_t pageBytes =
        static_cast<std::size_t>(std::max(PW, 0)) * static_cast<std::size_t>(std::max(PH, 0)) * 3;
    // A short block reads as black where it ends; but an image far larger than
    // both the file and the page is a damaged header, not a short file.
    if (blockBytes > heldBytes && blockBytes > pageBytes) {
        ReportDamage(options, path,
                     QStringLiteral("it gives the page size %1 × %2 but holds %3 bytes.")
                         .arg(W)
                         .arg(H)
                         .arg(fileBytes));
        return ReadResult::Failed;
    }

    const bool turn = (H > W && PW > PH) || (H < W && PW < PH);
    const int CW = turn ? std::min(H, PW) : std::min(W, PW);
    const int CH = turn ? std::min(W, PH) : std::min(H, PH);
    const bool cropped = turn ? (H > PW || W > PH) : (W > PW || H > PH);

    // The usual case, an unturned picture whose rows a 24-bit bitmap holds
    // without padding, is read a band at a time.
    if (!turn && static_cast<std::size_t>(Bitmap::DibRowBytes(W)) == rowBytes) {
        return ReadInBands(fd, path, ink, info, options, W, H, CW, CH, heldBytes, cropped);
    }

    // A turned or padded picture is read whole into a block as the file
    // holds it, then laid into a bitmap.
    auto image = turn ? Bitmap::CreateDibSection(H, W) : Bitmap::CreateDibSection(W, H);
    const auto imageRowBytes = static_cast<std::size_t>(image->BytesPerRow());
    std::uint8_t* bits = image->Bits();
    // Fresh zeroed memory: the pages past a short file's end read as zero
    // (black) without being written first.
    PixelMemory::Block blockMemory = PixelMemory::AllocateBlock(blockBytes + 1);
    std::uint8_t* const block = blockMemory.get();
    // What the file holds is written whole; a short file's missing end
    // stays untouched, so it costs nothing.
    MemoryPrefault::ForWriting(block, std::min(blockBytes, heldBytes));
    image->Prefault();
    try {
        StoreFiles::ReadAt(fd, block, std::min(blockBytes, heldBytes), HEADER_LENGTH, path);
    } catch (const FileError& error) {
        // Only part of the picture could be read; showing it would let a
        // later save replace the file with less than it holds.
        Say(options, error.Message());
        return ReadResult::Failed;
    }

    if (!turn) {
        for (int row = 0; row < H; ++row) {
            std::memcpy(bits + imageRowBytes * static_cast<std::size_t>(row),
                        block + rowBytes * static_cast<std::size_t>(row), rowBytes);
        }
    } else {
        // A quarter turn clockwise, rows counted from the bottom: result row
        // r, column k takes source row k, column W - 1 - r. Done in square
        // tiles, so that the rows read and the rows written both stay in the
        // cache instead of one of them being walked down a column.
        constexpr int TILE = 32;
        for (int r0 = 0; r0 < W; r0 += TILE) {
            const int r1 = std::min(W, r0 + TILE);
            for (int k0 = 0; k0 < H; k0 += TILE) {
                const int k1 = std::min(H, k0 + TILE);
                for (int r = r0; r < r1; ++r) {
                    std::uint8_t* out = bits + imageRowBytes * static_cast<std::size_t>(r) +
                                        static_cast<std::size_t>(k0) * 3;
                    const std::uint8_t* in = block + static_cast<std::size_t>(W - 1 - r) * 3 +
                                             rowBytes * static_cast<std::size_t>(k0);
                    for (int k = k0; k < k1; ++k, out += 3, in += rowBytes) {
                        out[0] = in[0];
                        out[1] = in[1];
                        out[2] = in[2];
                    }
                }
            }
        }
    }
    blockMemory.reset();

    if (Bitmap* layer = InkLayerFor(ink, CW, CH)) {
        // Rows CH - 1 up to 0 of the image follow each other in its memory.
        const Bitmap& rows = *image;
        LayRows(*layer, rows.ScanLine(CH - 1), imageRowBytes, 0, CH, CW);
        return FinishRead(ink, info, options, CW, CH, cropped);
    }
    DrawingContext imageDC;
    imageDC.SelectBitmap(image.get());
    ink.BitBlt(0, 0, CW, CH, imageDC, 0, 0);
    imageDC.SelectBitmap(nullptr);
    // Widened in the ink, where only the part copied is gone over, in the
    // layer's own layout.
    ink.ReplaceColour(0, 0, CW, CH, REDUCED_KEY_COLOUR, KeyColour);
    return FinishRead(ink, info, options, CW, CH, cropped);
}

PageFile::ReadResult PageFile::FinishRead(DrawingContext& ink, const BitmapInfo& info,
                                          const ReadOptions& options, int CW, int CH,
                                          bool cropped) {
    if (cropped && options.reportCropping) {
        Say(options, TEXT_CROPPED);
    }
    if (options.blankUncovered) {
        ink.FillRect(CW, 0, info.width, info.height, KeyColour);
        ink.FillRect(0, CH, CW, info.height, KeyColour);
    }
    // Where the page held ink before and the file holds none, an ink layer
    // gives the memory back.
    if (Bitmap* layer = ink.SelectedBitmap()) {
        layer->CompactPages();
    }
    return ReadResult::Loaded;
}
