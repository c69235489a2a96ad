// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QFocusEvent>
#include <QImage>
#include <QRegion>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "PageView.h"

namespace {

constexpr int BAR_HEIGHT = 10;
constexpr int VIEW_W = 60;
constexpr int VIEW_H = 40;
// Smaller than the view, so that it has black margins right and below.
constexpr int PAGE_W = 50;
constexpr int PAGE_H = 30;
constexpr QRgb BAR = 0xFF123456;
constexpr QRgb BLACK = 0xFF000000;

// Neighbouring pixels differ, so a copy one pixel off shows.
COLORREF Pattern(int x, int y) {
    return MakeColour(x * 5, y * 7, (x + y) * 3);
}

QRgb Shown(COLORREF colour) {
    return qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

// A window as the programs build theirs: a bar on top and the page view
// below it, so that the view does not start at the window's origin.
class PageViewTest : public ::testing::Test {
protected:
    PageViewTest() {
        window.setFixedSize(VIEW_W, BAR_HEIGHT + VIEW_H);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* bar = new QWidget(&window);
        bar->setFixedHeight(BAR_HEIGHT);
        bar->setAutoFillBackground(true);
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(BAR));
        bar->setPalette(palette);
        layout->addWidget(bar);
        view = new PageView(&window);
        view->setFixedSize(VIEW_W, VIEW_H);
        layout->addWidget(view);
        view->SetPageSize(PAGE_W, PAGE_H);
        view->onCompose = [this](DrawingContext& dc, const QRect& area) {
            composed += area;
            // All of the page: the context's clip keeps it to the area.
            for (int y = 0; y < PAGE_H; ++y) {
                for (int x = 0; x < PAGE_W; ++x) {
                    dc.SetPixel(x, y, page(x, y));
                }
            }
        };
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }

    // The window's pixels as its backing store holds them.
    QImage Store() const {
        auto* image = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        return image ? *image : QImage();
    }

    // Pixels of the view in `image` (whose origin is `origin` in view
    // coordinates) that differ from the page: the pattern on the page,
    // black beside and below it.
    static int Mismatches(const QImage& image, QPoint origin,
                          const std::function<COLORREF(int, int)>& page) {
        int wrong = 0;
        for (int y = 0; y < VIEW_H; ++y) {
            for (int x = 0; x < VIEW_W; ++x) {
                const QRgb expected = x < PAGE_W && y < PAGE_H ? Shown(page(x, y)) : BLACK;
                wrong += image.pixel(x + origin.x(), y + origin.y()) != expected;
            }
        }
        return wrong;
    }

    QWidget window;
    PageView* view = nullptr;
    // What the page is now, and what of it was composed.
    std::function<COLORREF(int, int)> page = Pattern;
    QRegion composed;
};

TEST_F(PageViewTest, ARepaintShowsThePageWhereTheViewLiesInTheWindow) {
    const QImage store = Store();
    ASSERT_FALSE(store.isNull());
    EXPECT_EQ(Mismatches(store, QPoint(0, BAR_HEIGHT), Pattern), 0);
    // The bar above the view is left as the bar painted it.
    for (int x = 0; x < VIEW_W; ++x) {
        ASSERT_EQ(store.pixel(x, BAR_HEIGHT - 1), BAR) << x;
    }
}

TEST_F(PageViewTest, WhatADrawingTouchesIsShownAndNothingElseIsRepainted) {
    // Changed behind the view's back: shown only where a drawing marks it.
    page = [](int, int) { return MakeColour(0, 0, 0xFF); };
    composed = QRegion();
    {
        auto dc = view->GetDC();
        dc->SetPixel(20, 15, MakeColour(0, 0, 0xFF));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    // One logical pixel more on each side, and nothing more, was composed.
    EXPECT_EQ(composed, QRegion(19, 14, 3, 3));
    const QImage store = Store();
    // One logical pixel more on each side of the one drawn.
    const QRect marked(19, 14, 3, 3);
    EXPECT_EQ(Mismatches(store, QPoint(0, BAR_HEIGHT),
                         [&](int x, int y) {
                             return marked.contains(x, y) ? MakeColour(0, 0, 0xFF) : Pattern(x, y);
                         }),
              0);
}

// Nothing on the page shows the focus: gaining or losing it composes
// nothing again (Qt would repaint all of a focusable widget, a screen's
// worth, at each change of focus).
TEST_F(PageViewTest, AChangeOfFocusComposesNothing) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    composed = QRegion();
    for (const QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut}) {
        QFocusEvent event(type, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(view, &event);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    EXPECT_TRUE(composed.isEmpty())
        << composed.boundingRect().width() << "x" << composed.boundingRect().height();
}

TEST_F(PageViewTest, AGrabOfTheViewHoldsThePage) {
    const QImage grabbed = view->grab().toImage();
    ASSERT_EQ(grabbed.size(), QSize(VIEW_W, VIEW_H));
    EXPECT_EQ(Mismatches(grabbed, QPoint(0, 0), Pattern), 0);
}

TEST_F(PageViewTest, WhatItShowsIsComposedOnAskingAndADrawingThroughItsContextChangesNoPixel) {
    // The context only marks: the page it shows is the composer's.
    {
        auto dc = view->GetDC();
        dc->FillRect(0, 0, PAGE_W, PAGE_H, MakeColour(0xFF, 0, 0));
        EXPECT_EQ(dc->SelectedBitmap(), nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    EXPECT_EQ(Mismatches(Store(), QPoint(0, BAR_HEIGHT), Pattern), 0);
    const QImage shown = view->Shown();
    ASSERT_EQ(shown.size(), QSize(PAGE_W, PAGE_H));
    int wrong = 0;
    for (int y = 0; y < PAGE_H; ++y) {
        for (int x = 0; x < PAGE_W; ++x) {
            wrong += shown.pixel(x, y) != Shown(Pattern(x, y));
            wrong += view->ShownPixel(x, y) != Pattern(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(view->ShownPixel(PAGE_W, 0), 0u) << "off the page";
}

}  // namespace
