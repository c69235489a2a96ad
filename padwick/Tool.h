// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>

class DrawingContext;
class InkHistory;
class NotePage;

// One of the things the pen can be in the note window: it turns the pen's
// touch, moves and lift into a change of the page's ink and draws on the
// screen what that change shows, no more than it needs to. The screen is a
// context of the page view's: what is drawn through it is composed anew
// from the page at the next repaint, only there, so that the window never
// composes the page whole for the pen.
class Tool {
public:
    virtual ~Tool();

    // Before a change of `page` (note `note`) along the segment from `from`
    // to `to`, so that it can be undone: the part of the ink it may change.
    virtual void RecordChange(InkHistory& history, int note, NotePage& page, QPoint from,
                              QPoint to) const;
    virtual void Down(NotePage& page, DrawingContext& screen, QPoint at);
    virtual void Move(NotePage& page, DrawingContext& screen, QPoint from, QPoint to) = 0;
    virtual void Up(NotePage& page, DrawingContext& screen, QPoint at);

    // The rectangle around the segment from `from` to `to`, `margin` wider
    // on every side.
    static QRect SegmentBounds(QPoint from, QPoint to, int margin);
};
