// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "BitmapInfo.h"
#include "Brush.h"
#include "Colour.h"
#include "DrawingContext.h"
#include "Pen.h"

// The note being shown: an ink layer holding only the strokes (KeyColour
// where there is none), which is what gets saved, laid over the window's
// paper whenever part of the page goes to the screen. The paper and the ink
// are composed straight into the target in one pass, so no copy of the page
// as shown is kept here. The ink layer (an Ink bitmap) is made at the first
// call that draws on it or hands it out, and holds memory only for the
// pages of it that hold ink: a few strokes cost a few pages, not the page.
class NotePage {
public:
    NotePage(DrawingContext* reference, int width, int height);
    virtual ~NotePage();
    NotePage(const NotePage&) = delete;
    NotePage& operator=(const NotePage&) = delete;

    // The paper behind the ink; owned by the window, never changed here.
    void SetBackground(std::uint8_t* bits, Bitmap* bitmap);
    void Clear();

    void Render(DrawingContext* target);
    void RenderRect(DrawingContext* target, int x, int y, int w, int h);
    void ShowRect(DrawingContext* target, int x, int y, int w, int h);
    void ShowSpan(DrawingContext* target, int x0, int y0, int x1, int y1);

    // Both return what the ink layer had; a null pen selects nothing.
    const Pen* SelectPen(const Pen* pen);
    const Brush* SelectBrush(const Brush* brush);

    void DrawLine(int x0, int y0, int x1, int y1);
    void PlotPixel(int x, int y, COLORREF colour);
    void DrawDot(int left, int top, int right, int bottom);
    void DrawBox(int left, int top, int right, int bottom);
    void DrawBackground(DrawingContext* target, int x, int y, int w, int h);
    // Shifts the ink cyclically by (x1 - x0, y1 - y0): what leaves one edge
    // comes back at the opposite one.
    void ScrollWrap(int x0, int y0, int x1, int y1, DrawingContext* reference);

    // Gives back the ink layer's memory where the ink has gone (erased,
    // undone, shifted away or overwritten by a read).
    void CompactInk();
    // The bytes of memory the ink layer holds.
    std::size_t InkBytesHeld() const;

    void InkBitmapInfo(BitmapInfo& info) const;
    DrawingContext* InkDC() const {
        EnsureInk();
        return inkDC.get();
    }

    bool IsDirty() const { return dirty != 0; }
    void SetDirty(bool value) { dirty = value ? 1 : 0; }
    bool IsNew() const { return isNew != 0; }
    void SetNew(bool value) { isNew = value ? 1 : 0; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    void EnsureInk() const;
    void Compose(DrawingContext* target, int x, int y, int w, int h);

    std::uint8_t isNew = 1;
    int height;
    int width;
    std::uint8_t* backgroundBits = nullptr;
    Bitmap* background = nullptr;
    int dirty = 0;
    DrawingContext* reference;
    // Pens and brushes are selected into the context before the layer exists.
    std::unique_ptr<DrawingContext> inkDC;
    mutable std::unique_ptr<Bitmap> inkLayer;
    // Three rows, for the hand tool's shift.
    std::vector<std::uint32_t> rowScratch;
};
