// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotePage.h"

#include <algorithm>
#include <cstring>
#include <numeric>

NotePage::NotePage(DrawingContext* reference, int width, int height)
    : height(std::max(height, 0)),
      width(std::max(width, 0)),
      reference(reference),
      inkDC(DrawingContext::CreateCompatible(reference)) {
    dirty = 0;
}

NotePage::~NotePage() {
    inkDC->SelectBitmap(nullptr);
}

void NotePage::EnsureInk() const {
    if (inkLayer) {
        return;
    }
    // Fresh ink memory is all zero words, which is no ink: nothing to write.
    inkLayer = Bitmap::CreateInk(width, height);
    inkDC->SelectBitmap(inkLayer.get());
}

void NotePage::SetBackground(std::uint8_t* bits, Bitmap* bitmap) {
    backgroundBits = bits;
    background = bitmap;
}

void NotePage::Clear() {
    if (inkLayer) {
        inkLayer->Blank();
    }
    dirty = 1;
}

void NotePage::Compose(DrawingContext* target, int x, int y, int w, int h) {
    if (!target) {
        return;
    }
    const DrawingContext* ink = inkLayer ? inkDC.get() : nullptr;
    if (!background) {
        // No paper lent yet: a plain white sheet.
        target->PatBlt(x, y, w, h, DrawingContext::WHITENESS);
        if (ink) {
            target->TransparentBlt(x, y, w, h, *ink, x, y, KeyColour);
        }
        return;
    }
    DrawingContext paper(background);
    target->ComposeKeyed(x, y, w, h, paper, ink, KeyColour);
}

void NotePage::Render(DrawingContext* target) {
    Compose(target, 0, 0, width, height);
}

void NotePage::RenderRect(DrawingContext* target, int x, int y, int w, int h) {
    Compose(target, x, y, w, h);
}

void NotePage::ShowRect(DrawingContext* target, int x, int y, int w, int h) {
    Compose(target, x, y, w, h);
}

void NotePage::ShowSpan(DrawingContext* target, int x0, int y0, int x1, int y1) {
    ShowRect(target, x0, y0, x1 - x0, y1 - y0);
}

const Pen* NotePage::SelectPen(const Pen* pen) {
    if (!pen) {
        return nullptr;
    }
    return inkDC->SelectPen(pen);
}

const Brush* NotePage::SelectBrush(const Brush* brush) {
    return inkDC->SelectBrush(brush);
}

void NotePage::DrawLine(int x0, int y0, int x1, int y1) {
    EnsureInk();
    inkDC->MoveTo(x0, y0);
    inkDC->LineTo(x1, y1);
    dirty = 1;
}

void NotePage::PlotPixel(int x, int y, COLORREF colour) {
    EnsureInk();
    dirty = 1;
    inkDC->SetPixel(x, y, colour);
}

void NotePage::DrawDot(int left, int top, int right, int bottom) {
    EnsureInk();
    inkDC->Ellipse(left, top, right, bottom);
    dirty = 1;
}

void NotePage::DrawBox(int left, int top, int right, int bottom) {
    EnsureInk();
    inkDC->Rectangle(left, top, right, bottom);
    dirty = 1;
}

void NotePage::DrawBackground(DrawingContext* target, int x, int y, int w, int h) {
    if (!target) {
        return;
    }
    if (!background) {
        // No paper lent yet: a plain white sheet.
        target->PatBlt(x, y, w, h, DrawingContext::WHITENESS);
        return;
    }
    DrawingContext paper(background);
    target->BitBlt(x, y, w, h, paper, x, y);
}

void NotePage::ScrollWrap(int x0, int y0, int x1, int y1, DrawingContext*) {
    const int W = width;
    const int H = height;
    dirty = 1;
    if (W <= 0 || H <= 0 || !inkLayer) {
        return;
    }
    // A drag can leave the window and run longer than the page; a shift by
    // more than a page wraps to the same place.
    const int dx = (x1 - x0) % W;
    const int dy = (y1 - y0) % H;
    // New pixel (x, y) is old pixel (x - dx, y - dy), both wrapped: row y
    // takes row (y + d) mod H shifted so that its column c comes first.
    const int c = (W - dx) % W;
    const int d = (H - dy) % H;
    if (c == 0 && d == 0) {
        return;
    }
    Bitmap& ink = *inkLayer;
    rowScratch.resize(static_cast<std::size_t>(W) * 3);
    std::uint32_t* saved = rowScratch.data();
    std::uint32_t* read = saved + W;
    std::uint32_t* shifted = read + W;
    // Rows go through the ink layer's own reads and writes, which leave the
    // parts of the page without ink without memory (see Bitmap::Layout::Ink).
    const auto put = [&](int out, const std::uint32_t* in) {
        std::memcpy(shifted, in + c, static_cast<std::size_t>(W - c) * 4);
        std::memcpy(shifted + (W - c), in, static_cast<std::size_t>(c) * 4);
        ink.WriteInk(out, 0, W, shifted);
    };
    if (d == 0) {
        for (int y = 0; y < H; ++y) {
            ink.ReadInk(y, 0, W, saved);
            put(y, saved);
        }
        ink.CompactPages();
        return;
    }
    // Rows move along cycles of the rotation, each written once, shifted on
    // the way; one saved row closes each cycle.
    const int cycles = std::gcd(H, d);
    for (int start = 0; start < cycles; ++start) {
        ink.ReadInk(start, 0, W, saved);
        int j = start;
        for (;;) {
            const int k = (j + d) % H;
            if (k == start) {
                put(j, saved);
                break;
            }
            ink.ReadInk(k, 0, W, read);
            put(j, read);
            j = k;
        }
    }
    // Pages the ink has left hold only zeros now.
    ink.CompactPages();
}

void NotePage::CompactInk() {
    if (inkLayer) {
        inkLayer->CompactPages();
    }
}

std::size_t NotePage::InkBytesHeld() const {
    return inkLayer ? inkLayer->ResidentBytes() : 0;
}

void NotePage::InkBitmapInfo(BitmapInfo& info) const {
    EnsureInk();
    info = inkLayer->Describe();
}
