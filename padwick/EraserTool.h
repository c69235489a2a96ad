// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "Pen.h"
#include "Tool.h"

// The eraser: a ten-pixel square that clears the ink it passes over, shown
// by composing the page again where it went.
class EraserTool final : public Tool {
public:
    EraserTool();
    void Down(NotePage& page, DrawingContext& screen, QPoint at) override;
    void Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) override;
    // The memory of the pages left without ink goes back at the lift.
    void Up(NotePage& page, DrawingContext& screen, QPoint at) override;

private:
    // Clears the square around `at`.
    void EraseSquare(NotePage& page, QPoint at);

    std::unique_ptr<Pen> outlinePen;
    std::unique_ptr<Pen> strokePen;
};
