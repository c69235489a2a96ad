// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageNumberBox.h"

#include <QString>

#include "Font.h"

// Places, draws and removes the number box and its alarm picture. Drawing and removal both take
// their rectangles from For, so they need the same position and page size, or parts of the box
// stay on the page. On a 240 × 320 page, position 4 gives a box from (210, 290) to (240, 320) and
// a picture at (5, 293).
PageNumberBox::Geometry PageNumberBox::For(int position, int W, int H) {
    switch (position) {
        case 2:
            return {{W - 30, 0, W, 30}, {W - 25, 5, W - 5, 25}, 5, 5};
        case 3:
            return {{0, H - 30, 30, H}, {5, H - 25, 25, H - 5}, W - 27, H - 27};
        case 4:
            return {{W - 30, H - 30, W, H}, {W - 25, H - 25, W - 5, H - 5}, 5, H - 27};
        // Position 1 and any value outside 2..4 land here; W - 27 leaves 5 pixels beside the
        // 22-pixel picture.
        default:
            return {{0, 0, 30, 30}, {5, 5, 25, 25}, W - 27, 5};
    }
}

void PageNumberBox::ShowPageNumber(DrawingContext& dc, int position, int pageWidth, int pageHeight,
                                   int number, bool pending, const DrawingContext* alarmPicture) {
    const Geometry g = For(position, pageWidth, pageHeight);
    const Font font(18, Font::FW_BOLD, Font::FF_SWISS, QStringLiteral("Arial"));
    const Font* previousFont = dc.SelectFont(&font);
    dc.Rectangle(g.box.left, g.box.top, g.box.right, g.box.bottom);
    const COLORREF previousColour = dc.SetTextColour(0);
    const int previousMode = dc.SetBkMode(DrawingContext::TRANSPARENT);
    // Unclipped, so a long number runs past the 20-pixel text rectangle instead of being cut.
    dc.DrawText(QString::number(number), g.text.left, g.text.top, g.text.right, g.text.bottom,
                DrawingContext::DT_CENTER | DrawingContext::DT_NOCLIP);
    dc.SetTextColour(previousColour);
    dc.SetBkMode(previousMode);
    dc.SelectFont(previousFont);
    if (pending && alarmPicture) {
        dc.TransparentBlt(g.iconX, g.iconY, ICON_SIZE, ICON_SIZE, *alarmPicture, 0, 0, KeyColour);
    }
}

void PageNumberBox::HidePageNumber(DrawingContext& dc, NotePage& page, int position, int pageWidth,
                                   int pageHeight) {
    const Geometry g = For(position, pageWidth, pageHeight);
    page.ShowSpan(&dc, g.box.left, g.box.top, g.box.right, g.box.bottom);
    // Done whether or not the picture was drawn, since the pending state is not passed in.
    page.ShowSpan(&dc, g.iconX, g.iconY, g.iconX + ICON_SIZE, g.iconY + ICON_SIZE);
}
