// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Tool.h"

// The hand: drags the whole ink with the pen, wrapping it round the page's
// edges, and shows the whole page at every move.
class HandTool final : public Tool {
public:
    void RecordChange(InkHistory& history, int note, NotePage& page, QPoint from,
                      QPoint to) const override;
    void Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) override;
};
