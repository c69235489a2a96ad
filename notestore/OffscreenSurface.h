// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "Bitmap.h"
#include "BitmapInfo.h"
#include "DrawingContext.h"

// A memory drawing context with a bitmap of its own, used wherever the system
// draws away from the screen and copies the result in one step.
class OffscreenSurface {
public:
    OffscreenSurface();
    virtual ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    // Makes the context and a width × height bitmap compatible with
    // `reference` (the screen when null), fills it white and returns the
    // context, which stays valid until Release.
    DrawingContext* Create(int width, int height, DrawingContext* reference);
    void FillWhite(int width, int height);
    void Release();

    void CopyTo(DrawingContext* target) const;
    void CopyRectTo(DrawingContext* target, int x, int y, int w, int h) const;
    // Copies leaving the target as it is wherever this surface holds KeyColour.
    void CopyTransparentTo(DrawingContext* target) const;
    void CopyRectTransparentTo(DrawingContext* target, int x, int y, int w, int h) const;

    void Describe(BitmapInfo& info) const;

    DrawingContext* Context() const { return context.get(); }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    std::unique_ptr<DrawingContext> context;
    std::unique_ptr<Bitmap> bitmap;
    int width = 0;
    int height = 0;
};
