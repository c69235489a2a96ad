// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteViewer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QWidget>
#include <algorithm>

#include "CommandBarOverlay.h"
#include "FullScreenKeeper.h"
#include "NotePage.h"
#include "PageNumberBox.h"
#include "PageView.h"
#include "ScreenCapture.h"

NoteViewer::NoteViewer(QWidget& window, QToolBar& commandBar, PaperImage::Retints retints)
    : window(window), commandBar(commandBar), retints(retints) {
    // Made after the bar, and so above it, until LayOut puts the bar over it.
    view = new PageView(&window);
    pageNumberTimer.setSingleShot(false);
    QObject::connect(&pageNumberTimer, &QTimer::timeout, &window, [this] { HidePageNumber(); });
    view->onCompose = [this](DrawingContext& dc, const QRect& area) { Compose(dc, area); };
}

NoteViewer::~NoteViewer() = default;

void NoteViewer::Place(const QRect& area, int colourIndex, int tintOpacity) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    fullScreen = area.isNull();
    const QRect windowArea =
        fullScreen ? (screen ? screen->geometry() : QRect(0, 0, 640, 480)) : area;
    window.setGeometry(windowArea);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    pageWidth = std::max(1, static_cast<int>(windowArea.width() * ratio));
    pageHeight = std::max(1, static_cast<int>(windowArea.height() * ratio));
    paper = std::make_unique<PaperImage>(pageWidth, pageHeight, retints);
    view->SetPageSize(pageWidth, pageHeight);

    // What the screen shows under the page, tinted. The X server copies the
    // screen, and a second thread tints it, while the window goes on being
    // made (see ScreenCapture::prepare). On Wayland the picture comes
    // later; until then the paper is white.
    noteColourIndex = std::max(1, colourIndex);
    opacity = tintOpacity;
    capture = std::make_unique<ScreenCapture>();
    capture->prepare = paper->CapturerFor(noteColourIndex, opacity);
    capture->onPicture = [this](const QImage& picture) { LayInPicture(picture); };
    capture->Start(screen, windowArea);
}

void NoteViewer::FinishPaper() {
    if (capture) {
        // The window must not be on the screen when the portal takes its
        // picture, or the paper would show the window itself.
        capture->Wait();
        // The paper holds what it needs of the picture, maybe its memory.
        paper->SettleCapture();
        capture->ReleasePicture();
    }
    if (fullScreen && !fullScreenKeeper) {
        window.setWindowState(window.windowState() | Qt::WindowFullScreen);
        fullScreenKeeper = new FullScreenKeeper(&window);
        fullScreenKeeper->Keep();
    }
}

void NoteViewer::LayOut() {
    CommandBarOverlay::LayOut(window, *view, commandBar);
}

void NoteViewer::LayInPicture(const QImage& picture) {
    // The picture, tinted as now set; the page is drawn again over it, its
    // ink unchanged.
    paper->CapturePaper(picture, PaperImage::NoteColour(noteColourIndex), opacity);
    Repaint();
}

void NoteViewer::Repaint() {
    view->update();
}

void NoteViewer::Retint(int colourIndex, int tintOpacity) {
    noteColourIndex = std::max(1, colourIndex);
    opacity = tintOpacity;
    paper->Retint(PaperImage::NoteColour(noteColourIndex), opacity);
}

void NoteViewer::Compose(DrawingContext& dc, const QRect& area) {
    NotePage* page = pageOnShow ? pageOnShow() : nullptr;
    if (!page) {
        dc.FillRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1, 0);
        return;
    }
    page->RenderRect(&dc, area.x(), area.y(), area.width(), area.height());
    // The box lies over the page while its two seconds run, whatever is
    // drawn under it meanwhile.
    if (pageNumberTimer.isActive() && boxArea.intersects(area)) {
        PageNumberBox::ShowPageNumber(dc, pageNumberPosition, pageWidth, pageHeight, shownNumber,
                                      shownPending, alarmPicture.Context());
    }
}

void NoteViewer::ShowPageNumber(DrawingContext& dc, int number, bool pending) {
    shownNumber = number;
    shownPending = pending;
    // Where the box draws, its number's overflow with it, measured by
    // drawing it on nothing.
    boxArea = QRegion();
    DrawingContext measure;
    measure.SetDamageOnlySurface(pageWidth, pageHeight);
    measure.SetDamageListener([this](int x, int y, int w, int h) { boxArea += QRect(x, y, w, h); });
    PageNumberBox::ShowPageNumber(measure, pageNumberPosition, pageWidth, pageHeight, number,
                                  pending, alarmPicture.Context());
    PageNumberBox::ShowPageNumber(dc, pageNumberPosition, pageWidth, pageHeight, number, pending,
                                  alarmPicture.Context());
    pageNumberTimer.start(PAGE_NUMBER_TIMER_MS);
}

void NoteViewer::HidePageNumber() {
    pageNumberTimer.stop();
    NotePage* page = pageOnShow ? pageOnShow() : nullptr;
    if (!page) {
        return;
    }
    auto dc = view->GetDC();
    PageNumberBox::HidePageNumber(*dc, *page, pageNumberPosition, pageWidth, pageHeight);
    // A long number reaches past the box.
    for (const QRect& part : boxArea) {
        page->ShowRect(dc.get(), part.x(), part.y(), part.width(), part.height());
    }
}
