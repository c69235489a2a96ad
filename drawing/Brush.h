// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Colour.h"

// A solid brush.
class Brush {
public:
    explicit Brush(COLORREF colour);
    virtual ~Brush();

    COLORREF Colour() const { return colour; }

    // The brush a new context starts with: white.
    static const Brush& Stock();

private:
    COLORREF colour;
};
