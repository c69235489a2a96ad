// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <memory>

#include "Colour.h"
#include "Pen.h"
#include "Tool.h"

// The pen: ink of one of nine colours in one of four sizes, drawn on the
// page and on the screen alike, so that a stroke shows without composing
// the page again.
class PenTool final : public Tool {
public:
    // Ink colours 1..9 and pen widths of sizes 1..4, as the settings number
    // them (entry 0 unused).
    static constexpr std::array<COLORREF, 10> inkColours = {0,        0x0000FF, 0x007FFF, 0x58DEFE,
                                                            0xFF0000, 0x939101, 0x4EDAAB, 0x000000,
                                                            0xB2B2B2, 0xFFFFFF};
    static constexpr std::array<int, 5> penWidths = {0, 1, 2, 3, 5};

    PenTool();

    // Ink colour 1..9.
    void SetInk(int ink);
    // Size 1..4 (anything else is 1). The pens of the old size are gone:
    // a page must not hold one when this is called.
    void SetSize(int sizeIndex);
    int SizeIndex() const { return sizeIndex; }
    COLORREF InkColour() const { return inkColour; }
    const Pen* ThinPen() const { return thinPen; }
    const Pen* WidePen() const { return widePen; }

    void Down(NotePage& page, DrawingContext& screen, QPoint at) override;
    void Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) override;
    // The dot where the pen lifts.
    void Up(NotePage& page, DrawingContext& screen, QPoint at) override;

private:
    // The dot a pen of the current size leaves at `at`: a pixel, a 2 × 2
    // square, or a filled circle as wide as the pen.
    void DotOnPage(NotePage& page, QPoint at) const;
    void DotOnScreen(DrawingContext& screen, QPoint at) const;

    std::array<std::unique_ptr<Pen>, 10> thinPens;
    std::array<std::unique_ptr<Pen>, 10> widePens;
    const Pen* thinPen = nullptr;
    const Pen* widePen = nullptr;
    COLORREF inkColour = 0xFFFFFF;
    int ink = 1;
    int sizeIndex = 1;
};
