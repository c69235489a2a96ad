// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer both windows show a note in: where it puts the window and the
// page, the box with the note's number (also through the view's first
// paint), and the page drawn again over a new tint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QToolBar>

#include "Bitmap.h"
#include "DrawingContext.h"
#include "NotePage.h"
#include "NoteViewer.h"
#include "PageNumberBox.h"
#include "PageView.h"

namespace {

constexpr int WIDTH = 240;
constexpr int HEIGHT = 320;

// A viewer in a window of its own over 240 × 320, with a blank page on show.
struct Viewer {
    explicit Viewer(const QRect& area = QRect(0, 0, WIDTH, HEIGHT)) {
        bar = new QToolBar(&window);
        bar->addAction(QStringLiteral("@"));
        viewer = std::make_unique<NoteViewer>(window, *bar);
        viewer->pageOnShow = [this] { return page.get(); };
        viewer->Place(area, 2, 35);
        viewer->LayOut();
        viewer->FinishPaper();
        auto dc = viewer->View()->GetDC();
        page = std::make_unique<NotePage>(dc.get(), viewer->PageWidth(), viewer->PageHeight());
        page->SetBackground(nullptr, viewer->Paper()->BackgroundBitmap());
    }
    COLORREF Shown(int x, int y) const { return viewer->View()->ShownPixel(x, y); }
    // What the window holds on the screen: its backing store, once the
    // repaints asked for are done.
    COLORREF OnScreen(int x, int y) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        auto* store = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        const QRgb pixel = store ? store->pixel(x, y) : 0;
        return MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
    COLORREF Paper(int x, int y) const { return viewer->Paper()->BackgroundBitmap()->Pixel(x, y); }
    void ShowNumber(int number) {
        auto dc = viewer->View()->GetDC();
        page->Render(dc.get());
        viewer->ShowPageNumber(*dc, number, true);
    }

    QDialog window;
    QToolBar* bar = nullptr;
    std::unique_ptr<NoteViewer> viewer;
    std::unique_ptr<NotePage> page;
};

}  // namespace

TEST(NoteViewerTest, PlacesTheWindowThePageAndTheBarOverItsTop) {
    Viewer v(QRect(30, 40, WIDTH, HEIGHT));
    EXPECT_EQ(v.window.geometry(), QRect(30, 40, WIDTH, HEIGHT));
    EXPECT_EQ(v.viewer->PageWidth(), WIDTH);
    EXPECT_EQ(v.viewer->PageHeight(), HEIGHT);
    EXPECT_EQ(v.viewer->View()->PageWidth(), WIDTH);
    EXPECT_EQ(v.viewer->Paper()->PageHeight(), HEIGHT);
    EXPECT_EQ(v.viewer->View()->geometry(), QRect(0, 0, WIDTH, HEIGHT));
    EXPECT_EQ(v.bar->geometry().top(), 0);
    EXPECT_TRUE(v.viewer->View()->isVisibleTo(&v.window));
    // Over the view, not under it.
    EXPECT_GT(v.window.children().indexOf(v.bar), v.window.children().indexOf(v.viewer->View()));
    // A window given its area is left as it is; one over its whole screen
    // asks for full screen.
    EXPECT_FALSE(v.window.windowState() & Qt::WindowFullScreen);
    Viewer whole{QRect()};
    EXPECT_TRUE(whole.window.windowState() & Qt::WindowFullScreen);
}

TEST(NoteViewerTest, TheBoxOutlivesTheFirstPaintAndGoesWithItsTimer) {
    Viewer v;
    const PageNumberBox::Geometry box = PageNumberBox::For(1, WIDTH, HEIGHT);
    const int x = box.box.left;
    const int y = box.box.top;
    v.ShowNumber(4);
    ASSERT_TRUE(v.viewer->IsPageNumberShown());
    const COLORREF boxEdge = v.Shown(x, y);
    ASSERT_NE(boxEdge, v.Paper(x, y));
    // The view's first paint draws the whole page: the box is drawn with it
    // while its two seconds run.
    v.window.show();
    QApplication::processEvents();
    EXPECT_EQ(v.Shown(x, y), boxEdge);
    EXPECT_EQ(v.viewer->PageNumberTimer().interval(), NoteViewer::PAGE_NUMBER_TIMER_MS);

    v.viewer->HidePageNumber();
    EXPECT_FALSE(v.viewer->IsPageNumberShown());
    EXPECT_EQ(v.Shown(x, y), v.Paper(x, y));
    EXPECT_EQ(v.Shown(box.iconX, box.iconY), v.Paper(box.iconX, box.iconY));
}

TEST(NoteViewerTest, ARetintShowsAtTheNextRepaint) {
    Viewer v;
    v.window.show();
    QCoreApplication::processEvents();
    v.viewer->Repaint();
    const auto onScreen = [&](int x, int y) { return v.OnScreen(x, y); };
    const COLORREF before = onScreen(100, 200);
    ASSERT_EQ(before, v.Paper(100, 200));
    v.viewer->Retint(4, 80);
    EXPECT_EQ(onScreen(100, 200), before);
    v.viewer->Repaint();
    EXPECT_NE(onScreen(100, 200), before);
    EXPECT_EQ(onScreen(100, 200), v.Paper(100, 200));
    EXPECT_EQ(v.Shown(100, 200), v.Paper(100, 200));
}

// A number too long for the box is drawn past it, and goes with the box.
TEST(NoteViewerTest, ALongNumberLeavesNothingOnTheScreenWhenTheBoxGoes) {
    Viewer v;
    v.window.show();
    QCoreApplication::processEvents();
    v.ShowNumber(8888888);
    const PageNumberBox::Geometry box = PageNumberBox::For(1, WIDTH, HEIGHT);
    // Left of the bar laid over the top edge.
    const QRect around(0, 0, v.bar->geometry().left(), 40);
    ASSERT_GT(around.width(), box.box.right + 10);
    int pastTheBox = 0;
    for (int y = 0; y < around.height(); ++y) {
        for (int x = box.box.right; x < around.width(); ++x) {
            pastTheBox += v.OnScreen(x, y) != v.Paper(x, y);
        }
    }
    ASSERT_GT(pastTheBox, 0) << "the number reaches past the box";
    v.viewer->HidePageNumber();
    int left = 0;
    for (int y = 0; y < around.height(); ++y) {
        for (int x = 0; x < around.width(); ++x) {
            left += v.OnScreen(x, y) != v.Paper(x, y);
        }
    }
    EXPECT_EQ(left, 0);
}
