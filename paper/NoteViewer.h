// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <functional>
#include <memory>

#include "AlarmPicture.h"
#include "DrawingContext.h"
#include "PaperImage.h"

class FullScreenKeeper;
class NotePage;
class PageView;
class QImage;
class QToolBar;
class QWidget;
class ScreenCapture;

// What both programs' windows show of a note: the page over the tinted
// paper, filling the window, with the command bar laid over its top edge,
// and the box with the note's number that shows for a moment after the
// page turns. It places the window (full screen unless an area is given,
// and again full screen when the window comes back without it), makes the
// paper from the screen's picture, and keeps the page on show drawn.
//
// It is given what it shows (the note colour, opacity, corner, the page on
// show) and never reads the settings or calls its window: the windows keep
// their commands, their input and their notes.
class NoteViewer {
public:
    static constexpr int PAGE_NUMBER_TIMER_MS = 2000;

    // Makes the page view in `window`, under `commandBar`, a child of it.
    // A window that never tints its paper anew says so with `retints`, and
    // its paper keeps less (see PaperImage).
    NoteViewer(QWidget& window, QToolBar& commandBar,
               PaperImage::Retints retints = PaperImage::Retints::Yes);
    ~NoteViewer();
    NoteViewer(const NoteViewer&) = delete;
    NoteViewer& operator=(const NoteViewer&) = delete;

    // The page on show, drawn at every repaint and when the paper changes;
    // null while there is none.
    std::function<NotePage*()> pageOnShow;

    // Places the window over `area` (its screen when null), makes a page of
    // the window's size in device pixels and the paper under it, and starts
    // taking what the screen shows there, to be tinted toward note colour
    // `noteColourIndex` at `opacity`.
    void Place(const QRect& area, int noteColourIndex, int opacity);
    // Waits (a bounded time) for the screen's picture, which must be taken
    // while the window is not on the screen, then lets go of it; a window
    // over its whole screen asks for full screen from then on.
    void FinishPaper();
    // The page fills the window, the bar over the middle of its top.
    void LayOut();
    // The paper tinted anew, for the next Repaint.
    void Retint(int noteColourIndex, int opacity);
    // Shows the page on show (and the box while it shows) anew. A window
    // keeps its last picture when a dialog closes over it, where the device
    // would paint it again.
    void Repaint();

    // The box with `number` in corner `position` (see PageNumberBox), with
    // the alarm picture when `pending`, drawn through `dc`, for two seconds.
    void ShowPageNumber(DrawingContext& dc, int number, bool pending);
    // Draws the page under the box back at once.
    void HidePageNumber();
    // Stops the box's timer, drawing nothing: the window is ending.
    void StopPageNumber() { pageNumberTimer.stop(); }
    void SetPageNumberPosition(int position) { pageNumberPosition = position; }
    int PageNumberPosition() const { return pageNumberPosition; }
    bool IsPageNumberShown() const { return pageNumberTimer.isActive(); }
    const QTimer& PageNumberTimer() const { return pageNumberTimer; }

    PageView* View() const { return view; }
    PaperImage* Paper() const { return paper.get(); }
    int PageWidth() const { return pageWidth; }
    int PageHeight() const { return pageHeight; }

private:
    // Draws `area` of the page on show and, while it shows, the box over
    // it: what the view shows there.
    void Compose(DrawingContext& dc, const QRect& area);
    void LayInPicture(const QImage& picture);

    QWidget& window;
    QToolBar& commandBar;
    PageView* view = nullptr;
    int pageWidth = 0;
    int pageHeight = 0;
    PaperImage::Retints retints;
    std::unique_ptr<PaperImage> paper;
    std::unique_ptr<ScreenCapture> capture;
    int noteColourIndex = 3;
    int opacity = 80;
    bool fullScreen = false;
    // Asks for full screen again when the window comes back without it.
    FullScreenKeeper* fullScreenKeeper = nullptr;
    AlarmPicture alarmPicture;
    QTimer pageNumberTimer;
    int pageNumberPosition = 1;
    // What the box shows, for a repaint while it does.
    int shownNumber = 0;
    bool shownPending = false;
    // What the box covers of the page while it shows.
    QRegion boxArea;
};
