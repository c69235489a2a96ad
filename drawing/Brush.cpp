// SPDX-License-Identifier: GPL-3.0-or-later
#include "Brush.h"

// Holds one solid colour, and shares a single white brush as default.
Brush::Brush(COLORREF colour) : colour(colour) {}

Brush::~Brush() = default;

const Brush& Brush::Stock() {
    static const Brush stock(MakeColour(255, 255, 255));
    return stock;
}
