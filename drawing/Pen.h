// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Colour.h"

// A solid pen. Width 0 draws one pixel wide, like width 1.
class Pen {
public:
    Pen(int width, COLORREF colour);
    virtual ~Pen();

    int Width() const { return width; }
    // The width in pixels that drawing uses: never below 1.
    int PixelWidth() const { return width < 1 ? 1 : width; }
    COLORREF Colour() const { return colour; }

    // The pen a new context starts with: one pixel, black.
    static const Pen& Stock();

private:
    int width;
    COLORREF colour;
};
