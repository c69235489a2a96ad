// SPDX-License-Identifier: GPL-3.0-or-later
#include "EraserTool.h"

#include "Brush.h"
#include "NotePage.h"

EraserTool::EraserTool()
    : outlinePen(std::make_unique<Pen>(0, KeyColour)),
      strokePen(std::make_unique<Pen>(10, KeyColour)) {}

void EraserTool::Down(NotePage& page, DrawingContext& screen, QPoint at) {
    EraseSquare(page, at);
    page.RenderRect(&screen, at.x() - 6, at.y() - 6, 11, 11);
}

void EraserTool::Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) {
    // Selected anew at each move, since EraseSquare leaves the outline pen in the page. The wide
    // line clears the ink between two reported points, which squares alone would miss in a quick
    // move.
    page.SelectPen(strokePen.get());
    page.DrawLine(from.x(), from.y(), to.x(), to.y());
    EraseSquare(page, to);
    const QRect r = SegmentBounds(from, to, 10);
    page.RenderRect(&screen, r.x(), r.y(), r.width(), r.height());
}

void EraserTool::Up(NotePage& page, DrawingContext&, QPoint) {
    page.CompactInk();
}

void EraserTool::EraseSquare(NotePage& page, QPoint at) {
    const Brush eraser(KeyColour);
    page.SelectPen(outlinePen.get());
    const Brush* previous = page.SelectBrush(&eraser);
    page.DrawBox(at.x() - 5, at.y() - 5, at.x() + 5, at.y() + 5);
    // The brush lives only in this call, so the page must not keep it; the pens belong to the tool
    // and may stay selected.
    page.SelectBrush(previous);
}
