// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmPicture.h"

#include "Brush.h"
#include "Pen.h"

// Draws a small alarm clock once, at construction, into a SIZE by SIZE bitmap. The ground is
// filled with KeyColour first, so whatever the shapes leave uncovered keeps that colour.
AlarmPicture::AlarmPicture() : bitmap(Bitmap::CreateCompatible(SIZE, SIZE)) {
    context.SelectBitmap(bitmap.get());
    context.FillRect(0, 0, SIZE, SIZE, KeyColour);

    const Pen outline(0, MakeColour(0, 0, 0));
    const Brush bell(MakeColour(0xD0, 0x20, 0x20));
    const Brush face(MakeColour(0xFF, 0xFF, 0xFF));
    context.SelectPen(&outline);
    // Two bells, the feet, then the face over them.
    context.SelectBrush(&bell);
    context.Ellipse(1, 1, 8, 8);
    context.Ellipse(14, 1, 21, 8);
    context.MoveTo(5, 20);
    context.LineTo(3, 22);
    context.MoveTo(16, 20);
    context.LineTo(18, 22);
    context.SelectBrush(&face);
    // Spans 2 to 20 across and 3 to 21 down, so its fill hides the inner parts of both bells,
    // which reach to 8 and start at 14.
    context.Ellipse(2, 3, 20, 21);
    // Hands at ten past two.
    context.MoveTo(11, 12);
    context.LineTo(11, 6);
    context.MoveTo(11, 12);
    context.LineTo(15, 10);
    // Both hands start at this point, so the red hub is set after them or their black lines would
    // cover it.
    context.SetPixel(11, 12, MakeColour(0xD0, 0x20, 0x20));
    // The pen and brushes are locals that end with this constructor, so they are deselected before
    // they go.
    context.SelectPen(nullptr);
    context.SelectBrush(nullptr);
}

AlarmPicture::~AlarmPicture() = default;
