// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tool.h"

#include <algorithm>
#include <cstdlib>

#include "InkHistory.h"
#include "NotePage.h"

namespace {

// Wider than any pen or the eraser reaches from the segment.
constexpr int INK_MARGIN = 12;

}  // namespace

Tool::~Tool() = default;

void Tool::RecordChange(InkHistory& history, int note, NotePage& page, QPoint from,
                        QPoint to) const {
    history.Touch(note, page, SegmentBounds(from, to, INK_MARGIN).adjusted(0, 0, 1, 1));
}

void Tool::Down(NotePage& /*page*/, DrawingContext& /*screen*/, QPoint /*at*/) {}

void Tool::Up(NotePage& /*page*/, DrawingContext& /*screen*/, QPoint /*at*/) {}

QRect Tool::SegmentBounds(QPoint from, QPoint to, int margin) {
    return QRect(std::min(from.x(), to.x()) - margin, std::min(from.y(), to.y()) - margin,
                 std::abs(to.x() - from.x()) + 2 * margin,
                 std::abs(to.y() - from.y()) + 2 * margin);
}
