#include "NotePage.h"

#include <QString>

#include "MessagePresenter.h"

NotePage::NotePage(DrawingContext* reference, int width, int height)
    : height(height), width(width), reference(reference) {
    inkDC = inkLayer.Create(width, height, reference);
    compositeDC = composite.Create(width, height, reference);
    if (!compositeDC) {
        ShowMessage(QStringLiteral("NULL!!!"));
    }
    Clear();
    dirty = 0;
}

NotePage::~NotePage() {
    inkLayer.Release();
    composite.Release();
}

void NotePage::SetBackground(std::uint8_t* bits, Bitmap* bitmap) {
    backgroundBits = bits;
    background = bitmap;
}

void NotePage::Clear() {
    const Brush key(KeyColour);
    const Brush* previousComposite = compositeDC->SelectBrush(&key);
    const Brush* previousInk = inkDC->SelectBrush(&key);
    inkDC->PatBlt(0, 0, width, height, DrawingContext::PATCOPY);
    inkDC->SelectBrush(previousInk);
    compositeDC->SelectBrush(previousComposite);
    dirty = 1;
}

void NotePage::Render(DrawingContext* target) {
    DrawBackground(compositeDC, 0, 0, width, height);
    inkLayer.CopyTransparentTo(compositeDC);
    composite.CopyTo(target);
}

void NotePage::RenderRect(DrawingContext* target, int x, int y, int w, int h) {
    // Only the rectangle is composed again: composing the whole paper here
    // would drop the ink from the rest of the composite, which later copies
    // to the screen (the page-number box, pen strokes) read from.
    DrawBackground(compositeDC, x, y, w, h);
    inkLayer.CopyRectTransparentTo(compositeDC, x, y, w, h);
    composite.CopyRectTo(target, x, y, w, h);
}

void NotePage::ShowRect(DrawingContext* target, int x, int y, int w, int h) {
    composite.CopyRectTo(target, x, y, w, h);
}

void NotePage::ShowSpan(DrawingContext* target, int x0, int y0, int x1, int y1) {
    ShowRect(target, x0, y0, x1 - x0, y1 - y0);
}

const Pen* NotePage::SelectPen(const Pen* pen) {
    if (!pen) {
        return nullptr;
    }
    compositeDC->SelectPen(pen);
    return inkDC->SelectPen(pen);
}

const Brush* NotePage::SelectBrush(const Brush* brush) {
    compositeDC->SelectBrush(brush);
    return inkDC->SelectBrush(brush);
}

void NotePage::DrawLine(int x0, int y0, int x1, int y1) {
    compositeDC->MoveTo(x0, y0);
    compositeDC->LineTo(x1, y1);
    inkDC->MoveTo(x0, y0);
    inkDC->LineTo(x1, y1);
    dirty = 1;
}

void NotePage::PlotPixel(int x, int y, COLORREF colour) {
    dirty = 1;
    compositeDC->SetPixel(x, y, colour);
    inkDC->SetPixel(x, y, colour);
}

void NotePage::DrawDot(int left, int top, int right, int bottom) {
    compositeDC->Ellipse(left, top, right, bottom);
    inkDC->Ellipse(left, top, right, bottom);
    dirty = 1;
}

void NotePage::DrawBox(int left, int top, int right, int bottom) {
    compositeDC->Rectangle(left, top, right, bottom);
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
    auto paper = DrawingContext::CreateCompatible(nullptr);
    paper->SelectBitmap(background);
    target->BitBlt(x, y, w, h, *paper, x, y);
}

void NotePage::ScrollWrap(int x0, int y0, int x1, int y1, DrawingContext* reference) {
    const int W = width;
    const int H = height;
    if (W <= 0 || H <= 0) {
        dirty = 1;
        return;
    }
    // A drag can leave the window and run longer than the page; a shift by
    // more than a page wraps to the same place, and keeping it inside
    // (-W, W) keeps every copy below the right size.
    const int dx = (x1 - x0) % W;
    const int dy = (y1 - y0) % H;

    auto scratchDC = DrawingContext::CreateCompatible(reference);
    auto scratch = Bitmap::CreateCompatible(W, H);
    scratchDC->SelectBitmap(scratch.get());

    const int a = (W + dx) % W;
    const int b = (H + dy) % H;
    const int c = (W - dx) % W;
    const int d = (H - dy) % H;
    const int a1 = a == 0 ? W : a;
    const int b1 = b == 0 ? H : b;
    const int c1 = c == 0 ? W : c;
    const int d1 = d == 0 ? H : d;

    scratchDC->BitBlt(0, 0, a1, b1, *inkDC, c1, d1);
    scratchDC->BitBlt(a, 0, c1, b1, *inkDC, 0, d1);
    scratchDC->BitBlt(0, b, a1, d1, *inkDC, c1, 0);
    scratchDC->BitBlt(a, b, c1, d1, *inkDC, 0, 0);

    inkDC->BitBlt(0, 0, W, H, *scratchDC, 0, 0);
    scratchDC->SelectBitmap(nullptr);
    dirty = 1;
}

void NotePage::InkBitmapInfo(BitmapInfo& info) const {
    inkLayer.Describe(info);
}
