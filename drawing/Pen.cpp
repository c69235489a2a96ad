// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pen.h"

Pen::Pen(int width, COLORREF colour) : width(width), colour(colour) {}

Pen::~Pen() = default;

const Pen& Pen::Stock() {
    // Built on the first call, then shared by every later caller as one object.
    static const Pen stock(0, MakeColour(0, 0, 0));
    return stock;
}
