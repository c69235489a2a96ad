// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Colour.h"
#include "DrawingContext.h"

class QTabletEvent;

// The drawing area of a window, a page of a size in device pixels. It keeps
// no picture of its own: each paint composes what is asked for straight into
// the window's backing store (see onCompose). Drawing through a context from
// GetDC() draws nothing there; it marks what it would change for repainting,
// and the paint composes it from the page, whose ink it went to. Pointer
// input arrives as stylus down, move and up in device pixels, from the
// mouse, touch (which Qt turns into mouse events) or a tablet pen.
class PageView : public QWidget {
    Q_OBJECT

public:
    // The left-button bit of the key-state flags of a stylus move.
    static constexpr unsigned MK_LBUTTON = 0x0001;

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // Sets the page size in device pixels and repaints it whole.
    void SetPageSize(int width, int height);
    int PageWidth() const { return pageWidth; }
    int PageHeight() const { return pageHeight; }

    // A fresh context over the page, with a one-pixel black pen and a white
    // brush selected. It changes no pixels: whatever it draws is repainted,
    // as composed then.
    std::unique_ptr<DrawingContext> GetDC();
    // The same, made into a fresh context the caller holds, so that the pen's
    // moves draw without a heap allocation.
    void PrepareDC(DrawingContext& dc);

    // What the view shows now, composed whole.
    QImage Shown() const;
    COLORREF ShownPixel(int x, int y) const;

    // Draws the part `area` (device pixels, within the page) of what the
    // view shows through `target`, a context clipped to it over a Screen
    // bitmap at the page's coordinates. Black where unset.
    std::function<void(DrawingContext& target, const QRect& area)> onCompose;
    std::function<void(int x, int y)> onStylusDown;
    std::function<void(unsigned keys, int x, int y)> onStylusMove;
    std::function<void(int x, int y)> onStylusUp;

    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    QPoint DevicePoint(const QPointF& position) const;
    // Composes `area` of the page through a context over `target`.
    void Compose(Bitmap& target, const QRect& area) const;
    // Composes `region` straight into the backing store's image; false where
    // the store is not such an image.
    bool ComposeIntoBackingStore(const QRegion& region);
    void Damage(int x, int y, int width, int height);

    int pageWidth = 0;
    int pageHeight = 0;
    // Only for paints that cannot go straight into the backing store (a
    // grab, a scale that is not 1): the page composed in device pixels.
    std::unique_ptr<Bitmap> scaledPage;
    // The backing store images last mapped whole, newest first (see
    // ComposeIntoBackingStore).
    std::array<const void*, 4> preparedStores{};
};
