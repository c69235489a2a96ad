#pragma once

#include <cstdint>

#include "Bitmap.h"
#include "BitmapInfo.h"
#include "Brush.h"
#include "Colour.h"
#include "DrawingContext.h"
#include "OffscreenSurface.h"
#include "Pen.h"

// The note being shown: an ink layer holding only the strokes (KeyColour
// where there is none) and a composite of the window's paper with the ink
// laid over it, from which every copy to the screen is made. Each drawing
// primitive draws on the composite first, so that the caller can show the
// change at once, then on the ink layer, which is what gets saved.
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

    void InkBitmapInfo(BitmapInfo& info) const;
    DrawingContext* InkDC() const { return inkDC; }
    DrawingContext* CompositeDC() const { return compositeDC; }

    bool IsDirty() const { return dirty != 0; }
    void SetDirty(bool value) { dirty = value ? 1 : 0; }
    bool IsNew() const { return isNew != 0; }
    void SetNew(bool value) { isNew = value ? 1 : 0; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    std::uint8_t isNew = 1;
    int height;
    int width;
    std::uint8_t* backgroundBits = nullptr;
    Bitmap* background = nullptr;
    int dirty = 0;
    DrawingContext* reference;
    OffscreenSurface inkLayer;
    DrawingContext* inkDC = nullptr;
    OffscreenSurface composite;
    DrawingContext* compositeDC = nullptr;
};
