// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DrawingContext.h"
#include "NotePage.h"

// The box with the note's number that a page shows for a moment after it
// turns, and the alarm picture in the other corner of the same edge when the
// note's reminder is pending. Positions 1..4: top-left, top-right,
// bottom-left, bottom-right.
class PageNumberBox {
public:
    static constexpr int ICON_SIZE = 22;

    struct Edges {
        int left, top, right, bottom;  // right and bottom exclusive
        bool operator==(const Edges& other) const {
            return left == other.left && top == other.top && right == other.right &&
                   bottom == other.bottom;
        }
    };
    struct Geometry {
        Edges box;
        Edges text;
        int iconX, iconY;
    };

    static Geometry For(int position, int pageWidth, int pageHeight);

    // Draws the box with the context's pen and brush, the number in bold
    // black centred at the top of the text rectangle, and, when `pending`,
    // the alarm picture with its KeyColour pixels transparent.
    static void ShowPageNumber(DrawingContext& dc, int position, int pageWidth, int pageHeight,
                               int number, bool pending, const DrawingContext* alarmPicture);
    // Copies the box and the icon rectangles back from the page's composite.
    static void HidePageNumber(DrawingContext& dc, NotePage& page, int position, int pageWidth,
                               int pageHeight);
};
