// SPDX-License-Identifier: GPL-3.0-or-later
#include "OffscreenSurface.h"

#include "Colour.h"

OffscreenSurface::OffscreenSurface() = default;

OffscreenSurface::~OffscreenSurface() = default;

DrawingContext* OffscreenSurface::Create(int width, int height, DrawingContext* reference) {
    // On a repeated call the old context is destroyed here, while its bitmap still exists, and
    // pointers returned earlier become invalid.
    context = DrawingContext::CreateCompatible(reference);
    bitmap = Bitmap::CreateCompatible(width, height);
    context->SelectBitmap(bitmap.get());
    // The size is read back from the bitmap, so the fill and the whole-surface copies follow what
    // was really made, not what was asked for.
    this->width = bitmap->Width();
    this->height = bitmap->Height();
    FillWhite(this->width, this->height);
    return context.get();
}

void OffscreenSurface::FillWhite(int width, int height) {
    if (context) {
        context->PatBlt(0, 0, width, height, DrawingContext::WHITENESS);
    }
}

void OffscreenSurface::Release() {
    if (context) {
        // The bitmap is taken out of the context before either is destroyed, so neither is left
        // referring to the other. Width and height keep their last values; the copies stop because
        // the context is null.
        context->SelectBitmap(nullptr);
    }
    context.reset();
    bitmap.reset();
}

void OffscreenSurface::CopyTo(DrawingContext* target) const {
    CopyRectTo(target, 0, 0, width, height);
}

void OffscreenSurface::CopyRectTo(DrawingContext* target, int x, int y, int w, int h) const {
    if (target && context) {
        // Source and target share coordinates: a rectangle at (10, 20) lands at (10, 20).
        target->BitBlt(x, y, w, h, *context, x, y);
    }
}

void OffscreenSurface::CopyTransparentTo(DrawingContext* target) const {
    CopyRectTransparentTo(target, 0, 0, width, height);
}

void OffscreenSurface::CopyRectTransparentTo(DrawingContext* target, int x, int y, int w,
                                             int h) const {
    if (target && context) {
        target->TransparentBlt(x, y, w, h, *context, x, y, KeyColour);
    }
}

void OffscreenSurface::Describe(BitmapInfo& info) const {
    info = bitmap ? bitmap->Describe() : BitmapInfo();
}
