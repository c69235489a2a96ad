#include "PaperImage.h"

#include <algorithm>
#include <cstring>

COLORREF PaperImage::NoteColour(int index) {
    return noteColours[std::clamp(index, 1, 4)];
}

PaperImage::PaperImage(int pageWidth, int pageHeight)
    : pageWidth(pageWidth),
      pageHeight(pageHeight),
      backgroundBitmap(Bitmap::CreateDibSection(pageWidth, pageHeight)),
      backgroundCopy(backgroundBitmap->ByteCount()) {}

PaperImage::~PaperImage() = default;

void PaperImage::CapturePaper(const QImage& picture, COLORREF colour, int opacity) {
    const QImage source =
        picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pageHeight; ++y) {
        std::uint8_t* row = backgroundBitmap->ScanLine(y);
        const bool inside = y < source.height();
        const auto* in = inside ? reinterpret_cast<const QRgb*>(source.constScanLine(y)) : nullptr;
        for (int x = 0; x < pageWidth; ++x) {
            const QRgb pixel = inside && x < source.width() ? in[x] : qRgb(255, 255, 255);
            row[x * 3] = static_cast<std::uint8_t>(qBlue(pixel));
            row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(pixel));
            row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(pixel));
        }
    }
    std::memcpy(backgroundCopy.data(), backgroundBitmap->Bits(), backgroundCopy.size());
    PaperBlend(colour, opacity);
}

void PaperImage::PaperBlend(COLORREF colour, int opacity) {
    if (opacity < 1) {
        return;
    }
    const int p = std::min(opacity, 100);
    const double keep = (100 - p) * 0.01;
    const double take = p * 0.01;
    // Every byte of a channel maps through the same formula, so it is worked
    // out once for the 256 possible values of each channel.
    const int channel[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
    std::uint8_t table[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            table[c][v] = p == 100 ? static_cast<std::uint8_t>(channel[c])
                                   : static_cast<std::uint8_t>(v * keep + channel[c] * take);
        }
    }
    for (int y = 0; y < pageHeight; ++y) {
        std::uint8_t* pixel = backgroundBitmap->ScanLine(y);
        for (int x = 0; x < pageWidth; ++x, pixel += 3) {
            pixel[0] = table[0][pixel[0]];
            pixel[1] = table[1][pixel[1]];
            pixel[2] = table[2][pixel[2]];
        }
    }
}

void PaperImage::Retint(COLORREF colour, int opacity) {
    // Bits() counts as a change of the bitmap, so its screen copy is made
    // again before the next render uses it.
    std::memcpy(backgroundBitmap->Bits(), backgroundCopy.data(), backgroundCopy.size());
    PaperBlend(colour, opacity);
}
