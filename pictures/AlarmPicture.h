// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "Bitmap.h"
#include "DrawingContext.h"

// The 22 × 22 alarm-clock picture shown beside the number of a note whose
// reminder is pending, on a KeyColour ground that copies leave out.
class AlarmPicture {
public:
    static constexpr int SIZE = 22;

    AlarmPicture();
    virtual ~AlarmPicture();

    const DrawingContext* Context() const { return &context; }
    const Bitmap& Picture() const { return *bitmap; }

private:
    std::unique_ptr<Bitmap> bitmap;
    DrawingContext context;
};
