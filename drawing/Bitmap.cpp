// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "MemoryPrefault.h"

std::unique_ptr<Bitmap> Bitmap::CreateCompatible(int width, int height) {
    return std::unique_ptr<Bitmap>(new Bitmap(Layout::Screen, width, height));
}

std::unique_ptr<Bitmap> Bitmap::CreateDibSection(int width, int height) {
    return std::unique_ptr<Bitmap>(new Bitmap(Layout::Dib24, width, height));
}

Bitmap::Bitmap(Layout layout, int width, int height)
    : layout(layout), width(width < 0 ? 0 : width), height(height < 0 ? 0 : height) {
    bytesPerRow = layout == Layout::Screen ? this->width * 4 : DibRowBytes(this->width);
    byteCount = static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(this->height);
    // At least one byte, so that Bits() is never null.
    data = PixelMemory::AllocateBlock(std::max<std::size_t>(byteCount, 1));
}

Bitmap::~Bitmap() = default;

void Bitmap::Prefault() {
    MemoryPrefault::ForWriting(data.get(), byteCount);
}

COLORREF Bitmap::Pixel(int x, int y) const {
    if (!Contains(x, y)) {
        return 0;
    }
    const std::uint8_t* row = ScanLine(y);
    if (layout == Layout::Screen) {
        std::uint32_t word;
        std::memcpy(&word, row + x * 4, 4);
        return FromScreenPixel(word);
    }
    const std::uint8_t* p = row + x * 3;
    return MakeColour(p[2], p[1], p[0]);
}

void Bitmap::SetPixel(int x, int y, COLORREF colour) {
    if (!Contains(x, y)) {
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

QImage Bitmap::ToImage() const {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (layout == Layout::Screen) {
            std::memcpy(out, ScanLine(y), static_cast<std::size_t>(width) * 4);
            continue;
        }
        const std::uint8_t* in = ScanLine(y);
        for (int x = 0; x < width; ++x, in += 3) {
            out[x] = qRgb(in[2], in[1], in[0]);
        }
    }
    return image;
}

QImage Bitmap::ScreenView() {
    if (layout != Layout::Screen || byteCount == 0) {
        return QImage();
    }
    return QImage(data.get(), width, height, bytesPerRow, QImage::Format_RGB32);
}
