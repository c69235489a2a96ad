// SPDX-License-Identifier: GPL-3.0-or-later
#include "HandTool.h"

#include "InkHistory.h"
#include "NotePage.h"

// Moves the whole ink by the drag: Move scrolls the page and renders it, and RecordChange gives
// the history only the offset, `to` minus `from`.
void HandTool::RecordChange(InkHistory& history, int note, NotePage& page, QPoint from,
                            QPoint to) const {
    history.Shift(note, page, to.x() - from.x(), to.y() - from.y());
}

void HandTool::Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) {
    page.ScrollWrap(from.x(), from.y(), to.x(), to.y(), &screen);
    page.Render(&screen);
}
