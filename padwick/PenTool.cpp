// SPDX-License-Identifier: GPL-3.0-or-later
#include "PenTool.h"

#include "Brush.h"
#include "DrawingContext.h"
#include "NotePage.h"

namespace {

// The corners of the dot of size 2, as the pen's pixel and the three up and
// to its left.
constexpr QPoint SMALL_SQUARE[] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};

}  // namespace

// The arrays own the pens, and thinPen and widePen only point into them, so the pens must exist
// before SetInk runs. Entry 0 stays null. The wide pens start with width 0 and get a width from
// penWidths in SetSize.
PenTool::PenTool() {
    for (int i = 1; i <= 9; ++i) {
        thinPens[i] = std::make_unique<Pen>(0, inkColours[i]);
        widePens[i] = std::make_unique<Pen>(0, inkColours[i]);
    }
    SetInk(ink);
}

void PenTool::SetInk(int newInk) {
    // An index outside 1..9 becomes 1, which keeps the lookups below off the empty entry 0.
    ink = newInk >= 1 && newInk <= 9 ? newInk : 1;
    thinPen = thinPens[ink].get();
    widePen = widePens[ink].get();
    inkColour = inkColours[ink];
}

void PenTool::SetSize(int newSize) {
    sizeIndex = newSize >= 1 && newSize <= 4 ? newSize : 1;
    // All nine inks get the new width, so a later SetInk only has to pick a pen.
    for (int i = 1; i <= 9; ++i) {
        widePens[i] = std::make_unique<Pen>(penWidths[sizeIndex], inkColours[i]);
    }
    // The loop destroyed the pen widePen pointed to, so it must be aimed at the new one.
    widePen = widePens[ink].get();
}

void PenTool::Down(NotePage& page, DrawingContext& screen, QPoint at) {
    DotOnPage(page, at);
    DotOnScreen(screen, at);
}

void PenTool::Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) {
    page.SelectPen(widePen);
    page.DrawLine(from.x(), from.y(), to.x(), to.y());
    // The screen gets its earlier pen back below; the page keeps the pen selected.
    const Pen* previous = screen.SelectPen(widePen);
    screen.MoveTo(from.x(), from.y());
    screen.LineTo(to.x(), to.y());
    screen.SelectPen(previous);
    // From size 2 up, a dot at the segment's end covers the joint with the next segment.
    if (sizeIndex > 1) {
        DotOnPage(page, to);
        DotOnScreen(screen, to);
    }
}

void PenTool::Up(NotePage& page, DrawingContext& screen, QPoint at) {
    DotOnPage(page, at);
    DotOnScreen(screen, at);
}

void PenTool::DotOnPage(NotePage& page, QPoint at) const {
    if (sizeIndex == 1) {
        page.PlotPixel(at.x(), at.y(), inkColour);
    } else if (sizeIndex == 2) {
        for (const QPoint& corner : SMALL_SQUARE) {
            page.PlotPixel(at.x() + corner.x(), at.y() + corner.y(), inkColour);
        }
    } else {
        // Centres the box on the point: size 4 has w = 5, so at x = 10 it runs from 8 to 13.
        const int w = penWidths[sizeIndex];
        const int left = at.x() - w / 2;
        const int top = at.y() - w / 2;
        const Brush fill(inkColour);
        page.SelectPen(thinPen);
        const Brush* previous = page.SelectBrush(&fill);
        page.DrawDot(left, top, left + w, top + w);
        // The brush is local, so the page must let go of it before the method returns.
        page.SelectBrush(previous);
    }
}

void PenTool::DotOnScreen(DrawingContext& screen, QPoint at) const {
    if (sizeIndex == 1) {
        screen.SetPixel(at.x(), at.y(), inkColour);
    } else if (sizeIndex == 2) {
        for (const QPoint& corner : SMALL_SQUARE) {
            screen.SetPixel(at.x() + corner.x(), at.y() + corner.y(), inkColour);
        }
    } else {
        const int w = penWidths[sizeIndex];
        const int left = at.x() - w / 2;
        const int top = at.y() - w / 2;
        const Brush fill(inkColour);
        const Pen* previousPen = screen.SelectPen(thinPen);
        const Brush* previous = screen.SelectBrush(&fill);
        screen.Ellipse(left, top, left + w, top + w);
        // The local brush must be out of the context before it is destroyed; the pen goes back
        // too.
        screen.SelectBrush(previous);
        screen.SelectPen(previousPen);
    }
}
