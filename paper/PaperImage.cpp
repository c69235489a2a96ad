#include "PaperImage.h"

#include <algorithm>
#include <cstring>

namespace {

// What each byte value of each channel becomes: v × keep + c × take,
// truncated, with take = opacity / 100; the identity below 1.
struct TintTable {
    TintTable(COLORREF colour, int opacity) {
        const int p = std::min(opacity, 100);
        const double keep = (100 - p) * 0.01;
        const double take = p * 0.01;
        const int channel[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                value[c][v] = opacity < 1 ? static_cast<std::uint8_t>(v)
                              : p == 100  ? static_cast<std::uint8_t>(channel[c])
                                          : static_cast<std::uint8_t>(v * keep + channel[c] * take);
            }
        }
    }
    std::uint32_t operator()(std::uint32_t word) const {
        return 0xFF000000u | std::uint32_t{value[2][(word >> 16) & 0xFF]} << 16 |
               std::uint32_t{value[1][(word >> 8) & 0xFF]} << 8 | value[0][word & 0xFF];
    }
    std::uint8_t value[3][256];
};

}  // namespace

COLORREF PaperImage::NoteColour(int index) {
    return noteColours[std::clamp(index, 1, 4)];
}

PaperImage::PaperImage(int pageWidth, int pageHeight)
    : pageWidth(pageWidth),
      pageHeight(pageHeight),
      backgroundBitmap(Bitmap::CreateCompatible(pageWidth, pageHeight)) {
    // Every tint writes it whole.
    backgroundBitmap->Prefault();
}

PaperImage::~PaperImage() = default;

void PaperImage::CapturePaper(const QImage& captured, COLORREF colour, int opacity) {
    // Both formats hold 0xAARRGGBB words whose colour bytes are the pixel's.
    const bool direct =
        captured.format() == QImage::Format_RGB32 || captured.format() == QImage::Format_ARGB32;
    picture =
        captured.isNull() || direct ? captured : captured.convertToFormat(QImage::Format_RGB32);
    Tint(colour, opacity);
}

std::function<void(const QImage&)> PaperImage::CapturerFor(int noteIndex, int opacity) {
    return [this, colour = NoteColour(noteIndex), opacity](const QImage& picture) {
        CapturePaper(picture, colour, opacity);
    };
}

void PaperImage::Tint(COLORREF colour, int opacity) {
    const TintTable table(colour, opacity);
    const std::uint32_t white = table(0xFFFFFFu);
    const int width = backgroundBitmap->Width();
    const int covered = std::min(width, picture.isNull() ? 0 : picture.width());
    const int rows = picture.isNull() ? 0 : picture.height();
    auto* out = reinterpret_cast<std::uint32_t*>(backgroundBitmap->Bits());
    for (int y = 0; y < backgroundBitmap->Height(); ++y, out += width) {
        int x = 0;
        if (y < rows) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
            for (; x < covered; ++x) {
                out[x] = table(in[x]);
            }
        }
        std::fill(out + x, out + width, white);
    }
}

void PaperImage::PaperBlend(COLORREF colour, int opacity) {
    if (opacity < 1) {
        return;
    }
    const TintTable table(colour, opacity);
    auto* words = reinterpret_cast<std::uint32_t*>(backgroundBitmap->Bits());
    const std::size_t count = backgroundBitmap->ByteCount() / 4;
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = table(words[i]);
    }
}

void PaperImage::Retint(COLORREF colour, int opacity) {
    Tint(colour, opacity);
}
